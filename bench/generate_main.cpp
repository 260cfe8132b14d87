// lgx-generate: writes a format 2.0 document as the data service answers a download, for
// trying the conversion and processing on long histories by hand.
#include <cstring>
#include <iostream>
#include <sstream>

#include "document_generator.h"

namespace {

void usage() {
  std::cout << "usage: lgx-generate SCANS OUTPUT [--sensors N,N,N,N,N] [--interval SECONDS] [--id DEVICEID]\n"
               "  SCANS     number of records (five minutes apart unless --interval)\n"
               "  OUTPUT    file to write, or - for standard output\n"
               "  --sensors sensor numbers on ports 1 to 5 (default 122,251,187,159,250; 255: none)\n";
}

// Succeeds on exactly five items: "1,2,3" ends with port at 3 and fails, and a sixth item stops
// the loop. On failure the array may already be partly overwritten, so the caller must not go on
// to use it.
bool readSensors(const std::string& text, std::array<int, 5>& sensors) {
  std::istringstream in(text);
  std::string item;
  size_t port = 0;
  while (std::getline(in, item, ',')) {
    if (port == sensors.size()) return false;
    sensors[port++] = std::stoi(item);
  }
  return port == sensors.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--help") == 0) {
    usage();
    return argc < 3 ? 2 : 0;
  }
  // Text that std::stol or std::stoi cannot convert, refused options and a failed file write all
  // end in the handler below, with exit status 2.
  try {
    bench::GeneratedLogger logger;
    logger.scans = std::stol(argv[1]);
    const std::string output = argv[2];
    // Options come in pairs after SCANS and OUTPUT: argc 5 leaves one pair, argc 4 leaves a lone
    // word and is refused.
    if ((argc - 3) % 2 != 0) throw std::invalid_argument("an option without its value");
    for (int i = 3; i + 1 < argc; i += 2) {
      const std::string option = argv[i], value = argv[i + 1];
      // A sensor list that readSensors refuses falls through to the last branch and is reported as
      // a bad option.
      if (option == "--sensors" && readSensors(value, logger.sensors)) continue;
      if (option == "--interval") logger.interval = std::stoi(value);
      else if (option == "--id") logger.id = value;
      else throw std::invalid_argument("bad option " + option + " " + value);
    }
    if (logger.scans < 0 || logger.interval <= 0) throw std::invalid_argument("SCANS and --interval must be positive");
    if (output == "-") {
      std::cout << bench::generateDocument(logger);
    } else {
      bench::writeDocument(logger, output);
    }
  } catch (const std::exception& error) {
    std::cerr << "lgx-generate: " << error.what() << "\n";
    usage();
    return 2;
  }
  return 0;
}
