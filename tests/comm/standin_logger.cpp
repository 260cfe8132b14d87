#include "standin_logger.h"

#include "standin/launch.h"

namespace lg4c::test {

StandinLoggerProcess::StandinLoggerProcess(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), LG4C_STANDIN_LOGGER);
  const standin::ReadyProcess started = standin::startUntilReady(std::move(arguments));
  pid_ = started.pid;
  path_ = started.ready;
}

StandinLoggerProcess::~StandinLoggerProcess() { stop(); }

void StandinLoggerProcess::stop() { standin::stopProcess(pid_); }

}  // namespace lg4c::test
