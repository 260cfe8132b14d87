#pragma once
// Reading a secret from the terminal without showing it.
#include <optional>
#include <string>

namespace orvakit::platform {

// Prints `prompt` and reads one line with echo off; nothing when there is no terminal.
std::optional<std::string> readSecretFromTerminal(const std::string& prompt);

}  // namespace orvakit::platform
