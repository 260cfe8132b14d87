/*
 * Turns a logger's text lines into raw records in SQLite, cooks raw channels into sensor values,
 * and stores or reads back cooked rows. Ingest runs from unpackageData through chop and validated
 * to insertRawData; cooking starts at genCookedPortCache or genPlotData and leaves its series in
 * cookPortCache, keyed by type and port. Both halves share rawData, the in-memory copy of the raw
 * table: inserting drops it, and cooking loads it again when it is absent. Derived products on
 * virtual ports are built from other cached series, so cooking one can first cook its sources.
 * Rows of the cooked table are handled separately from that cache.
 */
#include "devicedb/cook_and_process.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <numeric>

#include "devicedb/lgx_holder.h"
#include "devicedb/trace.h"
#include "orvakit/util/debug_console.h"
#include "orvakit/util/text.h"
#include "orvakit/lgx/lgx_format.h"
#include "orvakit/platform/stacktrace.h"
#include "sensorlib/derived.h"
#include "sensorlib/registry.h"

namespace lg4c {

using orvakit::Value;
using sensorlib::TypeId;

// Lines are kept back to back in one buffer with no separator between them; ends_ holds the offset
// just past each line. Adding the fields 12 and 3 and then a line with only 7 leaves "12,37" in
// the buffer and the ends 4 and 5, so the second line is the text from 4 to 5.
void DataLines::add(const DataLine& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) buffer_ += ',';
    buffer_ += fields[i];
  }
  ends_.push_back(buffer_.size());
}

// Both sizes only reserve room and may be estimates; exceeding them costs a reallocation, nothing
// else.
DataLines::DataLines(std::size_t textSize, std::size_t lineCount) {
  buffer_.reserve(textSize);
  ends_.reserve(lineCount);
}

// Cuts at each comma without trimming or quoting, so "5,,8" gives three fields with the middle one
// empty, a trailing comma gives a last empty field, and an empty line gives one empty field. The
// pieces are views into the caller's text, which has to outlive them. The caller's list is cleared
// first, which lets chop use one list for all its lines.
void splitFields(std::string_view line, DataLine& fields) {
  fields.clear();
  for (std::size_t begin = 0;;) {
    const std::size_t comma = line.find(',', begin);
    fields.push_back(line.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
    if (comma == std::string_view::npos) return;
    begin = comma + 1;
  }
}

DataLine splitFields(std::string_view line) {
  DataLine fields;
  splitFields(line, fields);
  return fields;
}

namespace {

// A line shorter than its layout reads as zeros in the missing places instead of being rejected,
// so a truncated line still becomes a record.
long long intOrZero(const DataLine& line, int index) {
  return index < static_cast<int>(line.size()) ? orvakit::lgx::readInteger(line[index], 0) : 0;
}

// Days and minutes as seconds; -1 (a corrupt record) when the sum does not fit.
long long daysAndMinutes(long long days, long long minutes) {
  // The checked operations matter because the numbers come straight from the text. 2 days and 30
  // minutes give 172800 + 1800 = 174600; a day count too large to multiply gives -1, which
  // validated then drops.
  long long dayPart = 0, minutePart = 0, sum = 0;
  if (__builtin_mul_overflow(days, 86400LL, &dayPart) || __builtin_mul_overflow(minutes, 60LL, &minutePart) ||
      __builtin_add_overflow(dayPart, minutePart, &sum))
    return -1;
  return sum;
}

std::string recordText(const RawRecordRow& record) {
  std::string out = "(";
  for (size_t i = 0; i < record.size(); ++i) out += (i ? ", " : "") + std::to_string(record[i]);
  return out + ")";
}

std::string typeDescription(TypeId type) {
  return sensorlib::isTypeId(type) ? sensorlib::dataType(type).description : std::to_string(type);
}

// getTypes can hold empty entries. Wrapping the type in an OptType compares like with like, so an
// empty entry never matches a type.
bool delivers(const sensorlib::Sensor& sensor, TypeId type) {
  const auto types = sensor.getTypes();
  return std::find(types.begin(), types.end(), sensorlib::OptType(type)) != types.end();
}

}  // namespace

// ---- Ingest

std::vector<RawRecordRow> CookAndProcessDB::unpackageData(const LGXHolder& holder) {
  // The layout name comes from the "datatype" column of the stored data settings. The default
  // layout stays in force when there is no settings row, when the column is not among the labels
  // (the search then ends one past the last label, which the bound check rejects for a row of that
  // width), or when the value is null.
  const DataLines* lines = holder.dataLines();
  if (!lines || lines->empty()) return {};
  std::string layout(orvakit::lgx::kDefaultDatatype);
  const auto stored = getSettings("data")["data"];
  if (!stored.empty() && stored.front()) {
    const auto& columns = getColLabels("data");
    const auto at = std::find(columns.begin(), columns.end(), "datatype") - columns.begin();
    if (at < static_cast<long>(stored.front()->size()) && (*stored.front())[at])
      layout = orvakit::valueText(*(*stored.front())[at]);
  }
  return chop(*lines, layout);
}

// Builds one seven-value record per line: time first, channels 1 to 5 next, display time last. An
// unknown layout, or a known one without fields, is traced and yields no records, which the caller
// sees just as it would see empty input.
std::vector<RawRecordRow> CookAndProcessDB::chop(const DataLines& lines, std::string_view layout) {
  const orvakit::lgx::DataLayout* format = orvakit::lgx::findDataLayout(layout);
  if (!format) {
    trace("Error: Unknown Datatype");
    return {};
  }
  if (format->fieldCount == 0) {
    trace(layout);
    return {};
  }
  std::vector<RawRecordRow> records;
  records.reserve(lines.size());
  DataLine line;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    splitFields(lines[i], line);
    RawRecordRow& record = records.emplace_back();
    // A layout with daysAndMinutes spreads the time over two neighbouring fields, days and then
    // minutes; the others hold it in a single field.
    record[0] = format->daysAndMinutes
                    ? daysAndMinutes(intOrZero(line, format->timeField), intOrZero(line, format->timeField + 1))
                    : intOrZero(line, format->timeField);
    for (int channel = 0; channel < kPortCount; ++channel)
      record[1 + channel] = intOrZero(line, format->firstChannel + channel);
    // Display time starts out equal to the record time. The two are separate columns so that the
    // displayed time can differ while the time, the table's key, stays put.
    record[6] = record[0];
  }
  return validated(std::move(records));
}

// A negative time marks a record as corrupt, whether it was read that way or is the -1 of
// daysAndMinutes. Zero passes, so a line whose time field is missing is kept with time 0.
std::vector<RawRecordRow> CookAndProcessDB::validated(std::vector<RawRecordRow> records) {
  std::erase_if(records, [](const RawRecordRow& record) {
    if (record[0] >= 0) return false;
    trace("found corrupt entry:", recordText(record));
    return true;
  });
  return records;
}

// Returns true only when all the records went in. A collision does not stop the run: the remaining
// records are still written and, with doCommit, committed.
bool CookAndProcessDB::insertRawData(const std::vector<RawRecordRow>& records, bool doCommit) {
  // Many records a statement: a statement costs more than the values it carries. A statement
  // that fails (a record that collides) leaves nothing behind, and its records are then
  // written one at a time, so that exactly the colliding ones are counted and the first logged.
  constexpr size_t kRecordsPerStatement = 64;
  long long failures = 0;
  rawData.reset();  // the table changes under the cache
  // Has to be asked before the first insert, since afterwards the table no longer tells whether
  // these records are all it holds.
  const bool intoEmptyTable = queryValues("SELECT 1 FROM raw LIMIT 1").empty();
  const WriteScope write(*this);
  // The statement text depends on the record count, as each record adds seven placeholders. At 64
  // records that is 448 bound values; SQLite limits the parameters of one statement, so a larger
  // batch size has to stay below that limit.
  const auto insertStatement = [&](size_t count) {
    std::string sql = "INSERT INTO raw (time, ch1, ch2, ch3, ch4, ch5, displaytime) VALUES ";
    for (size_t k = 0; k < count; ++k) sql += k ? ", (?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?)";
    return SQLite::Statement(connection(), sql);
  };
  SQLite::Statement single = insertStatement(1);
  const auto insertOne = [&](const RawRecordRow& record) {
    for (int i = 0; i < 7; ++i) single.bind(i + 1, static_cast<int64_t>(record[i]));
    const int result = single.tryExecuteStep();
    if (result != SQLITE_DONE) {
      ++failedRawInserts_;
      if (++failures == 1) {
        // The error texts belong to the connection's latest call, so they are read right after the
        // failing step and before the statement is reset.
        const std::string error = connection().getErrorMsg();
        const std::string kind = sqlite3_errstr(connection().getExtendedErrorCode());
        orvakit::consoleLine("insert raw data failed! (only first failed insert will be shown) " + error + " (" + kind +
                             ") " + recordText(record) + "\n" + error + "\n" +
                             orvakit::trim(orvakit::platform::currentStackTrace()));
      }
    }
    // SQLite refuses new bindings on a statement that has been stepped but not reset, so the reset
    // follows failures as well as successes.
    single.tryReset();
  };
  size_t n = 0;
  // With 150 records, two statements carry 64 each and the last 22 go singly. If one record of a
  // batch collides, that batch is repeated singly, which writes 63 and counts one failure.
  if (records.size() >= kRecordsPerStatement) {
    SQLite::Statement many = insertStatement(kRecordsPerStatement);
    for (; n + kRecordsPerStatement <= records.size(); n += kRecordsPerStatement) {
      // Placeholders count from 1 and run record by record: the time of the batch's second record
      // (k = 1) is parameter 8.
      for (size_t k = 0; k < kRecordsPerStatement; ++k)
        for (int i = 0; i < 7; ++i) many.bind(static_cast<int>(k * 7) + i + 1, static_cast<int64_t>(records[n + k][i]));
      const int result = many.tryExecuteStep();
      many.tryReset();
      if (result != SQLITE_DONE)
        for (size_t k = 0; k < kRecordsPerStatement; ++k) insertOne(records[n + k]);
    }
  }
  for (; n < records.size(); ++n) insertOne(records[n]);
  if (failures) trace(std::to_string(failedRawInserts_) + " of the " + std::to_string(records.size()) + " inserts failed!");
  if (doCommit) commit();
  // Every record committed into an empty table is the whole table: cooking takes them from
  // here instead of reading them back.
  if (doCommit && intoEmptyTable && failures == 0) rawData = rawMatrixOf(records);
  return failures == 0;
}

// Reproduces what getRawData would read back after the insert: ordered by time first, then by
// display time. Row numbers are sorted rather than the records, so times 300, 100, 200 give the
// order 1, 2, 0. A plain sort is enough because the times are unique once all records have been
// accepted.
RawMatrix CookAndProcessDB::rawMatrixOf(const std::vector<RawRecordRow>& records) {
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto byTime = [&](std::size_t a, std::size_t b) { return records[a][kTimeColumn] < records[b][kTimeColumn]; };
  if (!std::is_sorted(order.begin(), order.end(), byTime)) std::sort(order.begin(), order.end(), byTime);
  RawMatrix matrix(static_cast<Eigen::Index>(records.size()), 7);
  for (int column = 0; column < 7; ++column)
    for (std::size_t row = 0; row < order.size(); ++row)
      matrix(static_cast<Eigen::Index>(row), column) = records[order[row]][static_cast<std::size_t>(column)];
  return inDisplayTimeOrder(std::move(matrix));
}

// ---- Raw records

void CookAndProcessDB::cacheRawData() { rawData = getRawData(); }

// Both limits are inclusive and apply to the record time, not the display time, although the
// result is ordered by display time. An absent limit leaves that side open.
RawMatrix CookAndProcessDB::getRawData(std::optional<long long> begin, std::optional<long long> end) {
  std::string where = " WHERE 1";
  if (begin) where += " AND time >= ?";
  if (end) where += " AND time <= ?";
  // Shared by the count and the read so that both see the same range. The running index follows
  // the order in which the conditions were appended; with only an end given, it becomes parameter
  // 1.
  auto bindRange = [&](SQLite::Statement& query) {
    int index = 1;
    if (begin) query.bind(index++, static_cast<int64_t>(*begin));
    if (end) query.bind(index++, static_cast<int64_t>(*end));
  };
  // The matrix needs its size before any row is read, hence the count first. The loop below is
  // also bounded by that size, so it cannot write past the last row.
  SQLite::Statement count(connection(), "SELECT COUNT(*) FROM raw" + where);
  bindRange(count);
  count.executeStep();
  RawMatrix matrix(count.getColumn(0).getInt64(), 7);

  // Read in the table's own order (by time, its key), which is nearly always display-time
  // order too; only a shifted history is sorted, here rather than by the database.
  SQLite::Statement query(connection(),
                          "SELECT time, ch1, ch2, ch3, ch4, ch5, displaytime FROM raw" + where + " ORDER BY time");
  bindRange(query);
  Eigen::Index row = 0;
  while (query.executeStep() && row < matrix.rows()) {
    for (int column = 0; column < 7; ++column) {
      const SQLite::Column value = query.getColumn(column);
      // SQLite would hand a null over as the integer 0, which would be cooked like a real reading,
      // so it is refused here.
      if (value.isNull()) throw DatabaseError("A raw record has no value in column " + std::to_string(column));
      matrix(row, column) = value.getInt64();
    }
    ++row;
  }
  return inDisplayTimeOrder(std::move(matrix));
}

// Takes the matrix by value and returns it untouched in the usual sorted case. Otherwise the
// stable sort keeps records with the same display time in their record-time order.
RawMatrix CookAndProcessDB::inDisplayTimeOrder(RawMatrix matrix) {
  const auto displaytimes = matrix.col(kDisplaytimeColumn);
  if (std::is_sorted(displaytimes.begin(), displaytimes.end())) return matrix;
  std::vector<Eigen::Index> order(static_cast<std::size_t>(matrix.rows()));
  std::iota(order.begin(), order.end(), Eigen::Index{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](Eigen::Index a, Eigen::Index b) { return displaytimes(a) < displaytimes(b); });
  // A second matrix is needed: displaytimes is a view into the first, and moving rows in place
  // would overwrite ones still to be copied.
  RawMatrix sorted(matrix.rows(), matrix.cols());
  for (Eigen::Index row = 0; row < matrix.rows(); ++row) sorted.row(row) = matrix.row(order[static_cast<std::size_t>(row)]);
  return sorted;
}

// Splits each channel into the bit fields its sensor defines, in the order bits() lists them,
// without cooking. Ports are zero-based here, hence column 1 + port; a port with a null sensor
// keeps an empty field list.
std::vector<ChoppedRow> CookAndProcessDB::getChoppedTableData(
    const std::array<const sensorlib::Sensor*, kPortCount>& sensors) {
  const RawMatrix raw = getRawData();
  std::vector<ChoppedRow> rows(raw.rows());
  for (Eigen::Index i = 0; i < raw.rows(); ++i) rows[i].displaytime = raw(i, kDisplaytimeColumn);
  for (int port = 0; port < kPortCount; ++port) {
    if (!sensors[port]) continue;
    const sensorlib::RawColumn channel = raw.col(1 + port);
    for (const sensorlib::Slice& slice : sensors[port]->bits()) {
      const sensorlib::RawColumn field = sensorlib::keepBits(channel, slice.first, slice.last);
      for (Eigen::Index i = 0; i < raw.rows(); ++i) rows[i].fields[port].push_back(field(i));
    }
  }
  return rows;
}

// ---- Cooking

UsedOutputs CookAndProcessDB::getUsedOutputs(const sensorlib::Preferences& preferences) {
  UsedOutputs used;
  // The two blank labels stand ahead of the outputs, so the first output's label is at index 2.
  // Labels and outputs are extended together, port by port, and must stay in step.
  used.labels = {"", ""};
  for (int port = 1; port <= kPortCount; ++port) {
    const Row row = getPortDict(port);
    if (row.empty()) throw DatabaseError("No port row for port " + std::to_string(port));
    const sensorlib::Sensor& sensor = sensorlib::getSensor(static_cast<int>(rowInteger(row, "sensorID").value_or(-1)));
    std::vector<TypeId>& outputs = used.outputs[port - 1];
    for (const sensorlib::OptType& base : sensor.outputs()) {
      if (!base) continue;
      const TypeId chosen = sensorlib::getSelectedType(base, preferences);
      // A base type may have no selected type (-1), and types graphed as "scan" are left out.
      if (chosen == -1 || sensorlib::dataType(chosen).graphType == "scan") continue;
      // Two base outputs can resolve to the same selected type under the preferences; it is listed
      // once per port.
      if (std::find(outputs.begin(), outputs.end(), chosen) != outputs.end()) continue;
      if (!delivers(sensor, chosen)) {
        trace(escapeNonAscii(sensorlib::dataType(chosen).description) + " is not a valid output for sensor " +
              sensor.sensorName());
        continue;
      }
      outputs.push_back(chosen);
      // Appended rather than concatenated: GCC 12 warns on the latter (-Wrestrict).
      used.labels.push_back(std::string("P").append(std::to_string(port)).append(" - ").append(
          sensorlib::dataType(chosen).unicodeShortName));
    }
  }
  return used;
}

void CookAndProcessDB::genCookedPortCache(const sensorlib::Preferences& preferences) {
  const UsedOutputs used = getUsedOutputs(preferences);
  for (int port = 1; port <= kPortCount; ++port)
    for (TypeId type : used.outputs[port - 1]) verifyCookCache(type, port);
}

// Cooks only what the cache lacks. With an empty raw table genPlotData stores nothing, so a later
// call tries again.
void CookAndProcessDB::verifyCookCache(TypeId type, int port) {
  if (cookPortCache.count({type, port})) return;
  if (!rawData) cacheRawData();
  genPlotData(type, port);
}

// Cooks anew even when a series is already cached and replaces that entry. The result points into
// cookPortCache, so it is good only as long as its entry is; it is null when there are no raw
// records or the port's sensor does not deliver the type.
const CookedSeries* CookAndProcessDB::genPlotData(TypeId type, int port) {
  if (!rawData) cacheRawData();
  if (rawData->rows() == 0) {
    trace("Nothing to cook for " + typeDescription(type) + "! ([])");
    return nullptr;
  }
  const Row row = getPortDict(port);
  const long long portNum = rowInteger(row, "portNum").value_or(port);
  // A port without a row, or numbered above kPortCount, is virtual and has no raw channel. The
  // cache keeps the full port number, while the derived-product lookup uses the number less
  // kVirtualPortBase.
  if (row.empty() || portNum > kPortCount) {
    const int key = row.empty() ? port : static_cast<int>(portNum);
    // The right side of the assignment is evaluated before the subscript, so an exception while
    // deriving leaves no empty entry that would pass for a cooked series.
    return &(cookPortCache[{type, key}] = genDerivedDataProducts(type, key - kVirtualPortBase));
  }
  orvakit::consoleDebug("port:", rowDictText(row));
  if (portNum < 1) throw DatabaseError("Port " + std::to_string(portNum) + " has no channel");

  const int sensorNum = static_cast<int>(rowInteger(row, "sensorID").value_or(-1));
  const sensorlib::Sensor& sensor = sensorlib::getSensor(sensorNum);
  if (!delivers(sensor, type)) {
    trace(escapeNonAscii(typeDescription(type)) + " is not a valid output for sensor " + sensor.sensorName());
    return nullptr;
  }
  // Coefficients are collected for all the types the sensor lists, not just the requested one,
  // because cooking passes through intermediate types that may need their own.
  sensorlib::AllCoefs coefs;
  for (const sensorlib::OptType& each : sensor.getTypes())
    if (each) coefs[*each] = getCoefs(sensor, static_cast<int>(portNum), *each, sensorNum);

  const sensorlib::RawColumn channel = rawData->col(portNum);
  // The registry's instance is shared and read-only: this run cooks on its own copy, whose
  // intermediates (a year of them) go with it.
  sensorlib::CookResult result = sensor.clone()->cookThrough(type, channel, coefs);
  // Series share one copy of the display times instead of holding one each. A new copy is made
  // when the row count differs; series cooked earlier keep theirs through the shared pointer.
  if (!displaytimes_ || displaytimes_->size() != rawData->rows())
    displaytimes_ = std::make_shared<const sensorlib::RawColumn>(rawData->col(kDisplaytimeColumn));
  // The entry is made only after cooking has succeeded, for the same reason as with derived
  // products above.
  CookedSeries& stored = cookPortCache[{type, static_cast<int>(portNum)}];
  stored = CookedSeries{displaytimes_, std::move(result.values), std::move(result.valid)};
  return &stored;
}

// The sources' values reach the product's cook function in the order getMeasurementDependencies
// returns them, so that order is part of the calculation's input.
CookedSeries CookAndProcessDB::genDerivedDataProducts(TypeId measurement, int vport) {
  const std::vector<Row> sources = getMeasurementDependencies(vport);
  if (sources.empty())
    throw DatabaseError("Virtual port " + std::to_string(vport) + " has no sources for " + typeDescription(measurement));
  std::vector<sensorlib::Values> values;
  const CookedSeries* last = nullptr;
  for (const Row& source : sources) {
    const auto type = rowInteger(source, "sourceMeasurement");
    const auto port = rowInteger(source, "sourcePortNum");
    if (!type || !port) throw DatabaseError("A source of virtual port " + std::to_string(vport) + " is incomplete");
    const CookPortKey key{static_cast<TypeId>(*type), static_cast<int>(*port)};
    // A source may itself be on a virtual port, in which case genPlotData comes back here. The
    // recursion ends at sources that are already cached or sit on real ports.
    if (!cookPortCache.count(key)) genPlotData(key.first, key.second);
    // The lookup is repeated because genPlotData can return without storing anything; a derived
    // product cannot do without a source, so that becomes an exception here.
    auto it = cookPortCache.find(key);
    if (it == cookPortCache.end())
      throw DatabaseError("Could not process " + typeDescription(key.first) + " for virtual port " + std::to_string(vport));
    values.push_back(it->second.values);
    last = &it->second;
  }
  const Row coefs = getCalibrationsDict(std::nullopt, measurement, vport);
  const sensorlib::DDP& product = sensorlib::getDerivedDataProduct(measurement);
  // last is set by now: the source list was not empty, and a source that could not be cooked has
  // thrown.
  return CookedSeries{last->displaytimes, product.cook(values, coefs), last->valid};
}

// ---- The cooked table

void CookAndProcessDB::insertCookedData(const std::vector<sensorlib::CookedRow>& rows, bool doCommit) {
  const WriteScope write(*this);
  SQLite::Statement statement(connection(),
                              "INSERT INTO cooked (port, type, time, displaytime, data, chopped, mask, valid) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  for (const sensorlib::CookedRow& row : rows) {
    statement.bind(1, row.port);
    statement.bind(2, row.type);
    statement.bind(3, static_cast<int64_t>(row.time));
    statement.bind(4, static_cast<int64_t>(row.displaytime));
    statement.bind(5, row.data);
    statement.bind(6, static_cast<int64_t>(row.chopped));
    statement.bind(7, row.mask);
    statement.bind(8, row.valid);
    if (statement.tryExecuteStep() != SQLITE_DONE) ++failedCookedInserts_;
    statement.tryReset();
  }
  if (failedCookedInserts_ > 0) trace("failed inserts:", failedCookedInserts_);
  if (doCommit) commit();
}

// The condition is appended directly to the table name, so it has to begin with a space, or be
// empty for the whole table. Values belong in parameters, matching its question marks in order.
std::vector<sensorlib::CookedRow> CookAndProcessDB::readCooked(const std::string& where,
                                                               const std::vector<Field>& parameters) {
  std::vector<sensorlib::CookedRow> rows;
  for (const auto& values : queryValues(
           "SELECT port, type, time, displaytime, data, chopped, mask, valid FROM cooked" + where, parameters)) {
    auto whole = [&](int i) { return fieldInteger(values[i]).value_or(0); };
    double data = 0;
    if (values[4]) {
      // SQLite types each stored value on its own, so a number in data may come back as an
      // integer; 21 is then widened to 21.0. A null reads as 0 here, as it does in the other
      // columns.
      if (const auto* real = std::get_if<double>(&*values[4])) data = *real;
      else data = static_cast<double>(whole(4));
    }
    rows.push_back({static_cast<int>(whole(0)), static_cast<TypeId>(whole(1)), whole(2), whole(3), data, whole(5),
                    static_cast<int>(whole(6)), static_cast<int>(whole(7))});
  }
  return rows;
}

std::vector<sensorlib::CookedRow> CookAndProcessDB::getCookedData() { return readCooked("", {}); }

std::vector<sensorlib::CookedRow> CookAndProcessDB::getCookedPlotData(TypeId type, int port) {
  return readCooked(" WHERE type = ? AND port = ?", {Value(type * 1LL), Value(port * 1LL)});
}

// Builds one placeholder per type that is present: two types with an empty entry between them give
// "?, ?" and two bound values. When no type is present it returns no rows without querying.
std::vector<CookedTableRow> CookAndProcessDB::getCookedTableData(const std::vector<sensorlib::OptType>& types) {
  std::vector<Field> wanted;
  std::string marks;
  for (const auto& type : types) {
    if (!type) continue;
    wanted.push_back(Value(*type * 1LL));
    marks += marks.empty() ? "?" : ", ?";
  }
  std::vector<CookedTableRow> rows;
  if (wanted.empty()) return rows;
  for (const auto& row : readCooked(" WHERE type IN (" + marks + ") ORDER BY time", wanted))
    rows.push_back({row.time, row.port, row.valid, row.type, row.data});
  return rows;
}

// Only the port's rows in the table go; its series in cookPortCache are not touched.
void CookAndProcessDB::clearCookedData(int port) {
  const WriteScope write(*this);
  SQLite::Statement statement(connection(), "DELETE FROM cooked WHERE port = ?");
  statement.bind(1, port);
  statement.exec();
}

}  // namespace lg4c
