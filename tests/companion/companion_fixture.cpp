#include "companion/companion_fixture.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "orvakit/platform/error.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"
#include "support/window_system.h"

namespace lg4c::test {
namespace fs = std::filesystem;
namespace platform = orvakit::platform;
using Clock = std::chrono::steady_clock;

CompanionTest::CompanionTest() : windowSystem_(system::holdWindowSystem()) {
  orvakit::setReleaseBuild(true);
  orvakit::setDefaultLocation(temp / "default.log");
  environment.set("COMPANION_STANDIN_RECORD", (temp / "imports.txt").string());
  fs::create_directories(importFolder());
}

CompanionTest::~CompanionTest() {
  // The stand-ins a restart started are not ours to collect: they are ended by their id.
  for (const StandInStart& start : starts()) {
    const bool ours = std::any_of(children_.begin(), children_.end(),
                                  [&](const platform::ChildProcess& child) { return child.id() == start.processId; });
    // Terminating a process that has already ended throws, so only living ones are tried.
    if (ours || !platform::processAlive(start.processId)) continue;
    try {
      platform::terminateProcess(start.processId);
    } catch (const platform::PlatformError& error) {
      ADD_FAILURE() << error.what();
    }
  }
  children_.clear();  // ends the ones started here and collects them
  // These settings are not held by the fixture, so they are put back for later tests.
  orvakit::setReleaseBuild(false);
  orvakit::setDefaultLocation("");
}

long CompanionTest::startStandIn(const std::vector<std::string>& arguments, const fs::path& program) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  try {
    children_.emplace_back(words);
  } catch (const platform::PlatformError& error) {
    ADD_FAILURE() << error.what();
    // The failure does not stop the test, so the caller gets an id that no process has.
    return -1;
  }
  const long id = children_.back().id();
  EXPECT_TRUE(waitForWindow([id](const platform::TopWindow& window) { return window.processId == id; }))
      << "no window of " << program;
  return id;
}

std::optional<platform::TopWindow> CompanionTest::waitForWindow(
    const std::function<bool(const platform::TopWindow&)>& wanted) const {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  do {
    // No list at all counts as no match, and the wait goes on until the deadline.
    if (const auto windows = platform::listTopWindows())
      for (const platform::TopWindow& window : *windows)
        if (wanted(window)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

bool CompanionTest::waitForEnd(long processId) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (platform::processAlive(processId)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Dropped only once ended; a process started by a restart is not in the list, and nothing is
  // erased.
  std::erase_if(children_, [&](const platform::ChildProcess& child) { return child.id() == processId; });
  return true;
}

bool CompanionTest::running(long processId) const { return platform::processAlive(processId); }

std::vector<StandInStart> CompanionTest::starts() const {
  std::vector<StandInStart> found;
  std::istringstream lines(readFile(temp / "imports.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();  // a Windows stand-in ends its lines in CR LF
    // "start 41", "import a.lgx", "start 57" give two starts, the first with one import; an import
    // before any start is ignored.
    if (line.starts_with("start "))
      found.push_back({std::stol(line.substr(6)), {}});
    else if (line.starts_with("import ") && !found.empty())
      found.back().imported.push_back(line.substr(7));
  }
  return found;
}

fs::path CompanionTest::importFolder() const { return orvakit::autoImportFolder(); }

}  // namespace lg4c::test
