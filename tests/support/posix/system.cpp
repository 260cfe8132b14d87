#include "support/system.h"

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

// Xvfb on a display it picks itself; it writes the display's number once it takes connections.
struct OwnXServer {
  pid_t server = -1;
  ~OwnXServer() {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  }
};

}  // namespace

std::shared_ptr<void> system::startOwnXServer() {
  const char* asked = std::getenv("LG4C_OWN_X_SERVER");
  if (!asked || std::string(asked) != "1") return nullptr;
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("no pipe for the X server");
  auto own = std::make_shared<OwnXServer>();
  own->server = ::fork();
  if (own->server == 0) {
    ::close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  std::string display;
  char c = 0;
  while (::read(ready[0], &c, 1) == 1 && c != '\n') display += c;
  ::close(ready[0]);
  if (display.empty()) throw std::runtime_error("Xvfb did not start");
  setVariable("DISPLAY", ":" + display);
  return own;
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
