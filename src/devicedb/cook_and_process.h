#pragma once
// Ingest of raw records and cooking into measurements. Records come from a loaded document's
// data lines; cooking converts whole channel columns of the raw cache with the port's sensor
// model and keeps the result in the cooked-port cache, one (type, port) pair at a time.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicedb/pw_database.h"
#include "sensorlib/types.h"

namespace lg4c {

class LGXHolder;

// time, ch1 to ch5, displaytime
using RawRecordRow = std::array<long long, 7>;
// The fields of one data line.
using DataLine = std::vector<std::string_view>;

// Sanitised data lines, each kept as its fields joined by commas in one shared buffer: a year
// of records costs little more than its text.
class DataLines {
 public:
  DataLines() = default;
  // Room for lines of about that much text in all.
  DataLines(std::size_t textSize, std::size_t lineCount);
  void add(const DataLine& fields);
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(buffer_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string buffer_;
  std::vector<std::size_t> ends_;
};

// The comma-separated fields of a line (no quoting).
DataLine splitFields(std::string_view line);
// The same into `fields`, which keeps its room from line to line.
void splitFields(std::string_view line, DataLine& fields);

// What ports 1 to 5 show under a processing-preferences map, and the column labels: two empty
// labels (hidden marker and time), then "P<port> - <short name>" per output.
struct UsedOutputs {
  std::array<std::vector<sensorlib::TypeId>, kPortCount> outputs;
  std::vector<std::string> labels;
};

// A raw record's display time and, per port, the fields its sensor packs into the channel.
struct ChoppedRow {
  long long displaytime = 0;
  std::array<std::vector<long long>, kPortCount> fields;
};

// One row of the cooked table as getCookedTableData reads it.
struct CookedTableRow {
  long long time = 0;
  int port = 0;
  int valid = 0;
  sensorlib::TypeId type = 0;
  double data = 0;
  bool operator==(const CookedTableRow&) const = default;
};

class CookAndProcessDB : public PWDatabase {
 public:
  using PWDatabase::PWDatabase;

  // ---- Ingest
  // The holder's records, cut by the layout of the latest stored data row ("SI 3.0" without one).
  std::vector<RawRecordRow> unpackageData(const LGXHolder& holder);
  static std::vector<RawRecordRow> chop(const DataLines& lines, std::string_view layout);
  // Drops records with a negative time, with a diagnostic line each.
  static std::vector<RawRecordRow> validated(std::vector<RawRecordRow> records);
  // Writes the records in one transaction; true when every one was written. Records that
  // collide with stored ones are counted in failedRawInserts and logged. Records committed
  // whole into an empty table become the raw cache (rawData) as getRawData would read them.
  bool insertRawData(const std::vector<RawRecordRow>& records, bool doCommit = true);
  // The records as the table gives them back: by time, then in display-time order.
  static RawMatrix rawMatrixOf(const std::vector<RawRecordRow>& records);

  // ---- Raw records
  void cacheRawData();
  // Records in display-time order, limited to begin <= time <= end where given.
  RawMatrix getRawData(std::optional<long long> begin = {}, std::optional<long long> end = {});
  // The rows ordered by display time, rows of the same display time in their given order.
  static RawMatrix inDisplayTimeOrder(RawMatrix matrix);
  RawMatrix getRawTableData() { return getRawData(); }
  std::vector<ChoppedRow> getChoppedTableData(const std::array<const sensorlib::Sensor*, kPortCount>& sensors);

  // ---- Cooking
  // DatabaseError when a port has no port row.
  UsedOutputs getUsedOutputs(const sensorlib::Preferences& preferences);
  void genCookedPortCache(const sensorlib::Preferences& preferences);
  void verifyCookCache(sensorlib::TypeId type, int port);
  // Cooks one pair into the cache; nothing when there are no records or the port's sensor
  // does not deliver the type.
  const CookedSeries* genPlotData(sensorlib::TypeId type, int port);
  // A virtual port's product from its sources; DatabaseError for a port without sources.
  CookedSeries genDerivedDataProducts(sensorlib::TypeId measurement, int vport);
  void cook() {}  // cooking happens on demand through the cache

  // ---- The cooked table
  void insertCookedData(const std::vector<sensorlib::CookedRow>& rows, bool doCommit = true);
  std::vector<sensorlib::CookedRow> getCookedData();
  std::vector<sensorlib::CookedRow> getCookedPlotData(sensorlib::TypeId type, int port);
  std::vector<CookedTableRow> getCookedTableData(const std::vector<sensorlib::OptType>& types);
  void clearCookedData(int port);

  // ---- Exports, as members (defined beside the free functions they call)
  void pushToExcel(const std::filesystem::path& filename, const sensorlib::Preferences& preferences);  // excel_export.cpp
  void pushToLgx10(const std::filesystem::path& filename = {});  // lgx10_export.cpp
  void pushToLgx(const std::filesystem::path& filename = {}) { pushToLgx10(filename); }

 private:
  // The display-time column of the raw cache, shared by every cooked series.
  std::shared_ptr<const sensorlib::RawColumn> displaytimes_;
  std::vector<sensorlib::CookedRow> readCooked(const std::string& where, const std::vector<Field>& parameters);
};

using Database = CookAndProcessDB;

}  // namespace lg4c
