#pragma once
// The process's command line, terminal and standard streams.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvakit::platform {

// The arguments main() was given, after the program's name, in UTF-8. Windows hands main() its
// arguments in the system's code page, which loses every character outside it: there they are
// read from the process's wide command line instead.
std::vector<std::string> programArguments(int argc, char** argv);

// A window program on Windows has no console of its own: its commands print into the console of
// whoever started it (a command prompt), unless its streams already go elsewhere (a file, a
// pipe). Linux programs have their starter's terminal already: nothing to do there.
void useStartersConsole();

// Prints `prompt` and reads one line with echo off; nothing when there is no terminal.
std::optional<std::string> readSecretFromTerminal(const std::string& prompt);

// Sends everything the process writes to standard output and standard error, from C and C++
// alike, to the end of `file`, each stream through its own opening of it. The failure, or empty.
std::string appendStandardStreamsTo(const std::filesystem::path& file);

// A second handle on what `stream` writes to now, so that pointStreamAt can point it back there
// later; -1 when none can be made.
int keepStreamTarget(std::FILE* stream);
// Points `stream` at what `target` writes to, or at a target kept by keepStreamTarget; the
// descriptor beneath it moves, so C and C++ writers alike follow.
void pointStreamAt(std::FILE* stream, std::FILE* target);
void pointStreamAt(std::FILE* stream, int keptTarget);

}  // namespace orvakit::platform
