#pragma once
// The program without a command: the window, until it is closed.
#include "orvakit/util/config.h"

namespace lg4c {

// Runs the window's event loop on the store of the application folder; the exit code.
int runWindow(const orvakit::Config& config);

}  // namespace lg4c
