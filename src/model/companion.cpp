#include "model/companion.h"

#include <algorithm>
#include <regex>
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

bool isPlotwellTitle(std::string_view title) {
  static const std::regex pattern(kPlotwellTitlePattern);
  return std::regex_search(title.begin(), title.end(), pattern);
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

void endPlotwell(const std::optional<fs::path>& plotwell) {
  for (const long processId : plotwellOwners()) {
    if (plotwell && !platform::processRunsProgram(processId, *plotwell)) {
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
  endPlotwell(plotwell);
  if (plotwell)
    startPlotwell(*plotwell, showNotice);
  else
    log0({"Unable To ReStart Plotwell", "Plotwell Not Installed"});
}

}  // namespace lg4c
