#include "orvakit/platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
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

}  // namespace orvakit::platform
