#pragma once
// The processed table: one row of texts per raw record, built from the cooked-port cache when
// a row is first asked for. Grids show it through the table model; the workbook export walks
// it row by row without keeping the rows.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devicedb/cook_and_process.h"
#include "orvakit/table/table_data.h"

namespace lg4c {

// A row that cannot be built: a (type, port) pair its columns need is not cooked.
class CookedTableError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

class CookedTable final : public orvakit::TableRows {
 public:
  // The cache is read, never copied: rows see pairs cooked after construction too.
  CookedTable(const CookPortCache& cache, UsedOutputs used, const std::array<int, kPortCount>& sensorNums,
              std::vector<long long> hiddenTimes);

  // One row per entry of the cached series (all are equally long); 0 when nothing is cooked.
  size_t size() const override;
  // Row i, built on first access and kept: hidden marker, time text, then one value text per
  // used output ("***" for an invalid value). CookedTableError when a pair is not cooked.
  orvakit::Row& at(size_t index) override { return genRow(index); }
  orvakit::Row& genRow(size_t index);
  // Whole rows cannot be replaced or added; both only write a diagnostic line.
  void append(orvakit::Row row) override;
  void setRow(size_t index, const orvakit::Row& row);

  // Row i's texts into `texts` (reusing its strings), without keeping the row.
  void fillRow(size_t index, std::vector<std::string>& texts) const;
  // Rows first, first + 1, ... up to `count` of them, each handed to `take` as its texts
  // (valid during the call); stops before a row that cannot be built. The number of rows
  // handed over.
  size_t forEachRow(size_t first, size_t count, const std::function<void(const std::vector<std::string>&)>& take) const;

  // Column 0 gives the hidden markers, any other column that entry of every row.
  std::vector<std::string> GetColumn(size_t column);

  // "", "" (marker and time), then "P<port> - <short name>" per value column.
  const std::vector<std::string>& colLabels() const { return used_.labels; }
  const UsedOutputs& usedOutputs() const { return used_; }
  const std::array<int, kPortCount>& sensorNums() const { return sensorNums_; }

 private:
  struct ValueColumn {
    sensorlib::TypeId type;
    int port;
    std::string format;  // pyFormat of the type and the port's sensor
  };
  const CookedSeries& series(const ValueColumn& column) const;
  // The series of every value column, looked up once for many rows.
  std::vector<const CookedSeries*> allSeries() const;
  void fillRowFrom(const std::vector<const CookedSeries*>& cooked, size_t index, std::string* texts) const;

  const CookPortCache& cache_;
  UsedOutputs used_;
  std::array<int, kPortCount> sensorNums_;
  std::vector<long long> hiddenTimes_;  // sorted
  std::vector<ValueColumn> columns_;
  std::unordered_map<size_t, orvakit::Row> memo_;
};

// The processed table of the database's cooked-port cache for the preferences.
CookedTable genCookedTable(CookAndProcessDB& db, const sensorlib::Preferences& preferences);

// A time range as the plots give it; both ends are taken as whole seconds and belong to it.
using TimeRange = std::pair<double, double>;

// The cooked series of a pair (cooked first where the cache lacks it), limited to the records
// whose display time lies in the range. CookedTableError when the pair cannot be cooked.
CookedSeries genCookedSummaryData(CookAndProcessDB& db, sensorlib::TypeId type, TimeRange range, int port);
// The stored cooked rows of the pair whose time lies in the range.
std::vector<sensorlib::CookedRow> getCookedSummaryData(CookAndProcessDB& db, sensorlib::TypeId type, TimeRange range,
                                                       int port);

}  // namespace lg4c
