#pragma once
// Shared pieces of the export tests: a database with chosen sensors and packed readings of
// the KT sensors, and a working folder for exports without a path.
#include <array>
#include <cstdint>
#include <filesystem>

#include "devicedb_fixtures.h"

namespace lg4c::test {

// A KT2/KT3 reading: permittivity code in bits 0-11 (εa = code / 50), EC code in bits 12-21
// (dS/m = code / 100), temperature code in bits 22-31 (°C = (code - 400) / 10). A field with
// every bit set is out of range.
constexpr long long ktReading(long long permittivity, long long ec, long long temperature) {
  return permittivity | ec << 12 | temperature << 22;
}

class ExportTest : public DeviceDbTest {
 protected:
  void storePorts(const std::array<int, kPortCount>& sensors) {
    for (int port = 1; port <= kPortCount; ++port)
      db().insertPort(Row{{"portNum", V(port)}, {"sensorID", V(sensors[port - 1])}}, 10);
  }
  // Records five minutes apart from t = 1000; channel 1 from `channel1(i)`, the others i.
  template <class F>
  void storeRecords(long count, F channel1) {
    std::vector<RawRecordRow> records;
    for (long i = 0; i < count; ++i) {
      const long long t = 1000 + 300LL * i;
      records.push_back({t, channel1(i), i, i, i, i, t});
    }
    ASSERT_TRUE(db().insertRawData(records));
  }
};

// Runs the test's exports from another working folder, restored afterwards.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(saved_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace lg4c::test
