#pragma once
// Starting and stopping the stand-in processes (the service, the logger), for the tests and the
// benchmarks. Each prints one line "ready ..." once it serves.
#include <sys/types.h>

#include <string>
#include <vector>

namespace standin {

// A stand-in that has said it is ready: its process and the rest of its "ready " line.
struct ReadyProcess {
  pid_t pid = -1;
  std::string ready;
};

// Runs `words` (the program first) and waits up to ten seconds for its "ready ..." line. Fails
// with std::runtime_error (and stops the process) when it does not come.
ReadyProcess startUntilReady(std::vector<std::string> words);
// Ends the process (SIGTERM), collects it and sets `pid` to -1; nothing when it is not running.
void stopProcess(pid_t& pid);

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
