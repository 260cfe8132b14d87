/*
 * Keeps a logger's ports, settings, calibrations, plot settings and record times in SQLite, on top
 * of the row helpers of DBGeneric. Opening a file first adds the schema columns its tables lack,
 * so that later queries can name them. Settings such as the device, ports and wake interval can
 * have several rows, and the getters pick the latest; radio settings and status are cleared before
 * each write. Raw records are addressed by their position in display-time order. Two caches depend
 * on the tables: hiddenTimes_, filled on first use, and rawData, dropped when display times are
 * shifted.
 */
#include "devicedb/pw_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "devicedb/trace.h"
#include "orvakit/util/debug_console.h"
#include "orvakit/lgx/lgx_format.h"
#include "orvakit/util/assets.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/platform/stacktrace.h"
#include "sensorlib/registry.h"

namespace lg4c {

using orvakit::Value;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Lists names for the migration trace: the items a and b give ['a', 'b'], and no items give [].
std::string joined(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", '" : "'") + items[i] + "'";
  return out + "]";
}

// Table name to (column, declared type), in creation order, of a fresh database made from the schema.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> referenceSchema() {
  // SQLite itself runs the schema script in a throwaway memory database, so the column names and
  // types come from its own parser and not from reading the SQL text here.
  SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  reference.exec(std::string(orvakit::assets::bytes("schema.sql")));
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tables;
  SQLite::Statement names(reference, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
  while (names.executeStep()) {
    // emplace_back returns the new pair, so the bindings write straight into the result.
    auto& [table, columns] = tables.emplace_back();
    table = names.getColumn(0).getString();
    // In each row of table_info, column 1 is the name and column 2 the declared type.
    SQLite::Statement info(reference, "PRAGMA table_info(" + sqlName(table) + ")");
    while (info.executeStep()) columns.emplace_back(info.getColumn(1).getString(), info.getColumn(2).getString());
  }
  return tables;
}

// Reads the one number of an aggregate query. MAX over an empty table still yields a row, holding
// NULL, so callers must handle an empty result even when a row came back.
std::optional<long long> single(const std::vector<std::vector<Field>>& rows) {
  if (rows.empty() || rows.front().empty()) return std::nullopt;
  return fieldInteger(rows.front().front());
}

// NULL, a missing value and text that is no integer all count as false.
bool isTrue(const Field& field) { return fieldInteger(field).value_or(0) != 0; }

// A column missing from the row and a column stored as NULL both come back as an empty Field.
Field field(const Row& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() ? Field{} : it->second;
}

}  // namespace

// The base opens the connection before the body runs, which the migration needs. The second
// argument has no effect; curversion is used only if the migration adds a column.
PWDatabase::PWDatabase(const std::string& filename, bool /*createNew*/, std::optional<long long> curversion)
    : DBGeneric(filename, true) {
  migrateDatabase(curversion);
}

// Parameters fill the question marks in order; SQLite numbers them from 1, hence i + 1. The rows
// are copied out, so the result outlives the statement.
std::vector<std::vector<Field>> PWDatabase::queryValues(const std::string& sql, const std::vector<Field>& parameters) {
  SQLite::Statement query(connection(), sql);
  for (size_t i = 0; i < parameters.size(); ++i) bindField(query, static_cast<int>(i + 1), parameters[i]);
  std::vector<std::vector<Field>> rows;
  while (query.executeStep()) {
    auto& row = rows.emplace_back();
    for (int i = 0; i < query.getColumnCount(); ++i) row.push_back(readField(query, i));
  }
  return rows;
}

// LIMIT 1 is appended to the text, so the SQL passed in must not have a LIMIT of its own or end in
// a semicolon.
std::optional<ValueRow> PWDatabase::firstValueRow(const std::string& sql, const std::vector<Field>& parameters) {
  auto rows = queryValues(sql + " LIMIT 1", parameters);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// ---- Migration

void PWDatabase::migrateDatabase(std::optional<long long> curversion) {
  if (filename() == ":memory:") {
    orvakit::consoleDebug("Skipping migration for database in memory");
    return;
  }
  // Set once a column has been added; only then is the metadata row rewritten.
  bool added = false;
  for (const auto& [table, columns] : referenceSchema()) {
    std::vector<std::string> found;
    // Names are compared in lower case because SQLite ignores case in column names: adding "Depth"
    // beside "depth" would fail as a duplicate.
    for (const std::string& column : getColLabels(table)) found.push_back(lower(column));
    for (const auto& [column, type] : columns) {
      if (std::find(found.begin(), found.end(), lower(column)) != found.end()) continue;
      trace("missing " + lower(column) + " in " + table + " table (found columns " + joined(found) + ")!");
      const WriteScope write(*this);
      // The new column has no default, so rows already stored read NULL in it. Names cannot be
      // bound as parameters and therefore go through sqlName.
      connection().exec("ALTER TABLE " + sqlName(table) + " ADD COLUMN " + sqlName(column) + " " + type);
      added = true;
    }
  }
  if (added) {
    // Clearing first leaves a single metadata row; without a curversion its dbversion is NULL.
    clearTable("metadata");
    insert("metadata", {{"dbversion", curversion ? Field(Value(*curversion)) : Field()}});
    commit();
  }
  // SQLite sorts NULL before any number, so if any record lacks a display time, the first row
  // shows it. That is the state of every record right after the displaytime column was added.
  auto first = queryValues("SELECT displaytime FROM raw ORDER BY displaytime LIMIT 1");
  if (!first.empty() && !first.front().front()) {
    orvakit::consoleDebug("updating displaytime...");
    const std::string sql = "UPDATE raw SET displaytime = time";
    try {
      const WriteScope write(*this);
      connection().exec(sql);
    } catch (const std::exception& error) {
      // A failed update is traced and not thrown on, so the database still opens.
      trace("integrity error:", sql, error.what());
    }
    orvakit::consoleDebug("finished updating times...");
    commit();
  }
}

// ---- Ports and sensors

Row PWDatabase::getPortDict(int port) {
  // A port can have several rows, one for each time it was set up; the highest timestamp wins. A
  // port without rows gives an empty Row.
  SQLite::Statement query(connection(), selectAll("ports") + " WHERE portNum = ? ORDER BY \"timestamp\" DESC LIMIT 1");
  query.bind(1, port);
  auto rows = readRows(query, "ports");
  return rows.empty() ? Row{} : rows.front();
}

std::array<int, kPortCount> PWDatabase::getLatestSensorNums() {
  // Index 0 holds port 1, index 4 port 5.
  std::array<int, kPortCount> numbers{};
  for (int port = 1; port <= kPortCount; ++port) {
    Row row = getPortDict(port);
    auto sensorID = rowInteger(row, "sensorID");
    // One port without a sensor number voids the whole result: even if ports 1 to 4 are known and
    // port 5 is not, all entries become kNoSensor, and isConfigured then sees no sensor at all.
    if (!sensorID) {
      trace(rowDictText(row));
      trace("Missing sensor information:", "no port row for port " + std::to_string(port));
      trace(orvakit::platform::currentStackTrace());
      numbers.fill(kNoSensor);
      return numbers;
    }
    numbers[port - 1] = static_cast<int>(*sensorID);
  }
  return numbers;
}

// Without a port, a placeholder with portNum 0 is stored, which the loops over ports 1 to
// kPortCount never read. The timestamp argument replaces any timestamp in the row. Pass doCommit
// false to store several ports under one commit, as createTestData does.
void PWDatabase::insertPort(const std::optional<Row>& port, long long timestamp, bool doCommit) {
  Row row = port ? *port
                 : Row{{"portNum", Value(0LL)}, {"sensorID", Value(0LL)}, {"sensorName", Value(std::string("UNKNOWN"))},
                       {"depth", Value(0LL)}};
  row["timestamp"] = Value(timestamp);
  insert("ports", row, false);
  if (doCommit) commit();
}

bool PWDatabase::isConfigured() {
  // A relay box, or a database without raw records, counts as configured without a look at the
  // ports. Otherwise one port with a sensor is enough.
  if (isRelaybox() || getNumRows("raw") == 0) return true;
  auto numbers = getLatestSensorNums();
  return std::any_of(numbers.begin(), numbers.end(), [](int n) { return n != kNoSensor; });
}

// ---- Device identity

namespace {
// Throws only when the row itself is missing; a missing or NULL column gives an empty Field, which
// callers turn into an empty text.
Field requireColumn(const Row& row, const std::string& table, const std::string& column) {
  if (row.empty()) throw DatabaseError("No " + table + " row is stored");
  return field(row, column);
}
}  // namespace

std::string PWDatabase::getName() {
  Field name = requireColumn(getLatestRow("device"), "device", "name");
  return name ? orvakit::valueText(*name) : std::string();
}

// Unlike getName, this does not throw without a device row: no row and a NULL serial number both
// give nothing.
std::optional<std::string> PWDatabase::getSerial() {
  auto rows = getDictionaryList("device");
  if (rows.empty()) return std::nullopt;
  Field sn = field(rows.front(), "sn");
  if (!sn) return std::nullopt;
  return orvakit::valueText(*sn);
}

// Appends W when the max-stream trait is non-zero, so LG4 becomes LG4W. An unknown trait counts as
// zero.
std::string PWDatabase::getDeluxeDeviceType() {
  Field type = requireColumn(getLatestRow("device"), "device", "type");
  std::string text = type ? orvakit::valueText(*type) : std::string();
  return hasMaxStream().value_or(0) ? text + "W" : text;
}

bool PWDatabase::isRelaybox() {
  const std::string version = rowText(getLatestRow("device"), "version");
  const size_t begin = version.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  // Compares the first word after leading spaces: for " RB 1.2" begin is 1, the next space is at
  // 3, and the two characters between are "RB". With no later space, substr stops at the end of
  // the text.
  return version.substr(begin, version.find(' ', begin) - begin) == "RB";
}

bool PWDatabase::isLG2() {
  Row row = getLatestRow("device");
  // Called only for its exception when no device row is stored; the returned value is not needed.
  requireColumn(row, "device", "type");
  return rowText(row, "type") == "LG2";
}

bool PWDatabase::shouldAutoDownload() { return isTrue(field(getLatestRow("device"), "autodownload")); }

std::string PWDatabase::getLastComPort() { return rowText(getLatestRow("device"), "comport"); }

// ---- Traits

std::optional<long long> PWDatabase::checkTrait(const std::string& name) {
  knownColumn("trait", name);
  auto rows = getDictionaryList("trait");
  // A trait row counts only when valid is exactly 1. An empty optional also differs from 1, so a
  // NULL valid flag makes the trait unknown, not zero.
  if (rows.empty() || rowInteger(rows.front(), "valid") != 1) return std::nullopt;
  return rowInteger(rows.front(), name);
}

// ---- Measurement, radio and status settings

long long PWDatabase::getWake() { return rowInteger(getLatestRow("measurement"), "wake").value_or(0); }

void PWDatabase::updateWake(long long wake) {
  // Adds a row and leaves older ones in place; the current time as timestamp makes it the one
  // getWake reads next.
  insert("measurement", {{"wake", Value(wake)}, {"timestamp", Value(orvakit::getOrvaSec())}});
}

std::array<long long, 3> PWDatabase::getRadioSettings() {
  Row row = getLatestRow("msradio");
  requireColumn(row, "msradio", "rmode");
  const std::string rmode = rowText(row, "rmode");
  // The table stores the mode as text, and callers get its position in radioModes. A text outside
  // that list throws, since it has no index.
  auto mode = std::find(orvakit::lgx::radioModes.begin(), orvakit::lgx::radioModes.end(), rmode);
  if (mode == orvakit::lgx::radioModes.end()) throw DatabaseError("'" + rmode + "' is not a radio mode");
  return {mode - orvakit::lgx::radioModes.begin(), rowInteger(row, "rch").value_or(0), rowInteger(row, "rsch").value_or(0)};
}

void PWDatabase::setRadioSettings(int rmode, long long rch, long long rsch, const std::string& rver) {
  // Checked before clearTable, so a bad index leaves the stored settings untouched.
  if (rmode < 0 || rmode >= static_cast<int>(orvakit::lgx::radioModes.size()))
    throw DatabaseError("No radio mode has the index " + std::to_string(rmode));
  clearTable("msradio");
  insert("msradio", {{"rmode", Value(std::string(orvakit::lgx::radioModes[rmode]))},
                     {"rch", Value(rch)},
                     {"rsch", Value(rsch)},
                     {"rver", Value(rver)}});
}

void PWDatabase::updateDeviceStatus(long long battery, long long signal) {
  // Only the newest battery and signal values are kept; no history builds up.
  clearTable("status");
  Row row{{"batt", Value(battery)}, {"rssi", Value(signal)}};
  insert("status", row);
  orvakit::consoleDebug("updated status:", rowDictText(row));
}

// ---- Stored rows as plain values

std::map<std::string, PWDatabase::SettingsRows> PWDatabase::getSettings(const std::string& keyword) {
  // The result is keyed by the lower-case table name, so "Device" is found under "device". The
  // keyword "all" calls this method once per table and merges the maps.
  const std::string key = lower(keyword);
  std::map<std::string, SettingsRows> result;
  if (key == "all") {
    for (const char* table : {"device", "measurement", "msradio", "location", "status", "data", "ports"})
      result.merge(getSettings(table));
    return result;
  }
  SettingsRows& rows = result[key];
  if (key == "ports") {
    // Gives one entry per port in port order, with an empty entry where no row exists, so index
    // port - 1 stays right.
    for (int port = 1; port <= kPortCount; ++port)
      rows.push_back(firstValueRow(selectAll("ports") + " WHERE portNum = ? ORDER BY \"timestamp\" ASC", {Value(port * 1LL)}));
  } else if (key == "location") {
    rows.push_back(firstValueRow(selectAll("location")));
  } else {
    orvakit::consoleDebug("keyword:", key);
    // The latest row goes by timestamp where the table has one, otherwise by rowid, the order of
    // insertion.
    const std::string order = hasColumn(key, "timestamp") ? " ORDER BY \"timestamp\" DESC" : " ORDER BY rowid DESC";
    rows.push_back(firstValueRow(selectAll(key) + order));
  }
  return result;
}

// ---- Calibrations

sensorlib::CoefMap PWDatabase::getCoefs(const sensorlib::Sensor& sensor, int port, sensorlib::TypeId /*outputID*/,
                                        int /*sensorID*/) {
  sensorlib::CoefMap coefs;
  const auto& defaults = sensor.defaultCoefs();
  // Sensors whose water content has a "mineral" set start from it; others start with no
  // coefficients.
  if (defaults.contains(sensorlib::VOLWATER) && defaults[sensorlib::VOLWATER].count("mineral"))
    coefs = defaults.set(sensorlib::VOLWATER, "mineral");
  long long latest = 0;
  for (Row& row : getDictionaryList("calibrations")) {
    if (rowInteger(row, "port") != port) continue;
    const long long stamp = rowInteger(row, "timestamp").value_or(0);
    // Only a strictly later stamp wins: stamps 100, 300 and 200 end with the 300 row, and of two
    // equal stamps the first stays. As latest starts at 0, a row without a timestamp is passed
    // over.
    if (stamp <= latest) continue;
    latest = stamp;
    // The stored row replaces the defaults as a whole; nothing is merged, so a coefficient missing
    // from it is missing from the result.
    coefs = std::move(row);
  }
  return coefs;
}

namespace {
const char* kNeedPortOrVport = "either portNum or vport must not be None!";
// The port condition of a calibration or plot-settings query.
std::pair<std::string, Field> portCondition(std::optional<int> portNum, std::optional<int> vport) {
  // When both are given, portNum wins and vport is ignored; with neither, the call throws.
  if (portNum) return {"port", Value(static_cast<long long>(*portNum))};
  if (vport) return {"vport", Value(static_cast<long long>(*vport))};
  throw DatabaseError(kNeedPortOrVport);
}
}  // namespace

Row PWDatabase::getCalibrationsDict(std::optional<int> portNum, sensorlib::TypeId outputID, std::optional<int> vport) {
  auto [column, value] = portCondition(portNum, vport);
  SQLite::Statement query(connection(), selectAll("calibrations") + " WHERE " + sqlName(column) +
                                            " = ? AND type = ? ORDER BY \"timestamp\" DESC LIMIT 1");
  bindField(query, 1, value);
  query.bind(2, outputID);
  auto rows = readRows(query, "calibrations");
  // NULL columns are left out, so callers can treat a name's presence in the map as a stored
  // value.
  Row result;
  if (!rows.empty())
    for (auto& [name, fieldValue] : rows.front())
      if (fieldValue) result.emplace(name, fieldValue);
  return result;
}

// ---- Plot settings, axes, target ranges, annotations

Row PWDatabase::getPlotSettingsDict(std::optional<int> portNum, sensorlib::TypeId outputID, std::optional<int> vport) {
  auto [column, value] = portCondition(portNum, vport);
  SQLite::Statement query(connection(), selectAll("plotsettings") + " WHERE " + sqlName(column) + " = ? AND measurement = ?");
  bindField(query, 1, value);
  query.bind(2, outputID);
  auto rows = readRows(query, "plotsettings");
  // The query has no ORDER BY. If several rows match, this takes the last one returned, whereas
  // getPlotSettings takes the first.
  return rows.empty() ? Row{} : rows.back();
}

std::optional<ValueRow> PWDatabase::getPlotSettings(int portNum, sensorlib::TypeId measurement) {
  return firstValueRow(selectAll("plotsettings") + " WHERE port = ? AND measurement = ?",
                       {Value(portNum * 1LL), Value(measurement * 1LL)});
}

Row PWDatabase::getAxisDict(sensorlib::TypeId outputID) {
  auto rows = selectWhere("axis", "type", Value(outputID * 1LL));
  return rows.empty() ? Row{} : rows.back();
}

std::vector<Row> PWDatabase::getTargetRanges() { return getDictionaryList("targetrange", "pos"); }

// Replaces the whole list. Each pos is rewritten from the index, whatever the caller set, and
// getTargetRanges sorts by it, so the order given here is the order read back.
void PWDatabase::saveTargetRanges(std::vector<Row> ranges) {
  const WriteScope write(*this);
  connection().exec("DELETE FROM targetrange");
  for (size_t pos = 0; pos < ranges.size(); ++pos) {
    ranges[pos]["pos"] = Value(static_cast<long long>(pos));
    insert("targetrange", ranges[pos], false);
  }
}

void PWDatabase::deleteAnnotation(long long whichAxis, double pointX) {
  const WriteScope write(*this);
  SQLite::Statement statement(connection(), "DELETE FROM pointlabel WHERE whichAxis = ? AND pointX = ?");
  statement.bind(1, static_cast<int64_t>(whichAxis));
  statement.bind(2, static_cast<int64_t>(fieldInteger(Value(pointX)).value_or(0)));
  statement.exec();
}

// ---- Hidden times

const std::vector<long long>& PWDatabase::hiddenTimes() {
  // An empty optional means not loaded yet, while an empty vector means loaded with no hidden
  // times, so an empty table is not queried again. The returned reference shows later changes made
  // by setHiddenTimes.
  if (!hiddenTimes_) {
    hiddenTimes_.emplace();
    for (const auto& row : queryValues("SELECT \"timestamp\" FROM hiddentimes"))
      if (auto time = fieldInteger(row.front())) hiddenTimes_->push_back(*time);
  }
  return *hiddenTimes_;
}

void PWDatabase::setHiddenTimes(const std::vector<long long>& times) {
  trace("\n\n***called hiddenTimes setter***\n\n");
  hiddenTimes_ = times;
  const WriteScope write(*this);
  connection().exec("DELETE FROM hiddentimes");
  SQLite::Statement statement(connection(), "INSERT INTO hiddentimes (\"timestamp\") VALUES (?)");
  for (long long time : times) {
    statement.bind(1, static_cast<int64_t>(time));
    statement.exec();
    // A stepped statement must be reset before SQLite accepts new bindings for the next time.
    statement.reset();
  }
  commit();
  // Reads the table back only for the trace below.
  std::vector<std::string> stored;
  for (const auto& row : queryValues("SELECT \"timestamp\" FROM hiddentimes"))
    stored.push_back(row.front() ? orvakit::valueText(*row.front()) : "None");
  trace("just stored hidden times:", stored);
}

// ---- Virtual measurements

int PWDatabase::getNewVport() {
  // One above the highest number in use: 1 for an empty table, 5 after 4. Gaps below the maximum
  // are not filled.
  return static_cast<int>(single(queryValues("SELECT MAX(vport) FROM derived")).value_or(0) + 1);
}

std::vector<Row> PWDatabase::getMeasurementDependencies(int vport) {
  return selectWhere("dependencies", "vport", Value(vport * 1LL));
}

void PWDatabase::deleteVirtualMeasurement(int vport) {
  const WriteScope write(*this);
  // All three tables must be cleared together. Deleting the highest vport from derived lets
  // getNewVport hand that number out again, and rows left in the others would then attach to the
  // new measurement.
  for (const char* table : {"calibrations", "derived", "dependencies"}) {
    SQLite::Statement statement(connection(), std::string("DELETE FROM ") + table + " WHERE vport = ?");
    statement.bind(1, vport);
    statement.exec();
  }
}

// ---- Display times

std::optional<long long> PWDatabase::getDisplaytimeIndex(long long t) {
  // Without this check, a time after the last record would give the record count, which is no
  // valid position.
  if (queryValues("SELECT 1 FROM raw WHERE displaytime >= ? LIMIT 1", {Value(t)}).empty()) return std::nullopt;
  // NULL times are counted because they sort first in getDisplaytimeByIndex. With NULL, 100, 200
  // and 300 stored, t = 150 gives 2, and position 2 there is 200.
  return single(queryValues("SELECT COUNT(*) FROM raw WHERE displaytime < ? OR displaytime IS NULL", {Value(t)}));
}

long long PWDatabase::getDisplaytimeByIndex(long long i) {
  if (getNumRows("raw") == 0) {
    trace("Missing raw data!");
    return 0;
  }
  auto rows = queryValues("SELECT displaytime FROM raw ORDER BY displaytime LIMIT 1 OFFSET ?", {Value(i)});
  // SQLite treats a negative OFFSET as 0 and would return the first record, so i is tested as well
  // as the empty result.
  if (i < 0 || rows.empty()) throw DatabaseError("No raw record at position " + std::to_string(i));
  return fieldInteger(rows.front().front()).value_or(0);
}

long long PWDatabase::getLastDisplayTime() {
  auto last = single(queryValues("SELECT MAX(displaytime) FROM raw"));
  if (!last) throw DatabaseError("Missing raw data!");
  return *last;
}

long long PWDatabase::getNumRows(const std::string& table) {
  // A table name cannot be a bound parameter, so it passes through knownTable and sqlName before
  // it joins the SQL text.
  return single(queryValues("SELECT COUNT(*) FROM " + sqlName(knownTable(table)))).value_or(0);
}

void PWDatabase::timeShift(long long rowStart, long long rowEnd, const std::vector<long long>& timeForRow,
                           long long newStartTime) {
  const auto rows = static_cast<long long>(timeForRow.size());
  // rowEnd is inclusive: with 10 known times the last allowed value is 9. Since rowStart may not
  // exceed rowEnd, this bounds both.
  if (rowStart < 0 || rowEnd >= rows || rowStart > rowEnd)
    throw DatabaseError("Rows " + std::to_string(rowStart) + " to " + std::to_string(rowEnd) + " are not all known");
  // Every row moves by the same amount, which keeps the spacing. For times 100, 200, 300, rows 1
  // to 2 and a new start of 250, delta is 50 and the rows become 250 and 350.
  const long long delta = newStartTime - timeForRow[rowStart];
  // The display times as they stood before any row moved; each new time is looked up here.
  std::set<long long> inUse;
  for (const auto& row : queryValues("SELECT displaytime FROM raw"))
    if (auto time = fieldInteger(row.front())) inUse.insert(*time);

  rawData.reset();  // the display times change under the cache
  // Records are found by their old display time, not by rowid, so timeForRow must match the stored
  // times. A time that matches no record changes nothing and raises no error.
  SQLite::Statement update(connection(), "UPDATE raw SET displaytime = ? WHERE displaytime = ?");
  for (long long row = rowStart; row <= rowEnd; ++row) {
    const long long oldTime = timeForRow[row];
    const long long newTime = oldTime + delta;
    trace("time shifting for:", row, oldTime, newTime, orvakit::orvaToAsciiClean(oldTime),
          orvakit::orvaToAsciiClean(newTime));
    const std::string failure =
        "Unable to perform time shift because\n" + orvakit::orvaToAsciiClean(newTime) + " is already in use!";
    if (inUse.count(newTime)) {
      // Undoes the rows already moved by this call, along with any other uncommitted change on the
      // connection.
      rollback();
      throw DatabaseError(failure);
    }
    try {
      const WriteScope write(*this);
      update.bind(1, static_cast<int64_t>(newTime));
      update.bind(2, static_cast<int64_t>(oldTime));
      update.exec();
      update.reset();
    } catch (const SQLite::Exception& error) {
      trace("integrity error:", "UPDATE raw SET displaytime = " + std::to_string(newTime) +
                                    " WHERE displaytime = " + std::to_string(oldTime), error.what());
      rollback();
      throw DatabaseError(failure);
    }
  }
  // The only commit comes after the last row, so that a collision halfway can still be rolled
  // back.
  commit();
}

// ---- Sample data

void PWDatabase::createTestData() {
  static const std::vector<std::string> colours{
      "automatic", "black", "blue",  "red",        "turquoise",     "purple",     "green",      "maroon", "dark olive green",
      "navy",      "gray",  "lime green", "yellow", "light grey", "light magenta", "aquamarine", "white"};
  const std::array<int, kPortCount> sensorNums{251, 127, 255, 255, 255};
  // One timestamp is shared by the sample rows that carry the current time.
  const long long now = orvakit::getOrvaSec();
  for (int port = 1; port <= kPortCount; ++port) {
    const auto& sensor = sensorlib::getSensor(sensorNums[port - 1]);
    insertPort(Row{{"portNum", Value(port * 1LL)},
                   {"sensorID", Value(sensorNums[port - 1] * 1LL)},
                   {"sensorName", Value(sensor.sensorName())},
                   {"label", Value(sensor.sensorName())},
                   {"depth", Value(2LL * port)}},
               now, false);
  }
  // The first word of the version is LG4, so isRelaybox is false for the sample device.
  insert("device", {{"name", Value(std::string("Test Logger"))}, {"type", Value(std::string("LG4"))},
                    {"version", Value(std::string("LG4 1.21"))}, {"autodownload", Value(0LL)}});
  // valid must be 1 here, or checkTrait reports every trait as unknown.
  insert("trait", {{"hasMaxStream", Value(1LL)}, {"has35VExcitation", Value(0LL)}, {"hasPCBTestButton", Value(0LL)},
                   {"hasGSMRadio", Value(1LL)}, {"valid", Value(1LL)}, {"timestamp", Value(now)}});
  insert("measurement", {{"wake", Value(5LL)}, {"padc", Value(0LL)}, {"timestamp", Value(now)}});
  insert("axis", {{"max", Value(100.0)}, {"min", Value(0.0)}, {"color", Value(std::string("red"))},
                  {"type", Value(static_cast<long long>(sensorlib::TEMPF))}, {"showaxis", Value(1LL)}});
  insert("axis", {{"max", Value(50.0)}, {"min", Value(-50.0)}, {"color", Value(std::string("blue"))},
                  {"type", Value(static_cast<long long>(sensorlib::VOLWATER))}, {"showaxis", Value(1LL)}});
  insert("location", {{"site", Value(std::string("Test Site"))}, {"latitude_degree", Value(46LL)},
                      {"latitude_minute", Value(std::string("43"))}, {"latitude_second", Value(std::string("30"))},
                      {"latitude_hemisphere", Value(std::string("North"))}, {"longitude_degree", Value(117LL)},
                      {"longitude_minute", Value(std::string("10"))}, {"longitude_second", Value(std::string("0"))},
                      {"longitude_hemisphere", Value(std::string("West"))}});
  insert("calibrations", {{"soil", Value(std::string("mineral"))}, {"A", Value(-0.29)}, {"B", Value(0.000424)},
                          {"port", Value(1LL)}, {"type", Value(static_cast<long long>(sensorlib::VOLWATER))},
                          {"timestamp", Value(now)}});
  // Counts on across ports, so series on different ports get different colours until the list of
  // 17 runs out; the 18th starts again at "automatic".
  size_t colour = 0;
  for (int port = 1; port <= kPortCount; ++port) {
    if (sensorNums[port - 1] == kNoSensor) continue;
    const auto& sensor = sensorlib::getSensor(sensorNums[port - 1]);
    for (const auto& type : sensor.getTypes()) {
      // A sensor's type list can have empty slots, which get no plot settings.
      if (!type) continue;
      insert("plotsettings",
             {{"shadow", Value(0LL)},
              {"legendname", Value(sensor.sensorName() + " (" + sensorlib::dataType(*type).description + ")")},
              {"tracecolor", Value(colours[colour++ % colours.size()])},
              {"tracesize", Value(std::string("2"))},
              {"datamarker", Value(std::string("None"))},
              {"port", Value(port * 1LL)},
              {"measurement", Value(static_cast<long long>(*type))}});
    }
  }
  insert("msradio", {{"rmode", Value(std::string("Transmit Only"))}, {"rch", Value(2LL)}, {"rsch", Value(3LL)},
                     {"rver", Value(std::string("test"))}, {"timestamp", Value(0LL)}});
  commit();
}

}  // namespace lg4c
