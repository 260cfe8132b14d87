#pragma once
// The program without a command: the window, until it is closed.
#include <filesystem>
#include <optional>

#include "orvakit/util/config.h"

namespace lg4c {

// Runs the window's event loop on the store of the application folder; the exit code. With
// `screenshot`, the window opens as usual and, once it is shown with its list, is drawn into that
// PNG file and closed: status 0, or 1 and one line on standard error when it could not be written.
int runWindow(const orvakit::Config& config, const std::optional<std::filesystem::path>& screenshot = std::nullopt);

}  // namespace lg4c
