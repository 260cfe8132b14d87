#include "program_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace lg4c::test {
namespace fs = std::filesystem;

ProgramTest::ProgramTest(const std::string& devicesToml, const std::string& extraSettings)
    : service({"server", devicesToml, {"--now", "7200"}}), instancePort(closedPortNumber()) {
  const std::string site = service.siteHost();
  writeFile(temp / "lg4c.toml",
            "[service]\ndefault_endpoint = \"" + service.endpoint() + "\"\ntest_endpoint = \"https://127.0.0.1:" +
                std::to_string(service.httpsPort) + "\"\nca_bundle = \"" + (testCertificates() / "ca.crt").string() +
                "\"\n[maker]\nsite = \"" + site + "\"\nsite_scheme = \"http\"\nfeedback_host = \"" + site +
                "\"\nversion_finder_host = \"" + site + "\"\n[probe]\nhosts = [\"" + site + "\"]\nendpoint_check_host = \"" +
                site + "\"\n[instance]\nport = " + std::to_string(instancePort) + "\n" + extraSettings);
}

std::string ProgramTest::command(const std::string& arguments) const {
  // What the toolkit's libraries keep until the process ends is not the program's leak; `timeout`
  // ends a program whose window never closes.
  const std::string suppressions = std::string(LG4C_TEST_DATA_DIR) + "/../lsan.supp";
  return "env LSAN_OPTIONS=suppressions=" + suppressions + ":print_suppressions=0 timeout 120 " + LG4C_PROGRAM +
         " --config " + (temp / "lg4c.toml").string() + " " + arguments;
}

CommandResult ProgramTest::run(const std::string& arguments, const std::string& input) {
  const std::string feed = input.empty() ? "" : "printf '%s\\n' '" + input + "' | ";
  return runCommand(feed + command(arguments));
}

RunningProgram::RunningProgram(const std::string& command, fs::path outputFile) : outputFile_(std::move(outputFile)) {
  const std::string line = "exec " + command + " >'" + outputFile_.string() + "' 2>&1";
  const char* words[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(words), environ) != 0) pid_ = -1;
}

RunningProgram::~RunningProgram() {
  if (ended()) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

namespace {
int exitStatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }
}  // namespace

bool RunningProgram::ended() {
  if (exitStatus_ || pid_ <= 0) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  exitStatus_ = exitStatusOf(status);
  return true;
}

bool RunningProgram::waitFor(const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (output().find(text) != std::string::npos) return true;
    if (ended()) return output().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::optional<int> RunningProgram::waitForExit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!ended()) return std::nullopt;
  return exitStatus_.value_or(-1);
}

std::string RunningProgram::output() const { return readFile(outputFile_); }

int RunningProgram::terminate() {
  if (!ended()) ::kill(pid_, SIGTERM);
  return wait();
}

int RunningProgram::wait() {
  if (ended()) return exitStatus_.value_or(-1);
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return -1;
  exitStatus_ = exitStatusOf(status);
  return *exitStatus_;
}

}  // namespace lg4c::test
