#pragma once
// The program's command line: options and the headless subcommands.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lg4c {

struct CommandLine {
  std::optional<std::filesystem::path> configFile;  // --config FILE
  std::optional<std::filesystem::path> screenshot;  // --screenshot FILE: the window drawn into FILE
  std::string command;                              // empty: start the window
  std::vector<std::string> arguments;               // what follows the command
  bool showVersion = false;
  bool showHelp = false;
};

// Fails with std::invalid_argument, naming the word it could not use.
CommandLine parseCommandLine(const std::vector<std::string>& words);

// Runs what the command line asks for and returns the process exit code.
int runCommandLine(const CommandLine& line, std::ostream& out, std::ostream& err);

void printUsage(std::ostream& out);

}  // namespace lg4c
