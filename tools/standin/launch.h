#pragma once
// Starting and stopping the stand-in processes (the service, the logger), for the tests and the
// benchmarks. Each prints one line "ready ..." once it serves.
#include <string>
#include <vector>

#include "orvakit/platform/process.h"

namespace standin {

// A stand-in that has said it is ready: its process and the rest of its "ready " line.
struct ReadyProcess {
  orvakit::platform::ChildProcess process;
  std::string ready;
};

// Runs `words` (the program first) and waits up to ten seconds for its "ready ..." line. Fails
// with std::runtime_error (and stops the process) when it does not come.
ReadyProcess startUntilReady(std::vector<std::string> words);

struct RunningStandIn {
  orvakit::platform::ChildProcess process;
  int httpsPort = 0;
  int httpPort = 0;
};

// Runs `words` (the program first) and waits up to ten seconds for its "ready https=N http=N"
// line. Fails with std::runtime_error (and stops the process) when it does not come.
RunningStandIn startStandIn(std::vector<std::string> words);

}  // namespace standin
