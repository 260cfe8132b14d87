#include "launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace standin {
namespace {

std::string readReadyLine(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 100) <= 0) continue;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  throw std::runtime_error("the stand-in service did not start: " + line);
}

int valueAfter(const std::string& line, const std::string& key) {
  const auto at = line.find(key);
  if (at == std::string::npos) throw std::runtime_error("unexpected first line of the stand-in: " + line);
  return std::stoi(line.substr(at + key.size()));
}

}  // namespace

RunningStandIn startStandIn(std::vector<std::string> words) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  RunningStandIn service;
  service.pid = ::fork();
  if (service.pid == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  try {
    const std::string ready = readReadyLine(output[0]);
    ::close(output[0]);
    service.httpsPort = valueAfter(ready, "https=");
    service.httpPort = valueAfter(ready, "http=");
  } catch (...) {
    ::close(output[0]);
    stopStandIn(service);
    throw;
  }
  return service;
}

void stopStandIn(RunningStandIn& service) {
  if (service.pid <= 0) return;
  ::kill(service.pid, SIGTERM);
  ::waitpid(service.pid, nullptr, 0);
  service.pid = -1;
}

}  // namespace standin
