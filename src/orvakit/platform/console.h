#pragma once
// The process's terminal and standard streams.
#include <filesystem>
#include <optional>
#include <string>

namespace orvakit::platform {

// Prints `prompt` and reads one line with echo off; nothing when there is no terminal.
std::optional<std::string> readSecretFromTerminal(const std::string& prompt);

// Sends everything the process writes to standard output and standard error, from C and C++
// alike, to the end of `file`, each stream through its own opening of it. The failure, or empty.
std::string appendStandardStreamsTo(const std::filesystem::path& file);

}  // namespace orvakit::platform
