#pragma once
// Tests of the companion restart on the test run's window system (its X server, or Wine's
// windows on it), with the companion stand-in (tools/companion-standin) as the companion. Every stand-in a test starts, directly or through
// a restart, records its process id, so the fixture ends them all afterwards.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvakit/platform/process.h"
#include "orvakit/platform/top_windows.h"
#include "support/test_support.h"

namespace lg4c::test {

inline const std::filesystem::path kStandInProgram = LG4C_COMPANION_STANDIN;
inline constexpr const char* kStandInTitle = "Report - AQVIO Plotwell 5.12";

// One start of a stand-in as its record file tells it.
struct StandInStart {
  long processId = 0;
  std::vector<std::string> imported;
};

class CompanionTest : public IsolatedTest {
 protected:
  CompanionTest();
  ~CompanionTest() override;

  // Starts `program` (the stand-in or a copy of it) with `arguments` and waits until its window
  // is listed; returns its process id.
  long startStandIn(const std::vector<std::string>& arguments = {}, const std::filesystem::path& program = kStandInProgram);
  // The first listed window that satisfies `wanted`, waiting up to 30 seconds for it.
  std::optional<orvakit::platform::TopWindow> waitForWindow(
      const std::function<bool(const orvakit::platform::TopWindow&)>& wanted) const;
  // Whether the process has ended within ten seconds (a stand-in we started is collected then).
  bool waitForEnd(long processId);
  bool running(long processId) const;

  std::vector<StandInStart> starts() const;
  std::filesystem::path importFolder() const;
  std::string log() const { return readFile(temp / "default.log"); }

 private:
  std::shared_ptr<void> windowSystem_;
  std::vector<orvakit::platform::ChildProcess> children_;  // the stand-ins started here
};

}  // namespace lg4c::test
