#pragma once
// The real program, run under the tests' X server against the stand-in service, with the test's
// own folders and settings.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/standin.h"
#include "support/test_support.h"

namespace lg4c::test {

// Two simulated loggers of the stand-in service, with their device passwords.
inline constexpr const char* kTwoLoggers = R"(
[[device]]
id = "4C000101"
password = "Dev1ce-Secret-42"
name = "North Field"
start = 0

[[device]]
id = "4C000102"
password = "Dev1ce-Secret-43"
name = "Greenhouse"
start = 0
)";

class ProgramTest : public IsolatedTest {
 protected:
  // The stand-in serves these loggers; every address the program asks (service, update check,
  // connection probe) is the stand-in's, and its one-instance lock is on a port of its own.
  explicit ProgramTest(const std::string& devicesToml, const std::string& extraSettings = "");

  // The program with this configuration and `arguments`, waited for; `input` is typed into it.
  CommandResult run(const std::string& arguments, const std::string& input = "");
  // The command that runs the program (without waiting), for RunningProgram.
  std::string command(const std::string& arguments) const;

  StandIn service;
  int instancePort;
};

// The program started in the background; what it prints goes to a file the test reads.
class RunningProgram {
 public:
  RunningProgram(const std::string& command, std::filesystem::path outputFile);
  ~RunningProgram();  // a program still running is killed
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Waits until the output holds `text`; false when the time runs out or the program ended first.
  bool waitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
  std::string output() const;
  pid_t pid() const { return pid_; }
  // Asks the program to end (SIGTERM) and waits: its exit status, -1 when it did not exit by itself.
  int terminate();
  // Waits for the program to end: its exit status, -1 when a signal ended it.
  int wait();
  // The exit status when the program ends within `limit`; nothing while it still runs.
  std::optional<int> waitForExit(std::chrono::seconds limit);

 private:
  // Whether the program has ended (its status then kept), without waiting.
  bool ended();

  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  std::filesystem::path outputFile_;
};

}  // namespace lg4c::test
