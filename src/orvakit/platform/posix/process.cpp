#include "orvakit/platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "orvakit/platform/error.h"

namespace orvakit::platform {
namespace fs = std::filesystem;

long currentProcessId() { return static_cast<long>(getpid()); }

namespace {

// Ended and only waiting for its parent to collect it.
bool zombie(long processId) {
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');  // the state follows the command name in parentheses
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

}  // namespace

bool processAlive(long processId) {
  if (processId <= 0) return false;
  return (kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM) && !zombie(processId);
}

std::optional<fs::path> processExecutable(long processId) {
  if (processId <= 0) return std::nullopt;
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/" + std::to_string(processId) + "/exe", error);
  if (error) return std::nullopt;
  return program;
}

bool processRunsProgram(long processId, const fs::path& program) {
  // The kernel's link to the running file compares by file, whatever path started it.
  std::error_code error;
  return processId > 0 && fs::equivalent("/proc/" + std::to_string(processId) + "/exe", program, error) && !error;
}

namespace {

std::string reason(int error) { return std::strerror(error); }

// Everything open in this process is closed when the program starts: a started program that
// kept our listening sockets would hold our ports after we end. Only async-signal-safe calls.
void closeOnExecEverything() {
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  const long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? static_cast<long>(limit.rlim_cur) : 65536;
  for (int fd = 3; fd < last; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void reportToParent(int pipeEnd, int error) {
  while (write(pipeEnd, &error, sizeof error) < 0 && errno == EINTR) {
  }
}

// Starts the program in a grandchild in its own session, so that it outlives us and never
// becomes our zombie. The reason of a failed exec comes back through a pipe that the exec closes.
void startDetached(const fs::path& program) {
  const std::string file = program.string();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw PlatformError("Cannot start " + file + ": " + reason(errno));
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw PlatformError("Cannot start " + file + ": " + reason(error));
  }
  if (child == 0) {
    setsid();
    const pid_t grandchild = fork();
    if (grandchild < 0) {
      reportToParent(pipeEnds[1], errno);
      _exit(1);
    }
    if (grandchild == 0) {
      closeOnExecEverything();
      const char* argv[] = {file.c_str(), nullptr};
      execv(file.c_str(), const_cast<char* const*>(argv));
      reportToParent(pipeEnds[1], errno);
      _exit(127);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(pipeEnds[0]);
  if (got == static_cast<ssize_t>(sizeof error)) throw PlatformError("Cannot start " + file + ": " + reason(error));
}

}  // namespace

void terminateProcess(long processId) {
  const auto id = static_cast<pid_t>(processId);
  if (processId <= 0 || kill(id, SIGTERM) != 0)
    throw PlatformError("Cannot end process " + std::to_string(processId) + ": " + reason(processId <= 0 ? ESRCH : errno));
  // Gone before the caller starts its successor, as far as a well-behaved program allows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (processAlive(processId) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void startProgram(const fs::path& program) { startDetached(program); }

void openProgramWithShell(const fs::path& program) { startDetached(program); }

ChildProcess::ChildProcess(const std::vector<std::string>& words, Errors errors) {
  if (words.empty()) throw PlatformError("Cannot start a program: no program named");
  int output[2];
  int failure[2];  // the reason of a failed exec; the exec closes it
  if (pipe2(output, O_CLOEXEC) != 0) throw PlatformError("Cannot start " + words[0] + ": " + reason(errno));
  if (pipe2(failure, O_CLOEXEC) != 0) {
    const int error = errno;
    close(output[0]);
    close(output[1]);
    throw PlatformError("Cannot start " + words[0] + ": " + reason(error));
  }
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);  // the copies are not closed on exec
    if (errors == Errors::withOutput) dup2(output[1], STDERR_FILENO);
    closeOnExecEverything();
    execv(argv[0], argv.data());
    reportToParent(failure[1], errno);
    _exit(127);
  }
  const int forkError = errno;
  close(output[1]);
  close(failure[1]);
  int error = child < 0 ? forkError : 0;
  if (child > 0) {
    ssize_t got = 0;
    while ((got = read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof error)) error = 0;
  }
  close(failure[0]);
  if (error != 0) {
    close(output[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    throw PlatformError("Cannot start " + words[0] + ": " + reason(error));
  }
  id_ = child;
  output_ = output[0];
}

std::optional<std::string> ChildProcess::readLine(std::chrono::steady_clock::time_point deadline) {
  while (true) {
    if (auto line = takeLine()) return line;
    if (output_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watch{static_cast<int>(output_), POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = read(static_cast<int>(output_), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      closeOutput();
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void ChildProcess::closeOutput() noexcept {
  if (output_ >= 0) close(static_cast<int>(output_));
  output_ = -1;
}

namespace {

void signalAndCollect(long& id, int signal) {
  if (id <= 0) return;
  ::kill(static_cast<pid_t>(id), signal);
  while (waitpid(static_cast<pid_t>(id), nullptr, 0) < 0 && errno == EINTR) {
  }
  id = -1;
}

}  // namespace

void ChildProcess::askToEnd() noexcept {
  if (id_ > 0) ::kill(static_cast<pid_t>(id_), SIGTERM);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::steady_clock::time_point deadline) {
  while (id_ > 0) {
    int status = 0;
    const pid_t collected = waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (collected == static_cast<pid_t>(id_)) {
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      id_ = -1;
    } else if (collected < 0 && errno != EINTR) {
      exitStatus_ = -1;  // collected elsewhere already: its status is lost
      id_ = -1;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return exitStatus_;
}

void ChildProcess::stop() noexcept {
  closeOutput();
  signalAndCollect(id_, SIGTERM);
}

void ChildProcess::kill() noexcept {
  closeOutput();
  signalAndCollect(id_, SIGKILL);
}

void endWithParent() {
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent ended before the request took hold: we have been handed to another one already.
  if (getppid() != parent) raise(SIGTERM);
}

}  // namespace orvakit::platform
