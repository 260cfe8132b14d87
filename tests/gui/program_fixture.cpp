#include "program_fixture.h"

namespace lg4c::test {
namespace fs = std::filesystem;

ProgramTest::ProgramTest(const std::string& devicesToml, const std::string& extraSettings)
    : service({"server", devicesToml, {"--now", "7200"}}), instancePort(closedPortNumber()) {
  const std::string site = service.siteHost();
  // The extra settings follow the [instance] table directly: a bare key such as "handover_timeout
  // = 1" lands in that table, and settings for another table must bring their own header.
  writeFile(temp / "lg4c.toml",
            "[service]\ndefault_endpoint = \"" + service.endpoint() + "\"\ntest_endpoint = \"" +
                service.endpointByOtherName() + "\"\nca_bundle = \"" + (testCertificates() / "ca.crt").generic_string() +
                "\"\n[maker]\nsite = \"" + site + "\"\nsite_scheme = \"http\"\nfeedback_host = \"" + site +
                "\"\nversion_finder_host = \"" + site + "\"\n[probe]\nhosts = [\"" + site + "\"]\nendpoint_check_host = \"" +
                site + "\"\n[instance]\nport = " + std::to_string(instancePort) + "\n" + extraSettings);
  // What the toolkit's libraries keep until the process ends is not the program's leak.
  environment.set("LSAN_OPTIONS",
                  "suppressions=" + std::string(LG4C_TEST_DATA_DIR) + "/../lsan.supp:print_suppressions=0");
}

CommandResult ProgramTest::run(const std::string& arguments, const std::string& input) {
  return runProgram(LG4C_PROGRAM, temp / "lg4c.toml", arguments, input);
}

RunningProgram ProgramTest::start(const std::vector<std::string>& arguments) const {
  std::vector<std::string> words{LG4C_PROGRAM, "--config", (temp / "lg4c.toml").string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // Built straight in the caller's variable: the gathering thread holds the object's address, so
  // it must not move.
  return RunningProgram(words);
}

RunningProgram::RunningProgram(const std::vector<std::string>& words)
    : process_(words, orvakit::platform::ChildProcess::Errors::withOutput), gatherer_([this] { gatherOutput(); }) {}

RunningProgram::~RunningProgram() {
  // The thread reads from the process, so it is joined before the kill; its reads last about 100
  // ms at most, which bounds the wait.
  stopGathering_ = true;
  gatherer_.join();
  process_.kill();
}

// Reads until the program's output ends (it and every program that inherited it have ended) or
// the owner stops it.
void RunningProgram::gatherOutput() {
  while (!stopGathering_) {
    const auto line = process_.readLine(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    if (line) {
      const std::lock_guard lock(outputMutex_);
      output_ += *line + "\n";
    } else if (process_.outputEnded()) {
      // Set after the last line is stored, so whoever sees the flag finds the whole output.
      outputEnded_ = true;
      return;
    }
  }
}

std::string RunningProgram::output() const {
  const std::lock_guard lock(outputMutex_);
  return output_;
}

bool RunningProgram::waitFor(const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Also the pause between two looks at the output. The test is for a status being present, so
    // exit status 0 counts as ended too.
    if (process_.waitForExit(std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) {
      // Ended: what it printed last is gathered once its output has ended.
      while (!outputEnded_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return output().find(text) != std::string::npos;
    }
  }
  return true;
}

std::optional<int> RunningProgram::waitForExit(std::chrono::seconds limit) {
  return process_.waitForExit(std::chrono::steady_clock::now() + limit);
}

int RunningProgram::terminate() {
  process_.askToEnd();
  return waitForExit(std::chrono::seconds(60)).value_or(-1);
}

}  // namespace lg4c::test
