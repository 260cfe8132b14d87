#pragma once
// The documents behind the fixture files tests/data/lgx/typical_20.lgx and tricky_20.lgx.
#include <filesystem>
#include <string>

#include "orvakit/lgx/lgx20_writer.h"
#include "support/test_support.h"

namespace orvakit::lgx::test {

inline std::string fixture(const std::string& name) {
  return lg4c::test::readFile(std::filesystem::path(LG4C_TEST_DATA_DIR) / "lgx" / name);
}

// A cellular logger with a radio, two ports and two records.
inline Lgx20Document typicalDocument() {
  Lgx20Document doc;
  doc.device = {"North Field", "LG4C", "LG4C-0042", "4200042", "LG4 1.21", "", 3, 121};
  auto& c = doc.configuration;
  c.time = 322054260;
  c.trait = valid | hasGSMRadio;
  c.wake = 60;
  c.padc = 1;
  c.ports = {{1, 122, "KT3", 10}, {2, 255, "None Selected", 0}};
  c.radio = Lgx20Document::Radio{"Two-way 24-hour", 3, 1, "2.1"};
  c.reportMode = 16852032;
  c.location = {47.5, -122.25, -8, "Block 7"};
  doc.status = {322054300, 87, 1, 0, 0, 1, 0, {0, 2, 0, 0, 0}};
  doc.data = makeLgx20Data("SI 3.0", {{322050660, {1234, 0, 0, 0, 0}}, {322054260, {1240, 5, 0, 0, 0}}}, 5012);
  doc.sessions = {{322054290, 17, 1}};
  return doc;
}

// Names that hold the words of element names, markup characters and quotes; no radio.
inline Lgx20Document trickyDocument() {
  Lgx20Document doc;
  doc.device = {"Port 3 \"Status\" & <Measurement>", "LG4C", "A&B", "", "LG4 1.30", "old", 0, 130};
  auto& c = doc.configuration;
  c.time = 0;
  c.trait = hasGSMRadio;
  c.wake = 900;
  c.ports = {{1, 133, "T&RH  <probe>", 2.5}};
  c.location = {0, 0, 0, "Barn <north> \"B\""};
  doc.status = {86400, 0, 0, 1, 1, 1, 1, {1, 1, 1, 1, 1}};
  doc.data = makeLgx20Data("SI 1.0", {{86400, {1, 2, 3, 4, 5}}}, 77);
  return doc;
}

}  // namespace orvakit::lgx::test
