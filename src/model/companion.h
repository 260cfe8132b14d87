#pragma once
// The companion program, Plotwell: where it is installed, and ending and starting it again so
// that it imports the documents of a download at once.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvakit/util/config.h"

namespace lg4c {

// Any text, "AQVIO Plotwell ", one digit, a point, two digits, any text (on one line).
bool isPlotwellTitle(std::string_view title);

// Told to the user when the program cannot be started directly, before the desktop is asked.
inline constexpr const char* kElevationCaption = "Seeking Elevated Privileges";
inline constexpr const char* kElevationMessage =
    "\nIn order to auto-process your newly received data,\n"
    "you must grant the LG4C Downloader elevated permissions.\n"
    "Please look in your LG4C Downloader manual for a simple\n"
    "how-to on this topic. You may also disable this feature\n"
    "by editing your 'Preferences' under the 'Settings' menu.\n";

// Said once, in the log at start-up and in the preferences, when the program file is not known.
inline constexpr const char* kUnknownPlotwellNote =
    "Plotwell's program was not found, so it is not restarted after a download. "
    "Name it with the setting [companion] program in lg4c-downloader.toml.";

// The companion's program file, logged as ["PlotwellPath", path] or ["PlotwellPath", "Not Found"]:
// the install folder from the registry followed by "AQVIO Plotwell.exe", else the configured
// program (systems without a registry); nothing when neither is there.
std::optional<std::filesystem::path> plotwellPath(const orvakit::Config& config);

// Shows the user a notice (caption, text) and returns once it has been read.
using ShowNotice = std::function<void(const std::string& caption, const std::string& text)>;

// Ends every process that shows a window with a Plotwell title and runs the program file, each
// once (a program that merely borrows the title is left alone). Then starts the program file
// again; when that fails, shows the elevation notice and asks the desktop to start it. Without a
// program file nothing is ended or started: a title alone does not name the companion.
void RestartPlotwell(const std::optional<std::filesystem::path>& plotwell, const ShowNotice& showNotice);

}  // namespace lg4c
