#pragma once
// The measurement archive: one SQLite file in the application folder that keeps every processed
// record of every logger (its raw channels and each cooked output with its type and validity),
// the settings of the files made from it, and how far those files are up to date.
//
// Records are keyed by (logger, record time): adding the same or an overlapping document again
// adds nothing twice. Everything one run adds goes into one transaction.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orvakit/platform/error.h"
#include "orvakit/util/orvasec.h"
#include "sensorlib/types.h"

namespace lg4c {

class ArchiveError : public orvakit::TracedError {
 public:
  using TracedError::TracedError;
};

struct ArchiveLogger {
  std::string deviceid;
  std::string name;
  std::string serial;
  std::string site;
};

// One cooked output of one port, as a processing run delivers it: a value and a validity flag
// per record of its batch.
struct BatchOutput {
  int port = 0;
  int sensor = 0;
  sensorlib::TypeId type = 0;
  std::string format;  // the sensor's printf format for the type ("%.2f", "%d")
  std::vector<double> values;
  std::vector<char> valid;
};

// What one processed document brings: the logger, its records and their cooked outputs.
struct ArchiveBatch {
  ArchiveLogger logger;
  std::vector<orvakit::OrvaSeconds> times;           // record times, the logger's wall clock
  std::vector<std::array<long long, 5>> channels;  // raw channels 1 to 5 of each record
  std::vector<BatchOutput> outputs;
};

// A measurement kept for a logger: one port's output of one type from one sensor.
struct ArchiveSeries {
  long long id = 0;
  int port = 0;
  int sensor = 0;
  sensorlib::TypeId type = 0;
  std::string format;
  std::string sensorName;
  // "Port <port> <sensor> [<short name of the type>]"
  std::string heading() const;
};

// What the files made from the archive are told to show.
struct DataFileSettings {
  bool csv = true;
  bool workbook = true;
  bool plot = true;
  sensorlib::Preferences units;  // a preference's name to its option name
  bool operator==(const DataFileSettings&) const = default;
};
// Every preference at its default option (the measurement types' own default map).
sensorlib::Preferences defaultUnits();
// The two shortcuts of the units: metric (the defaults) and US customary (°F, inches, inches
// per foot, US gallons, miles per hour; the rest as in metric).
enum class UnitSystem { metric, usCustomary };
sensorlib::Preferences unitsOf(UnitSystem system);

// One record read back: its times and, per requested series, the value (absent when the
// record has none or it is not valid).
struct ArchivedRecord {
  orvakit::OrvaSeconds time = 0;
  long long utc = 0;  // true Unix seconds of the record
  std::vector<std::optional<double>> values;
};

// How far a file made from the archive is up to date. `stale` is set in the transaction that
// adds records the file lacks; the file's writer clears it once the file is in place.
struct FileState {
  bool stale = true;
  std::string columns;    // the headings the file was written with
  std::string lastField;  // the CSV's last time field (the file's own record of where it ends)
  orvakit::OrvaSeconds lastTime = -1;
};

// What a transaction added.
struct ArchiveAddition {
  long long records = 0;  // new records
  long long values = 0;   // new values (of new records, or of a series new to old records)
};

// The true Unix seconds of a wall-clock reading of this computer's zone (the earlier one of
// a repeated autumn hour).
long long wallClockToUtc(orvakit::OrvaSeconds wallClock);
// The same with the zone's standard offset from UTC (platform::standardUtcOffsetSeconds) given,
// for many conversions in a row.
long long wallClockToUtc(orvakit::OrvaSeconds wallClock, long standardOffset);

class MeasurementArchive {
 public:
  static constexpr int kSchemaVersion = 1;

  // <application folder>/measurements.db
  static std::filesystem::path defaultFile();

  // Opens or creates the archive and brings its schema up to date; ArchiveError when the file
  // is not an archive or was made by a newer program.
  explicit MeasurementArchive(const std::filesystem::path& file);
  ~MeasurementArchive();

  DataFileSettings settings();
  void saveSettings(const DataFileSettings& settings);

  // Everything added between begin() and commit() is one transaction; a run that ends
  // without commit() leaves the archive as it was.
  void begin();
  void add(const ArchiveBatch& batch);
  ArchiveAddition commit();

  std::vector<ArchiveLogger> loggers();
  std::optional<ArchiveLogger> logger(const std::string& deviceid);
  // The series shown under the units: those whose type the units select, by port, then in the
  // types' axis order.
  std::vector<ArchiveSeries> series(const std::string& deviceid, const sensorlib::Preferences& units);
  long long recordCount(const std::string& deviceid, orvakit::OrvaSeconds from, orvakit::OrvaSeconds to);
  std::optional<std::pair<orvakit::OrvaSeconds, orvakit::OrvaSeconds>> timeRange(const std::string& deviceid);
  // The records of [from, to] in time order, each with the values of `series` in that order.
  void forEachRecord(const std::string& deviceid, const std::vector<ArchiveSeries>& series, orvakit::OrvaSeconds from,
                     orvakit::OrvaSeconds to, const std::function<void(const ArchivedRecord&)>& visit);

  // The state of a logger's file (kind "csv" with year 0, or "xlsx" with its year).
  FileState fileState(const std::string& deviceid, const std::string& kind, int year);
  void saveFileState(const std::string& deviceid, const std::string& kind, int year, const FileState& state);
  // Years of the logger's xlsx files marked stale.
  std::set<int> staleYears(const std::string& deviceid);

  const std::filesystem::path& file() const { return file_; }

 private:
  void upgrade();
  long long loggerKey(const ArchiveLogger& logger);
  long long seriesKey(long long logger, const BatchOutput& output);
  std::optional<long long> findLogger(const std::string& deviceid);

  std::filesystem::path file_;
  std::unique_ptr<SQLite::Database> db_;
  std::unique_ptr<SQLite::Transaction> transaction_;
  ArchiveAddition pending_;
};

}  // namespace lg4c
