#include "launch.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

// Reads the number right after the first `key`; stoi stops at the next non-digit. In "https=8443
// http=8080", "http=" skips "https=" because of its s, and gives 8080.
int valueAfter(const std::string& line, const std::string& key) {
  const auto at = line.find(key);
  if (at == std::string::npos) throw std::runtime_error("unexpected first line of the stand-in: " + line);
  return std::stoi(line.substr(at + key.size()));
}

}  // namespace

ReadyProcess startUntilReady(std::vector<std::string> words) {
  ReadyProcess started;
  try {
    started.process = orvakit::platform::ChildProcess(words);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("the stand-in did not start: ") + error.what());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::optional<std::string> line = started.process.readLine(deadline);
  if (!line || line->rfind("ready ", 0) != 0) throw std::runtime_error("the stand-in did not start: " + line.value_or(""));
  started.ready = line->substr(6);
  return started;
}

RunningStandIn startStandIn(std::vector<std::string> words) {
  ReadyProcess started = startUntilReady(std::move(words));
  RunningStandIn service;
  service.httpsPort = valueAfter(started.ready, "https=");
  service.httpPort = valueAfter(started.ready, "http=");
  service.process = std::move(started.process);
  return service;
}

}  // namespace standin
