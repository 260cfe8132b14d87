#pragma once
// The program without a command: start-up, the window, until it is closed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvakit/util/config.h"

namespace lg4c {

struct WindowStart {
  // The command line, program path included: a later start hands its first document argument
  // (or "Show") to the running instance.
  std::vector<std::string> arguments;
  // Once the window is shown with its list, it is drawn into this PNG file and closed: status 0,
  // or 1 and one line on standard error when it could not be written.
  std::optional<std::filesystem::path> screenshot;
};

// Said when a program of another user of the computer holds the one-instance lock's port.
std::string portOfAnotherUserMessage(unsigned short port);

// Takes the one-instance lock (or hands over to the instance that holds it and returns 0), then
// runs the window's event loop on the store of the application folder; the exit status.
int runWindow(const orvakit::Config& config, const WindowStart& start);

}  // namespace lg4c
