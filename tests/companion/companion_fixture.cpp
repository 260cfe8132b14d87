#include "companion/companion_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "orvakit/platform/process.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"

// Last: the X headers define macros that the test library's headers use as names.
#include <X11/Xlib.h>

extern char** environ;

namespace lg4c::test {
namespace fs = std::filesystem;
namespace platform = orvakit::platform;
using Clock = std::chrono::steady_clock;

CompanionTest::CompanionTest() : display_(XOpenDisplay(nullptr)) {
  orvakit::setReleaseBuild(true);
  orvakit::setDefaultLocation(temp / "default.log");
  environment.set("COMPANION_STANDIN_RECORD", (temp / "imports.txt").string());
  fs::create_directories(importFolder());
}

CompanionTest::~CompanionTest() {
  for (const StandInStart& start : starts())
    if (platform::processAlive(start.processId)) kill(static_cast<pid_t>(start.processId), SIGKILL);
  for (const pid_t child : children_) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  orvakit::setReleaseBuild(false);
  orvakit::setDefaultLocation("");
  if (display_) XCloseDisplay(display_);
}

long CompanionTest::startStandIn(const std::vector<std::string>& arguments, const fs::path& program) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  children_.push_back(child);
  const long id = child;
  EXPECT_TRUE(waitForWindow([id](const platform::TopWindow& window) { return window.processId == id; }))
      << "no window of " << program;
  return id;
}

std::optional<platform::TopWindow> CompanionTest::waitForWindow(
    const std::function<bool(const platform::TopWindow&)>& wanted) const {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  do {
    if (const auto windows = platform::listTopWindows())
      for (const platform::TopWindow& window : *windows)
        if (wanted(window)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

bool CompanionTest::waitForEnd(long processId) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  const bool child = std::find(children_.begin(), children_.end(), processId) != children_.end();
  do {
    if (child ? waitpid(static_cast<pid_t>(processId), nullptr, WNOHANG) == processId : !platform::processAlive(processId)) {
      std::erase(children_, static_cast<pid_t>(processId));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return false;
}

bool CompanionTest::running(long processId) const { return platform::processAlive(processId); }

std::vector<StandInStart> CompanionTest::starts() const {
  std::vector<StandInStart> found;
  std::istringstream lines(readFile(temp / "imports.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("start "))
      found.push_back({std::stol(line.substr(6)), {}});
    else if (line.starts_with("import ") && !found.empty())
      found.back().imported.push_back(line.substr(7));
  }
  return found;
}

fs::path CompanionTest::importFolder() const { return orvakit::autoImportFolder(); }

}  // namespace lg4c::test
