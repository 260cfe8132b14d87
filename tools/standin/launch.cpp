#include "launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

// The first line, which must begin with "ready ".
std::string readReadyLine(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 100) <= 0) continue;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') {
      if (line.rfind("ready ", 0) == 0) return line;
      break;
    }
    line.push_back(c);
  }
  throw std::runtime_error("the stand-in did not start: " + line);
}

int valueAfter(const std::string& line, const std::string& key) {
  const auto at = line.find(key);
  if (at == std::string::npos) throw std::runtime_error("unexpected first line of the stand-in: " + line);
  return std::stoi(line.substr(at + key.size()));
}

}  // namespace

ReadyProcess startUntilReady(std::vector<std::string> words) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ReadyProcess started;
  started.pid = ::fork();
  if (started.pid == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  try {
    started.ready = readReadyLine(output[0]).substr(6);
  } catch (...) {
    ::close(output[0]);
    stopProcess(started.pid);
    throw;
  }
  ::close(output[0]);
  return started;
}

void stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

RunningStandIn startStandIn(std::vector<std::string> words) {
  ReadyProcess started = startUntilReady(std::move(words));
  RunningStandIn service;
  service.pid = started.pid;
  try {
    service.httpsPort = valueAfter(started.ready, "https=");
    service.httpPort = valueAfter(started.ready, "http=");
  } catch (...) {
    stopStandIn(service);
    throw;
  }
  return service;
}

void stopStandIn(RunningStandIn& service) { stopProcess(service.pid); }

}  // namespace standin
