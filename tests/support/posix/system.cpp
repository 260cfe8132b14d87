#include "support/system.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "support/test_support.h"

namespace lg4c::test {

void system::setVariable(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void system::unsetVariable(const std::string& name) { ::unsetenv(name.c_str()); }

void system::useUtcTimeZone() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

bool system::tellsConnectionOwners() { return true; }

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
