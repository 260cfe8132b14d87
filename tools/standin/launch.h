#pragma once
// Starting and stopping a stand-in service process, for the tests and the benchmarks.
#include <sys/types.h>

#include <string>
#include <vector>

namespace standin {

struct RunningStandIn {
  pid_t pid = -1;
  int httpsPort = 0;
  int httpPort = 0;
};

// Runs `words` (the program first) and waits up to ten seconds for its "ready https=N http=N"
// line. Fails with std::runtime_error (and stops the process) when it does not come.
RunningStandIn startStandIn(std::vector<std::string> words);
void stopStandIn(RunningStandIn& service);

}  // namespace standin
