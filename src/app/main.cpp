// lg4c-downloader: downloads logger records from the data service into the companion
// program's Auto Import folder.
#include <iostream>
#include <stdexcept>

#include "app/command_line.h"
#include "app/stdio_stream.h"
#include "orvakit/util/assets.h"

int main(int argc, char** argv) {
  lg4c::CommandLine line;
  try {
    line = lg4c::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << error.what() << "\n";
    lg4c::printUsage(std::cerr);
    return 2;
  }
  orvakit::assets::sweepLeftovers();
  lg4c::StdioStream out(stdout), err(stderr);
  return lg4c::runCommandLine(line, out, err);
}
