#pragma once
// Format 2.0 documents as the data service answers a download: one logger with any sensors on
// its five ports and any number of five-minute scans, the raw values those of the stand-in's
// simulated loggers, written by the same code the stand-in service answers with.
#include <array>
#include <filesystem>
#include <string>

#include "orvakit/util/orvasec.h"

namespace bench {

struct GeneratedLogger {
  std::string id = "4C0B0001";
  std::array<int, 5> sensors{122, 251, 187, 159, 250};  // KT3, TPX, RG-9, RHQ, SRX
  long scans = 2016;
  int interval = 300;
  orvakit::OrvaSeconds start = 631152000;  // 2020-01-01 00:00
};

// The logger's clock when the service answers: a minute after the last scan.
orvakit::OrvaSeconds answerTime(const GeneratedLogger& logger);
// The whole document text.
std::string generateDocument(const GeneratedLogger& logger);
// The document written to `file`; fails with std::runtime_error when it cannot be written.
void writeDocument(const GeneratedLogger& logger, const std::filesystem::path& file);

}  // namespace bench
