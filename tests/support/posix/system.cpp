#include "support/system.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <thread>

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

// The display's lock file names the process of the server that holds it (or nobody).
long holderOfDisplay(int number) {
  std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
  long holder = -1;
  lock >> holder;
  return holder;
}

// Whether the server of display `number` takes connections.
bool takesConnections(int number) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
  const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

// Starts Xvfb on display `number`; true once it holds the display and takes connections, false
// when it ends first (the display is another server's).
bool startXvfb(OwnXServer& own, int number) {
  own.server = ::fork();
  if (own.server == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    const std::string display = ":" + std::to_string(number);
    // -noreset: a server whose last client went resets, refusing whoever connects meanwhile.
    ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(own.server, nullptr, WNOHANG) == own.server) return false;
    if (holderOfDisplay(number) == own.server && takesConnections(number)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(own.server, SIGKILL);
  ::waitpid(own.server, nullptr, 0);
  return false;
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
  // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
  // and flush a second time.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

CommandResult runCommand(const std::string& command, bool withStandardError) {
  CommandResult result;
  // The redirection lands at the end of the line, so after typedInto's pipe it applies to the last
  // command only.
  std::FILE* pipe = ::popen((command + (withStandardError ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return result;
  result.output = system::readToEnd(pipe);
  const int status = ::pclose(pipe);
  // A shell ended by a signal has no exit code and gives -1, as a failed popen does.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace lg4c::test
