#include "support/system.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "support/test_support.h"

namespace lg4c::test {

void system::setVariable(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void system::unsetVariable(const std::string& name) { ::unsetenv(name.c_str()); }

void system::useUtcTimeZone() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

bool system::tellsConnectionOwners() { return true; }

namespace {

// An Xvfb of this process's. It is ended when its holder goes, and by the system when this
// process dies first; it writes nothing into the test's output, which CTest reads to its end.
struct OwnXServer {
  pid_t server = -1;
  ~OwnXServer() {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  }
};

// Starts Xvfb on display `number`; true once it takes connections (it then writes the number
// into the pipe), false when it ends first (the display is another server's).
bool startXvfb(OwnXServer& own, int number) {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("no pipe for the X server");
  own.server = ::fork();
  if (own.server == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::close(ready[0]);
    const std::string display = ":" + std::to_string(number), fd = std::to_string(ready[1]);
    ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char c = 0;
  const bool started = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  if (!started) ::waitpid(own.server, nullptr, 0);
  return started;
}

}  // namespace

// Displays from 1000 on, one per process id, so that test programs started together do not
// ask for the same one; a display taken already (a server left by another run) moves on.
std::shared_ptr<void> system::startOwnXServer() {
  const char* asked = std::getenv("LG4C_OWN_X_SERVER");
  if (!asked || std::string(asked) != "1") return nullptr;
  auto own = std::make_shared<OwnXServer>();
  const int first = 1000 + static_cast<int>(::getpid() % 20000);
  for (int number = first; number < first + 50; ++number) {
    if (!startXvfb(*own, number)) continue;
    setVariable("DISPLAY", ":" + std::to_string(number));
    return own;
  }
  throw std::runtime_error("Xvfb did not start");
}

bool system::filesHavePermissionBits() { return true; }

std::string system::typedInto(const std::string& line) { return "printf '%s\\n' '" + line + "' | "; }

std::string system::withTimeLimit(const std::string& command, int seconds) {
  return "timeout " + std::to_string(seconds) + " " + command;
}

bool system::makeNamedPipe(const std::filesystem::path& file) { return ::mkfifo(file.c_str(), 0600) == 0; }

long idOfAnEndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

CommandResult runCommand(const std::string& command, bool withStandardError) {
  CommandResult result;
  std::FILE* pipe = ::popen((command + (withStandardError ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return result;
  result.output = system::readToEnd(pipe);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace lg4c::test
