/*
 * Stores logger records and the values cooked from them in one SQLite file, and remembers which
 * data files have fallen behind it. Opening brings the schema up to date; a writer then calls
 * begin(), add() for its batches and commit(), which returns how much was new. add() ignores rows
 * already present and marks the workbook years and the CSV touched by new rows as stale.
 * staleYears() and fileState() report that, series() and forEachRecord() supply the rows, and
 * saveFileState() records the outcome. Rows are keyed by wall-clock time, with UTC kept beside
 * each record.
 */
#include "archive/measurement_archive.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>

#include "orvakit/platform/clock.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/timefmt.h"
#include "sensorlib/registry.h"

namespace lg4c {
namespace fs = std::filesystem;
using orvakit::OrvaSeconds;

namespace {

constexpr int kBusyTimeoutMs = 30000;  // another run may hold the archive while it writes a year's files

// Step n brings the schema from version n to n + 1. Steps are only ever appended.
const char* const kUpgradeSteps[] = {
    R"(
CREATE TABLE logger (
  id INTEGER PRIMARY KEY, deviceid TEXT NOT NULL UNIQUE, name TEXT NOT NULL, serial TEXT NOT NULL,
  site TEXT NOT NULL);
CREATE TABLE record (
  logger INTEGER NOT NULL REFERENCES logger(id), orvatime INTEGER NOT NULL, utc INTEGER NOT NULL,
  ch1 INTEGER, ch2 INTEGER, ch3 INTEGER, ch4 INTEGER, ch5 INTEGER,
  PRIMARY KEY (logger, orvatime)) WITHOUT ROWID;
CREATE TABLE series (
  id INTEGER PRIMARY KEY, logger INTEGER NOT NULL REFERENCES logger(id), port INTEGER NOT NULL,
  sensor INTEGER NOT NULL, type INTEGER NOT NULL, format TEXT NOT NULL,
  UNIQUE (logger, port, sensor, type));
CREATE TABLE measurement (
  series INTEGER NOT NULL REFERENCES series(id), orvatime INTEGER NOT NULL, value REAL,
  valid INTEGER NOT NULL, PRIMARY KEY (series, orvatime)) WITHOUT ROWID;
CREATE TABLE setting (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE file_state (
  logger INTEGER NOT NULL REFERENCES logger(id), kind TEXT NOT NULL, year INTEGER NOT NULL,
  stale INTEGER NOT NULL, columns TEXT NOT NULL, lastfield TEXT NOT NULL, lasttime INTEGER NOT NULL,
  PRIMARY KEY (logger, kind, year));
)",
};
constexpr int kStepCount = static_cast<int>(sizeof kUpgradeSteps / sizeof *kUpgradeSteps);
// A step appended without raising kSchemaVersion, or the reverse, stops the build here; upgrade()
// relies on the two being equal.
static_assert(kStepCount == MeasurementArchive::kSchemaVersion);

// The year is taken from the wall-clock time without going through UTC, so a record of 31 December
// 23:30 belongs to the year that is ending, whatever the zone.
int yearOf(OrvaSeconds time) { return orvakit::orvaFields(time).year; }

// settings() compares with kOn alone, so any other stored text reads as off.
const char* kOn = "1";
const char* kOff = "0";

// A type missing from the list gets the list's size as its place and so sorts behind the listed
// ones.
int axisOrder(sensorlib::TypeId type) {
  const auto& order = sensorlib::axis_type_order_ids();
  return static_cast<int>(std::find(order.begin(), order.end(), type) - order.begin());
}

}  // namespace

// Needs sensorName, which is not stored in the archive: series() fills it in from the sensor
// number.
std::string ArchiveSeries::heading() const {
  return "Port " + std::to_string(port) + " " + sensorName + " [" + sensorlib::dataType(type).unicodeShortName + "]";
}

sensorlib::Preferences defaultUnits() {
  sensorlib::Preferences units;
  for (const sensorlib::PreferenceType& preference : sensorlib::preferenceTypes())
    units[preference.name] = sensorlib::optNames().at(preference.defaultType);
  return units;
}

// Starts from the defaults and replaces only the preferences listed below; the others keep their
// default unit in both cases.
sensorlib::Preferences unitsOf(UnitSystem system) {
  sensorlib::Preferences units = defaultUnits();
  if (system == UnitSystem::metric) return units;
  using namespace sensorlib;
  // The names must match those in preferenceTypes() exactly: a name spelt differently would add an
  // entry of its own and leave the default unit in force.
  for (const auto& [preference, type] : {std::pair{"Temperature", TEMPF}, {"Water Content", IPF}, {"Drainage", INCHDRAINAGE},
                                         {"Precipitation", INCHRAIN}, {"Volume", GRAIN}, {"Wind Speed", WINDSPEEDMPH},
                                         {"Wind Gusts", WINDGUSTSMPH}})
    units[preference] = optNames().at(type);
  return units;
}

// Looks up the zone's standard offset on every call; a loop over many records should fetch it once
// and use the other overload, as add() does.
long long wallClockToUtc(OrvaSeconds wallClock) {
  return wallClockToUtc(wallClock, orvakit::platform::standardUtcOffsetSeconds());
}

// Finds the instant at which this computer's zone shows the given wall-clock time, starting from
// standard time. With an offset of 3600 and summer time in force, 12:00 is first guessed as 11:00
// UTC; that shows as 13:00, so the guess moves back an hour to 10:00 UTC, which shows 12:00 and
// ends the loop. In the repeated autumn hour the first guess already matches, so the later,
// standard-time instant is the one returned.
long long wallClockToUtc(OrvaSeconds wallClock, long standardOffset) {
  const long long wall = orvakit::getUnixSec(wallClock);
  long long guess = wall - standardOffset;
  // Two corrections settle any daylight-saving shift; in a skipped spring hour the second
  // one lands on the instant an hour later, as a clock moved forward shows it.
  for (int i = 0; i < 2; ++i) {
    // The local fields are read back as if they were UTC, which puts them on the same scale as
    // wall; their difference is then exactly the correction needed.
    const long long shown = orvakit::fieldsAsUtcSeconds(orvakit::platform::localTime(static_cast<std::time_t>(guess)));
    if (shown == wall) break;
    guess += wall - shown;
  }
  return guess;
}

fs::path MeasurementArchive::defaultFile() { return orvakit::applicationFolder() / "measurements.db"; }

// SQLite failures while opening, setting up or upgrading all surface as ArchiveError with the
// file's path in the message.
MeasurementArchive::MeasurementArchive(const fs::path& file) : file_(file) {
  try {
    // One thread at a time uses an archive object (each opens its own): SQLite's own lock per
    // call would only cost time. The file's locks keep connections and programs apart.
    db_ = std::make_unique<SQLite::Database>(file_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                                             kBusyTimeoutMs);
    // In WAL mode other connections can go on reading while one writes; writers still take turns,
    // each waiting up to kBusyTimeoutMs.
    db_->exec("PRAGMA journal_mode = WAL");
    // SQLite keeps this setting per connection and ignores a change inside a transaction, so it is
    // made at every opening and before upgrade() starts its own.
    db_->exec("PRAGMA foreign_keys = ON");
    upgrade();
  } catch (const SQLite::Exception& error) {
    throw ArchiveError("The measurement archive " + file_.string() + " cannot be opened: " + error.what());
  }
}

MeasurementArchive::~MeasurementArchive() = default;

// A new file reports user_version 0 and therefore runs every step from the first. All steps share
// one transaction: if one fails, the file keeps the version and tables it had.
void MeasurementArchive::upgrade() {
  const int version = db_->execAndGet("PRAGMA user_version").getInt();
  // An archive with a higher version is refused before anything in it is changed, since its tables
  // may differ from what the statements here expect.
  if (version > kSchemaVersion)
    throw ArchiveError("The measurement archive " + file_.string() + " was made by a newer version of the program");
  if (version == kSchemaVersion) return;
  // IMMEDIATE takes the write lock at once, so two programs starting together cannot both run the
  // same step: the second waits, then finds the version already raised and its loop does nothing.
  SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  // Read again under the write lock: another process may have upgraded it meanwhile.
  for (int step = db_->execAndGet("PRAGMA user_version").getInt(); step < kStepCount; ++step) {
    orvakit::log0({"Upgrading the measurement archive to version", std::to_string(step + 1)});
    db_->exec(kUpgradeSteps[step]);
    db_->exec("PRAGMA user_version = " + std::to_string(step + 1));
  }
  transaction.commit();
}

// Stored rows override the defaults one by one, so an empty table, or one lacking a newer setting,
// still gives a complete result.
DataFileSettings MeasurementArchive::settings() {
  DataFileSettings settings;
  settings.units = defaultUnits();
  SQLite::Statement query(*db_, "SELECT key, value FROM setting");
  while (query.executeStep()) {
    const std::string key = query.getColumn(0).getString();
    const std::string value = query.getColumn(1).getString();
    // The prefix "unit." is five characters long, so "unit.Temperature" sets the preference
    // "Temperature". Units that defaultUnits() does not know, and other unknown keys, are passed
    // over.
    if (key == "file.csv") settings.csv = value == kOn;
    else if (key == "file.workbook") settings.workbook = value == kOn;
    else if (key == "file.plot") settings.plot = value == kOn;
    else if (key.rfind("unit.", 0) == 0 && settings.units.count(key.substr(5))) settings.units[key.substr(5)] = value;
  }
  return settings;
}

// Opens a transaction of its own, and SQLite does not nest them: call it outside begin() and
// commit(). The settings are replaced together or not at all.
void MeasurementArchive::saveSettings(const DataFileSettings& settings) {
  SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement put(*db_, "INSERT INTO setting (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  auto store = [&](const std::string& key, const std::string& value) {
    put.bind(1, key);
    put.bind(2, value);
    put.exec();
    // A statement that has run must be reset before it can be bound again for the next key.
    put.reset();
  };
  store("file.csv", settings.csv ? kOn : kOff);
  store("file.workbook", settings.workbook ? kOn : kOff);
  store("file.plot", settings.plot ? kOn : kOff);
  for (const auto& [name, option] : settings.units) store("unit." + name, orvakit::valueText(option));
  transaction.commit();
}

// Takes the file's write lock now rather than at the first insert, so waiting for another writer
// happens here and not halfway through a batch. The lock is held until commit(); an archive object
// destroyed before that leaves nothing of its additions in the file.
void MeasurementArchive::begin() {
  if (transaction_) throw std::logic_error("the archive's transaction is already open");
  transaction_ = std::make_unique<SQLite::Transaction>(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  pending_ = {};
}

// Returns the counts of all batches added since begin() and sets them back to zero. If SQLite
// fails to commit, the exception leaves transaction_ and pending_ as they were.
ArchiveAddition MeasurementArchive::commit() {
  if (!transaction_) throw std::logic_error("no archive transaction to commit");
  transaction_->commit();
  transaction_.reset();
  return std::exchange(pending_, {});
}

std::optional<long long> MeasurementArchive::findLogger(const std::string& deviceid) {
  SQLite::Statement query(*db_, "SELECT id FROM logger WHERE deviceid = ?");
  query.bind(1, deviceid);
  if (!query.executeStep()) return std::nullopt;
  return query.getColumn(0).getInt64();
}

// Makes the logger's row or refreshes it: the name, serial and site of the latest batch win, while
// the id, to which records and series refer, stays the same.
long long MeasurementArchive::loggerKey(const ArchiveLogger& logger) {
  SQLite::Statement upsert(*db_,
                           "INSERT INTO logger (deviceid, name, serial, site) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (deviceid) DO UPDATE SET name = excluded.name, serial = excluded.serial, "
                           "site = excluded.site");
  upsert.bind(1, logger.deviceid);
  upsert.bind(2, logger.name);
  upsert.bind(3, logger.serial);
  upsert.bind(4, logger.site);
  upsert.exec();
  // The id is queried because SQLite's last insert id does not tell it when the upsert took the
  // update branch. The row exists by now, so the result is never empty.
  return *findLogger(logger.deviceid);
}

// Logger, port, sensor and type together identify a series. Another sensor on the same port, or
// the same reading in another unit, therefore gets a series of its own, and the earlier one keeps
// its values. Only the format follows the latest batch.
long long MeasurementArchive::seriesKey(long long logger, const BatchOutput& output) {
  SQLite::Statement insert(*db_,
                           "INSERT INTO series (logger, port, sensor, type, format) VALUES (?, ?, ?, ?, ?) "
                           "ON CONFLICT (logger, port, sensor, type) DO UPDATE SET format = excluded.format");
  insert.bind(1, static_cast<int64_t>(logger));
  insert.bind(2, output.port);
  insert.bind(3, output.sensor);
  insert.bind(4, output.type);
  insert.bind(5, output.format);
  insert.exec();
  SQLite::Statement query(*db_, "SELECT id FROM series WHERE logger = ? AND port = ? AND sensor = ? AND type = ?");
  query.bind(1, static_cast<int64_t>(logger));
  query.bind(2, output.port);
  query.bind(3, output.sensor);
  query.bind(4, output.type);
  query.executeStep();
  return query.getColumn(0).getInt64();
}

// The batch's arrays run in parallel: channels and each output's values and valid need an entry
// for every entry of times. Adding a document again, or one that overlaps an earlier one, is
// harmless to the rows stored first: they stay as they are and are not counted.
void MeasurementArchive::add(const ArchiveBatch& batch) {
  if (!transaction_) throw std::logic_error("records are added to the archive inside begin() and commit()");
  if (batch.logger.deviceid.empty()) throw ArchiveError("a document without a device id cannot be archived");
  const long long logger = loggerKey(batch.logger);
  std::set<int> years;
  OrvaSeconds earliest = std::numeric_limits<OrvaSeconds>::max();
  // Called only for rows that really went in, so that known data makes no file stale. If a batch
  // holds 31 December 2023 23:55, already stored, and 1 January 2024 00:00, new, only 2024 is
  // marked.
  auto added = [&](OrvaSeconds time) {
    years.insert(yearOf(time));
    earliest = std::min(earliest, time);
  };

  SQLite::Statement record(*db_,
                           "INSERT INTO record (logger, orvatime, utc, ch1, ch2, ch3, ch4, ch5) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
  // Resetting a statement keeps its bindings, so the logger is bound once for all rows.
  record.bind(1, static_cast<int64_t>(logger));
  const long standardOffset = orvakit::platform::standardUtcOffsetSeconds();  // read once: it looks at the zone's file
  for (size_t i = 0; i < batch.times.size(); ++i) {
    record.bind(2, static_cast<int64_t>(batch.times[i]));
    record.bind(3, static_cast<int64_t>(wallClockToUtc(batch.times[i], standardOffset)));
    for (int c = 0; c < 5; ++c) record.bind(4 + c, static_cast<int64_t>(batch.channels[i][c]));
    // exec() returns the number of rows changed, which is 0 when the conflict clause skipped a
    // record already stored.
    if (record.exec() > 0) {
      ++pending_.records;
      added(batch.times[i]);
    }
    record.reset();
  }

  SQLite::Statement value(*db_,
                          "INSERT INTO measurement (series, orvatime, value, valid) VALUES (?, ?, ?, ?) "
                          "ON CONFLICT DO NOTHING");
  // Values are tested apart from records: a series that is new to the archive, such as another
  // unit, adds values at times whose records are long known, and its years become stale too.
  for (const BatchOutput& output : batch.outputs) {
    value.bind(1, static_cast<int64_t>(seriesKey(logger, output)));
    for (size_t i = 0; i < batch.times.size(); ++i) {
      value.bind(2, static_cast<int64_t>(batch.times[i]));
      // A value that is infinite or not a number is stored as NULL. Its row still occupies the
      // time, so a later batch cannot fill it in; forEachRecord() shows it as no value.
      if (std::isfinite(output.values[i])) value.bind(3, output.values[i]);
      else value.bind(3);
      value.bind(4, output.valid[i] ? 1 : 0);
      if (value.exec() > 0) {
        ++pending_.values;
        added(batch.times[i]);
      }
      value.reset();
    }
  }

  // With no new row the files still match the archive, even if the logger's name or a series'
  // format has just been updated.
  if (years.empty()) return;
  // A year without a state gets one with empty columns and -1 as its last time; a known year keeps
  // its other fields and only turns stale.
  SQLite::Statement staleYear(*db_,
                              "INSERT INTO file_state (logger, kind, year, stale, columns, lastfield, lasttime) "
                              "VALUES (?, 'xlsx', ?, 1, '', '', -1) ON CONFLICT DO UPDATE SET stale = 1");
  staleYear.bind(1, static_cast<int64_t>(logger));
  for (int year : years) {
    staleYear.bind(2, year);
    staleYear.exec();
    staleYear.reset();
  }
  // The CSV only grows at its end: anything added before its last line means writing it anew.
  SQLite::Statement staleCsv(*db_, "UPDATE file_state SET stale = 1 WHERE logger = ? AND kind = 'csv' AND lasttime >= ?");
  // The comparison includes the last line's own time, because a value added at that time is
  // missing from the line already written. With a last time of 1000, new data at 1000 makes the
  // CSV stale, while data from 1001 on can simply be appended. Without a CSV state there is
  // nothing to mark.
  staleCsv.bind(1, static_cast<int64_t>(logger));
  staleCsv.bind(2, static_cast<int64_t>(earliest));
  staleCsv.exec();
}

std::vector<ArchiveLogger> MeasurementArchive::loggers() {
  std::vector<ArchiveLogger> result;
  SQLite::Statement query(*db_, "SELECT deviceid, name, serial, site FROM logger ORDER BY deviceid");
  while (query.executeStep())
    result.push_back({query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString(),
                      query.getColumn(3).getString()});
  return result;
}

std::optional<ArchiveLogger> MeasurementArchive::logger(const std::string& deviceid) {
  for (ArchiveLogger& logger : loggers())
    if (logger.deviceid == deviceid) return logger;
  return std::nullopt;
}

// One sensor output may be archived in several units; this gives the series that the given units
// select, with the sensor names filled in. An unknown device id gives an empty list.
std::vector<ArchiveSeries> MeasurementArchive::series(const std::string& deviceid, const sensorlib::Preferences& units) {
  std::vector<ArchiveSeries> result;
  SQLite::Statement query(*db_,
                          "SELECT s.id, s.port, s.sensor, s.type, s.format FROM series s JOIN logger l ON s.logger = l.id "
                          "WHERE l.deviceid = ?");
  query.bind(1, deviceid);
  while (query.executeStep()) {
    ArchiveSeries series{query.getColumn(0).getInt64(), query.getColumn(1).getInt(), query.getColumn(2).getInt(),
                         query.getColumn(3).getInt(), query.getColumn(4).getString(), ""};
    // A series is kept when the units, asked about its type, choose that very type: of a Celsius
    // and a Fahrenheit series, units set to TEMPF keep only the latter. The type number comes from
    // the file, so it is checked before it is looked up.
    if (!sensorlib::isTypeId(series.type) || sensorlib::getSelectedType(series.type, units) != series.type) continue;
    series.sensorName = sensorlib::getSensor(series.sensor).sensorName();
    result.push_back(std::move(series));
  }
  // Sorted here and not in the query because the axis order is known only to sensorlib.
  std::sort(result.begin(), result.end(), [](const ArchiveSeries& a, const ArchiveSeries& b) {
    return std::tuple(a.port, axisOrder(a.type), a.sensor) < std::tuple(b.port, axisOrder(b.type), b.sensor);
  });
  return result;
}

// Both ends of the range count. For an unknown device id the inner query gives NULL, which matches
// no record, so the result is 0.
long long MeasurementArchive::recordCount(const std::string& deviceid, OrvaSeconds from, OrvaSeconds to) {
  SQLite::Statement query(*db_,
                          "SELECT count(*) FROM record WHERE logger = (SELECT id FROM logger WHERE deviceid = ?) "
                          "AND orvatime BETWEEN ? AND ?");
  query.bind(1, deviceid);
  query.bind(2, static_cast<int64_t>(from));
  query.bind(3, static_cast<int64_t>(to));
  query.executeStep();
  return query.getColumn(0).getInt64();
}

std::optional<std::pair<OrvaSeconds, OrvaSeconds>> MeasurementArchive::timeRange(const std::string& deviceid) {
  SQLite::Statement query(*db_,
                          "SELECT min(orvatime), max(orvatime) FROM record "
                          "WHERE logger = (SELECT id FROM logger WHERE deviceid = ?)");
  query.bind(1, deviceid);
  query.executeStep();
  // min() and max() return one row even when no record matches; NULL in it means that the logger
  // is unknown or has no records.
  if (query.getColumn(0).isNull()) return std::nullopt;
  return std::pair(query.getColumn(0).getInt64(), query.getColumn(1).getInt64());
}

// Visits the records in time order, with one value slot per entry of series and in the same order.
// Rows are read as they are needed, so a long range does not fill the memory. An unknown logger
// means no visits.
void MeasurementArchive::forEachRecord(const std::string& deviceid, const std::vector<ArchiveSeries>& series,
                                       OrvaSeconds from, OrvaSeconds to,
                                       const std::function<void(const ArchivedRecord&)>& visit) {
  const auto logger = findLogger(deviceid);
  if (!logger) return;
  SQLite::Statement records(*db_,
                            "SELECT orvatime, utc FROM record WHERE logger = ? AND orvatime BETWEEN ? AND ? "
                            "ORDER BY orvatime");
  records.bind(1, static_cast<int64_t>(*logger));
  records.bind(2, static_cast<int64_t>(from));
  records.bind(3, static_cast<int64_t>(to));
  // One cursor per series over the same range, merged with the records by time.
  std::vector<std::unique_ptr<SQLite::Statement>> cursors;
  std::vector<bool> more;
  for (const ArchiveSeries& one : series) {
    auto cursor = std::make_unique<SQLite::Statement>(
        *db_, "SELECT orvatime, value, valid FROM measurement WHERE series = ? AND orvatime BETWEEN ? AND ? ORDER BY orvatime");
    cursor->bind(1, static_cast<int64_t>(one.id));
    cursor->bind(2, static_cast<int64_t>(from));
    cursor->bind(3, static_cast<int64_t>(to));
    // Each cursor stands on its first row from here on; more tells whether there is a row to read,
    // as columns may be read only then.
    more.push_back(cursor->executeStep());
    cursors.push_back(std::move(cursor));
  }
  // One object serves all visits and is overwritten for the next record, so a visitor must copy
  // what it wants to keep.
  ArchivedRecord record;
  record.values.resize(series.size());
  while (records.executeStep()) {
    record.time = records.getColumn(0).getInt64();
    record.utc = records.getColumn(1).getInt64();
    // Both sides are sorted by time, so each cursor only moves forward. With records at 100, 200
    // and 300 and values at 100 and 300, the cursor already stands on 300 when 200 is visited:
    // that slot stays empty, and the value is used at the next record.
    for (size_t s = 0; s < cursors.size(); ++s) {
      SQLite::Statement& cursor = *cursors[s];
      while (more[s] && cursor.getColumn(0).getInt64() < record.time) more[s] = cursor.executeStep();
      // Clears what the previous record left; a value is set again only if its row has the same
      // time, is marked valid and is not NULL.
      record.values[s].reset();
      if (more[s] && cursor.getColumn(0).getInt64() == record.time && cursor.getColumn(2).getInt() != 0 &&
          !cursor.getColumn(1).isNull())
        record.values[s] = cursor.getColumn(1).getDouble();
    }
    visit(record);
  }
}

FileState MeasurementArchive::fileState(const std::string& deviceid, const std::string& kind, int year) {
  SQLite::Statement query(*db_,
                          "SELECT stale, columns, lastfield, lasttime FROM file_state "
                          "WHERE logger = (SELECT id FROM logger WHERE deviceid = ?) AND kind = ? AND year = ?");
  query.bind(1, deviceid);
  query.bind(2, kind);
  query.bind(3, year);
  // A file never recorded gives a default FileState, the same as for an unknown logger.
  if (!query.executeStep()) return {};
  return {query.getColumn(0).getInt() != 0, query.getColumn(1).getString(), query.getColumn(2).getString(),
          query.getColumn(3).getInt64()};
}

// Replaces the whole state, so saving one with stale false is what clears the mark set by add().
// Unlike the queries, it fails for an unknown logger, since the row needs the logger's id.
void MeasurementArchive::saveFileState(const std::string& deviceid, const std::string& kind, int year,
                                       const FileState& state) {
  const auto logger = findLogger(deviceid);
  if (!logger) throw ArchiveError("no logger " + deviceid + " in the archive");
  SQLite::Statement put(*db_,
                        "INSERT INTO file_state (logger, kind, year, stale, columns, lastfield, lasttime) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO UPDATE SET stale = excluded.stale, "
                        "columns = excluded.columns, lastfield = excluded.lastfield, lasttime = excluded.lasttime");
  put.bind(1, static_cast<int64_t>(*logger));
  put.bind(2, kind);
  put.bind(3, year);
  put.bind(4, state.stale ? 1 : 0);
  put.bind(5, state.columns);
  put.bind(6, state.lastField);
  put.bind(7, static_cast<int64_t>(state.lastTime));
  put.exec();
}

// Covers workbooks only; the CSV's mark is read through fileState(). The years come out in
// ascending order.
std::set<int> MeasurementArchive::staleYears(const std::string& deviceid) {
  std::set<int> years;
  SQLite::Statement query(*db_,
                          "SELECT year FROM file_state WHERE logger = (SELECT id FROM logger WHERE deviceid = ?) "
                          "AND kind = 'xlsx' AND stale = 1");
  query.bind(1, deviceid);
  while (query.executeStep()) years.insert(query.getColumn(0).getInt());
  return years;
}

}  // namespace lg4c
