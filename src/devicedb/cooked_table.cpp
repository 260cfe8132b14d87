/*
 * Turns cooked series into rows of display texts and cuts one pair's data down to a time range.
 * The constructor fixes the column list; a row request then resolves each column to its cached
 * series, and one shared routine formats a single record across them. Rows asked for through
 * genRow are kept in a memo, while fillRow and forEachRow leave nothing behind. The table holds
 * only a reference to the cache, so the cache must outlive it.
 */
#include "devicedb/cooked_table.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "devicedb/trace.h"
#include "orvakit/table/table_styles.h"
#include "orvakit/util/orvasec.h"
#include "sensorlib/registry.h"

namespace lg4c {

namespace {

constexpr std::string_view kInvalidValue = "***";

std::string cellsText(const orvakit::Row& row) {
  std::vector<std::string> cells;
  for (const orvakit::Cell& cell : row) cells.push_back(orvakit::cellText(cell));
  return orvakit::LogItem(cells).text();
}

}  // namespace

CookedTable::CookedTable(const CookPortCache& cache, UsedOutputs used, const std::array<int, kPortCount>& sensorNums,
                         std::vector<long long> hiddenTimes)
    : cache_(cache), used_(std::move(used)), sensorNums_(sensorNums), hiddenTimes_(std::move(hiddenTimes)) {
  // fillRowFrom finds hidden times by binary search, which needs this order.
  std::sort(hiddenTimes_.begin(), hiddenTimes_.end());
  // The column order decides the cell order: cell 2 + k belongs to columns_[k]. Two outputs on
  // port 1 and one on port 3 fill cells 2, 3 and 4.
  for (int port = 1; port <= kPortCount; ++port)
    for (sensorlib::TypeId type : used_.outputs[port - 1])
      columns_.push_back({type, port, sensorlib::pyFormat(type, sensorNums_[port - 1])});
}

size_t CookedTable::size() const {
  return cache_.empty() ? 0 : static_cast<size_t>(cache_.begin()->second.values.size());
}

const CookedSeries& CookedTable::series(const ValueColumn& column) const {
  auto found = cache_.find({column.type, column.port});
  if (found != cache_.end()) return found->second;
  std::vector<std::string> cooked;
  for (const auto& [key, entry] : cache_) cooked.push_back(sensorlib::dataType(key.first).name);
  const std::string missing = sensorlib::dataType(column.type).name;
  trace("Failed!!! " + missing + " not in cache (" + orvakit::LogItem(cooked).text() + " was though)");
  throw CookedTableError(missing + " of port " + std::to_string(column.port) + " is not cooked");
}

std::vector<const CookedSeries*> CookedTable::allSeries() const {
  // fillRowFrom takes the display time from the first series, so at least one column must exist.
  if (columns_.empty()) throw CookedTableError("no port shows an output: the table has no rows");
  std::vector<const CookedSeries*> cooked;
  for (const ValueColumn& column : columns_) cooked.push_back(&series(column));
  return cooked;
}

void CookedTable::fillRowFrom(const std::vector<const CookedSeries*>& cooked, size_t index, std::string* texts) const {
  const auto i = static_cast<Eigen::Index>(index);
  const CookedSeries& first = *cooked.front();
  // size() measures the first cache entry, which may be another pair than the first column, so the
  // index is checked against both. forEachRow does not catch this exception: its callers keep
  // first + count within size().
  if (index >= size() || i >= first.values.size()) throw std::out_of_range("no row " + std::to_string(index));

  const long long displaytime = (*first.displaytimes)(i);
  // The match is by display time, so records that share a hidden time are all marked.
  const bool hidden = std::binary_search(hiddenTimes_.begin(), hiddenTimes_.end(), displaytime);
  // Cleared and appended: GCC 12 warns on assigning the view (-Wrestrict).
  texts[0].clear();
  texts[0].append(hidden ? orvakit::heavyX : orvakit::emptyBox);
  orvakit::orvaFormatInto(texts[1], displaytime, orvakit::kAsciiCleanPattern);
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (i >= cooked[k]->values.size()) throw CookedTableError("the cooked series differ in length");
    if (cooked[k]->valid(i))
      texts[2 + k] = sensorlib::formatCooked(columns_[k].format, cooked[k]->values(i));
    else
      texts[2 + k] = kInvalidValue;
  }
}

void CookedTable::fillRow(size_t index, std::vector<std::string>& texts) const {
  const std::vector<const CookedSeries*> cooked = allSeries();
  // fillRowFrom writes through a bare pointer without a bounds check, so the room must exist
  // first.
  texts.resize(2 + columns_.size());
  fillRowFrom(cooked, index, texts.data());
}

// Leaves memo_ untouched, which lets the workbook export run it on a second thread.
size_t CookedTable::forEachRow(size_t first, size_t count,
                               const std::function<void(const std::vector<std::string>&)>& take) const {
  std::vector<const CookedSeries*> cooked;
  try {
    cooked = allSeries();
  } catch (const CookedTableError&) {
    return 0;
  }
  std::vector<std::string> texts(2 + columns_.size());
  for (size_t r = 0; r < count; ++r) {
    try {
      fillRowFrom(cooked, first + r, texts.data());
    } catch (const CookedTableError&) {
      // r rows have been handed over by now: a failure at r = 3 follows rows first to first + 2.
      return r;
    }
    take(texts);
  }
  return count;
}

// A kept row does not follow later changes of the cache. When fillRow throws, nothing is stored,
// so the next call tries again.
orvakit::Row& CookedTable::genRow(size_t index) {
  auto memo = memo_.find(index);
  if (memo != memo_.end()) return memo->second;
  std::vector<std::string> texts;
  fillRow(index, texts);
  orvakit::Row row(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  return memo_.emplace(index, std::move(row)).first->second;
}

void CookedTable::append(orvakit::Row row) { setRow(size(), row); }

void CookedTable::setRow(size_t index, const orvakit::Row& row) {
  trace("should set " + std::to_string(index) + " to " + cellsText(row));
}

// Goes through genRow, so one call builds and keeps every row of the table.
std::vector<std::string> CookedTable::GetColumn(size_t column) {
  std::vector<std::string> cells;
  cells.reserve(size());
  for (size_t i = 0; i < size(); ++i) cells.push_back(orvakit::cellText(genRow(i).at(column)));
  return cells;
}

// Cooks nothing itself: the needed pairs must be in the cache before rows are read, and the
// database must outlive the table.
CookedTable genCookedTable(CookAndProcessDB& db, const sensorlib::Preferences& preferences) {
  return CookedTable(db.cookPortCache, db.getUsedOutputs(preferences), db.getLatestSensorNums(), db.hiddenTimes());
}

namespace {

// The casts cut toward zero: 10.9 to 20.9 becomes 10 to 20, and -0.5 becomes 0.
std::pair<std::int64_t, std::int64_t> wholeSeconds(TimeRange range) {
  return {static_cast<std::int64_t>(range.first), static_cast<std::int64_t>(range.second)};
}

}  // namespace

CookedSeries genCookedSummaryData(CookAndProcessDB& db, sensorlib::TypeId type, TimeRange range, int port) {
  db.verifyCookCache(type, port);
  auto found = db.cookPortCache.find({type, port});
  // Cooking can leave the pair absent, for instance when there are no records, hence the second
  // look.
  if (found == db.cookPortCache.end())
    throw CookedTableError(sensorlib::dataType(type).name + " of port " + std::to_string(port) + " cannot be cooked");
  const CookedSeries& all = found->second;
  const auto [begin, end] = wholeSeconds(range);
  const sensorlib::Flags inRange = (*all.displaytimes >= begin) && (*all.displaytimes <= end);
  // Counting first gives the columns their exact size. Times 5, 10, 20, 30 with the range 10 to 20
  // give count 2, and k fills slots 0 and 1.
  const auto count = static_cast<Eigen::Index>(inRange.count());
  sensorlib::RawColumn times(count);
  CookedSeries selected{nullptr, sensorlib::Values(count), sensorlib::Flags(count)};
  for (Eigen::Index i = 0, k = 0; i < inRange.size(); ++i) {
    if (!inRange(i)) continue;
    times(k) = (*all.displaytimes)(i);
    selected.values(k) = all.values(i);
    selected.valid(k) = all.valid(i);
    ++k;
  }
  // The selection needs its own time column, as the shared one still covers every record.
  selected.displaytimes = std::make_shared<const sensorlib::RawColumn>(std::move(times));
  return selected;
}

// Reads the stored table instead of the cache and cooks nothing; all rows of the pair are loaded
// before the range is applied.
std::vector<sensorlib::CookedRow> getCookedSummaryData(CookAndProcessDB& db, sensorlib::TypeId type, TimeRange range,
                                                       int port) {
  const auto [begin, end] = wholeSeconds(range);
  std::vector<sensorlib::CookedRow> rows = db.getCookedPlotData(type, port);
  std::erase_if(rows, [begin = begin, end = end](const sensorlib::CookedRow& row) {  // clang 14: bindings by name
    return row.time < begin || row.time > end;
  });
  return rows;
}

}  // namespace lg4c
