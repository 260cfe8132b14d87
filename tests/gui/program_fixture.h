#pragma once
// The real program, run under the tests' X server against the stand-in service, with the test's
// own folders and settings.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvakit/platform/process.h"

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

class RunningProgram;

class ProgramTest : public IsolatedTest {
 protected:
  // The stand-in serves these loggers; every address the program asks (service, update check,
  // connection probe) is the stand-in's, and its one-instance lock is on a port of its own.
  explicit ProgramTest(const std::string& devicesToml, const std::string& extraSettings = "");

  // The program with this configuration and `arguments` (words as the shell splits them),
  // waited for; `input` (letters, digits and dashes) is typed into it.
  CommandResult run(const std::string& arguments, const std::string& input = "");
  // The program with this configuration and `arguments`, started in the background.
  RunningProgram start(const std::vector<std::string>& arguments = {}) const;

  StandIn service;
  int instancePort;
};

// A program started in the background; what it prints (standard output and error) is gathered
// as it comes.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& words);
  ~RunningProgram();  // a program still running is killed
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Waits until the output holds `text`; false when the time runs out or the program ended first.
  bool waitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
  std::string output() const;
  // Its process id while it runs.
  long id() const { return process_.id(); }
  // Asks the program to end as the desktop would (orvakit::platform::ChildProcess::askToEnd) and
  // waits up to a minute: its exit status, -1 when a signal ended it or it did not end.
  int terminate();
  // The exit status when the program ends within `limit`; nothing while it still runs.
  std::optional<int> waitForExit(std::chrono::seconds limit);

 private:
  void gatherOutput();

  orvakit::platform::ChildProcess process_;
  mutable std::mutex outputMutex_;
  std::string output_;
  std::atomic<bool> stopGathering_{false};
  std::atomic<bool> outputEnded_{false};
  std::thread gatherer_;
};

}  // namespace lg4c::test
