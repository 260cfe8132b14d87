// lg4c-downloader: downloads logger records from the data service into the companion
// program's Auto Import folder.
#include <iostream>
#include <stdexcept>

#include "app/command_line.h"
#include "orvakit/platform/console.h"
#include "orvakit/util/assets.h"
#include "orvakit/util/log.h"

int main(int argc, char** argv) {
  orvakit::platform::useStartersConsole();
  try {
    lg4c::CommandLine line;
    try {
      line = lg4c::parseCommandLine(orvakit::platform::programArguments(argc, argv));
    } catch (const std::invalid_argument& error) {
      std::cerr << error.what() << "\n";
      lg4c::printUsage(std::cerr);
      return 2;
    }
    orvakit::assets::sweepLeftovers();
    return lg4c::runCommandLine(line, std::cout, std::cerr);
  } catch (...) {
    // The last catch: nothing ends in std::terminate. The details go to the log.
    orvakit::logCurrentFailure("main");
    std::cerr << "lg4c-downloader: " << orvakit::describeCurrentException().second << "\n";
    return 1;
  }
}
