#include "standin_logger.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace lg4c::test {

StandinLoggerProcess::StandinLoggerProcess(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), LG4C_STANDIN_LOGGER);
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{output[0], POLLIN, 0};
    if (::poll(&watch, 1, 100) <= 0) continue;
    if (::read(output[0], &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  ::close(output[0]);
  if (line.rfind("ready ", 0) != 0) {
    stop();
    throw std::runtime_error("the stand-in logger did not start: " + line);
  }
  path_ = line.substr(6);
}

StandinLoggerProcess::~StandinLoggerProcess() { stop(); }

void StandinLoggerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace lg4c::test
