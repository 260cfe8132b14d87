#include "standin_logger.h"

#include <utility>

#include "standin/launch.h"

namespace lg4c::test {

StandinLoggerProcess::StandinLoggerProcess(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), LG4C_STANDIN_LOGGER);
  standin::ReadyProcess started = standin::startUntilReady(std::move(arguments));
  process_ = std::move(started.process);
  path_ = started.ready;
}

StandinLoggerProcess::~StandinLoggerProcess() { stop(); }

// Runs again from the destructor after an early stop.
void StandinLoggerProcess::stop() { process_.stop(); }

}  // namespace lg4c::test
