#include "model/companion.h"

#include <algorithm>
#include <vector>

#include "orvakit/platform/files.h"
#include "orvakit/platform/process.h"
#include "orvakit/platform/registry.h"
#include "orvakit/platform/top_windows.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace fs = std::filesystem;
namespace platform = orvakit::platform;
using orvakit::log0;

// A scan of the pattern rather than a regular expression: the library's matcher recurses once
// per character, and a window with a long title would end the program with a stack overflow.
bool isPlotwellTitle(std::string_view title) {
  constexpr std::string_view name = "AQVIO Plotwell ";
  // "." matches anything but a line end, so a title of several lines does not match.
  if (title.find_first_of("\r\n") != std::string_view::npos) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = title.find(name); at != std::string_view::npos; at = title.find(name, at + 1)) {
    const std::string_view version = title.substr(at + name.size(), 4);
    if (version.size() == 4 && digit(version[0]) && version[1] == '.' && digit(version[2]) && digit(version[3]))
      return true;
  }
  return false;
}

std::optional<fs::path> plotwellPath(const orvakit::Config& config) {
  std::optional<fs::path> program;
  // The install folder ends with a backslash; the file name follows it directly.
  if (const auto folder = platform::readRegistryText(platform::RegistryHive::CurrentUser,
                                                     "Software\\Orvane Devices, Inc\\Plotwell", "AqvioInstallPath"))
    program = platform::pathFromUtf8(*folder + "AQVIO Plotwell.exe");
  else if (!config.companionProgram.empty())
    program = config.companionProgram;
  log0({"PlotwellPath", program ? program->string() : std::string("Not Found")});
  if (!program) log0({"PlotwellPath", kUnknownPlotwellNote});
  return program;
}

namespace {

// The distinct owners of the windows with a Plotwell title, in the order of their windows.
std::vector<long> plotwellOwners() {
  const auto windows = platform::listTopWindows();
  if (!windows) {
    log0({"RestartPlotwell", "No window system to find Plotwell in"});
    return {};
  }
  std::vector<long> owners;
  for (const platform::TopWindow& window : *windows) {
    if (!isPlotwellTitle(window.title)) continue;
    if (window.processId <= 0)
      log0({"RestartPlotwell", "Window without an owning process", window.title});
    else if (std::find(owners.begin(), owners.end(), window.processId) == owners.end())
      owners.push_back(window.processId);
  }
  return owners;
}

void endPlotwell(const fs::path& plotwell) {
  for (const long processId : plotwellOwners()) {
    if (!platform::processRunsProgram(processId, plotwell)) {
      const auto program = platform::processExecutable(processId);
      log0({"Not Plotwell", processId, program ? program->string() : std::string("unknown program")});
      continue;
    }
    try {
      platform::terminateProcess(processId);
      log0({"Ended Plotwell", processId});
    } catch (const platform::PlatformError&) {
      log0({"Unable To End Plotwell", orvakit::describeCurrentException().second});
    }
  }
}

void startPlotwell(const fs::path& plotwell, const ShowNotice& showNotice) {
  try {
    platform::startProgram(plotwell);
    log0("Successfully restarted Plotwell");
    return;
  } catch (const platform::PlatformError&) {
    log0({"Launching Plotwell directly failed", orvakit::describeCurrentException().second});
  }
  if (showNotice) showNotice(kElevationCaption, kElevationMessage);
  try {
    platform::openProgramWithShell(plotwell);
    log0("Successfully restarted Plotwell");
  } catch (const platform::PlatformError&) {
    const auto [kind, message] = orvakit::describeCurrentException();
    log0({"Error Launching Plotwell", kind, message});
  }
}

}  // namespace

void RestartPlotwell(const std::optional<fs::path>& plotwell, const ShowNotice& showNotice) {
  if (!plotwell) {
    // A window title alone does not tell the companion from a program that mentions it.
    log0({"Unable To ReStart Plotwell", "Plotwell Not Installed", "nothing was ended"});
    return;
  }
  endPlotwell(*plotwell);
  startPlotwell(*plotwell, showNotice);
}

}  // namespace lg4c
