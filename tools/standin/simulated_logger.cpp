/*
 * Simulates loggers whose history is computed on demand instead of stored. A catalogue, read from
 * a TOML file or built in for demos, gives each logger a start, an interval and its sensors; from
 * these and the current time follow the number of records, their times and the battery level.
 * Record indexes count from 0 at the start time, and the functions here share that numbering, so
 * an index from firstRecordAtOrAfter can go straight into recordsFrom.
 */
#include "simulated_logger.h"

#include "raw_readings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace standin {

// The first record falls on the start itself, hence the + 1: with an interval of 300, a time 600
// seconds after the start gives 3 records, at 0, 300 and 600. The early return also keeps a zero
// interval out of the division.
long recordCount(const SimulatedLogger& logger, orvakit::OrvaSeconds now) {
  if (now < logger.start || logger.interval <= 0) return 0;
  const long count = static_cast<long>((now - logger.start) / logger.interval) + 1;
  return logger.maxRecords ? std::min(count, *logger.maxRecords) : count;
}

// Drains linearly from the level at the start and rounds down: 64 with a drain of 0.5 per day is
// 62 after three days. Times before the start count as no drain.
int batteryAt(const SimulatedLogger& logger, orvakit::OrvaSeconds now) {
  const double days = static_cast<double>(std::max<orvakit::OrvaSeconds>(now - logger.start, 0)) / 86400;
  return std::clamp(static_cast<int>(std::floor(logger.battery - logger.batteryDrainPerDay * days)), 0, 100);
}

// Rounds up to the next record: with an interval of 300, 300 seconds after the start gives index 1
// and 301 gives 2. The result may lie beyond the last existing record, for which recordsFrom
// returns an empty list. Needs a positive interval.
long firstRecordAtOrAfter(const SimulatedLogger& logger, orvakit::OrvaSeconds time) {
  if (time <= logger.start) return 0;
  return static_cast<long>((time - logger.start + logger.interval - 1) / logger.interval);
}

// Recomputes the records from index `first` up to `now`, oldest first. Since a reading depends
// only on sensor, port and index, overlapping requests get identical records as long as the
// logger's start, interval and sensors stay the same.
std::vector<Record> recordsFrom(const SimulatedLogger& logger, long first, orvakit::OrvaSeconds now) {
  std::vector<Record> records;
  const long count = recordCount(logger, now);
  for (long index = std::max(0L, first); index < count; ++index) {
    // The record id is one more than the index, so ids begin at 1.
    Record record{index + 1, logger.start + index * logger.interval, {}};
    for (int port = 1; port <= 5; ++port)
      record.channels[port - 1] = rawReading(logger.sensors[port - 1], port, index);
    records.push_back(record);
  }
  return records;
}

// The pointer refers into the loggers vector and is valid only while that vector is left
// unchanged. If an id occurs twice, the first entry wins.
const SimulatedLogger* Catalogue::find(const std::string& id) const {
  auto found = std::find_if(loggers.begin(), loggers.end(), [&](const auto& logger) { return logger.id == id; });
  return found == loggers.end() ? nullptr : &*found;
}

namespace {

template <class T>
T required(const toml::table& table, const char* key, const std::string& where) {
  auto value = table[key].value<T>();
  if (!value) throw std::runtime_error(where + ": '" + key + "' is missing or of the wrong kind");
  return *value;
}

// An absent key, or one that holds no array, leaves the defaults in `into`. An array must have
// exactly N values of the right kind, since a partial list would leave it unclear which ports were
// meant.
template <class T, size_t N>
void readArray(const toml::table& table, const char* key, std::array<T, N>& into, const std::string& where) {
  const toml::array* array = table[key].as_array();
  if (!array) return;
  if (array->size() != N) throw std::runtime_error(where + ": '" + key + "' needs five values");
  for (size_t i = 0; i < N; ++i) {
    auto value = (*array)[i].value<T>();
    if (!value) throw std::runtime_error(where + ": '" + key + "' holds a value of the wrong kind");
    into[i] = *value;
  }
}

// Only id and password are mandatory; most other keys fall back to the defaults of
// SimulatedLogger. The order matters: the serial falls back to the id, and a relative start is
// computed from the interval, so both must be read first.
SimulatedLogger readLogger(const toml::table& table, const std::string& where, orvakit::OrvaSeconds now) {
  SimulatedLogger logger;
  logger.id = required<std::string>(table, "id", where);
  logger.password = required<std::string>(table, "password", where);
  logger.name = table["name"].value_or(std::string());
  logger.type = table["type"].value_or(logger.type);
  logger.serial = table["serial"].value_or(logger.id);
  logger.firmware = table["firmware"].value_or(logger.firmware);
  logger.trait = table["trait"].value_or(logger.trait);
  logger.reportMode = table["report_mode"].value_or(logger.reportMode);
  logger.interval = table["interval"].value_or(logger.interval);
  logger.start = table["start"].value_or(0LL);
  // A start relative to the simulated clock keeps a demo's history short whatever the date.
  if (auto daysAgo = table["start_days_ago"].value<double>()) {
    // Cuts the age to a whole number of intervals so that a record falls exactly on `now`: 0.01
    // days is 864 seconds, which an interval of 300 reduces to 600. This replaces any absolute
    // start read above.
    logger.start = now - static_cast<orvakit::OrvaSeconds>(*daysAgo * 86400) / logger.interval * logger.interval;
    logger.startRelative = true;
  }
  if (auto limit = table["max_records"].value<long>()) logger.maxRecords = *limit;
  logger.battery = table["battery"].value_or(logger.battery);
  logger.batteryDrainPerDay = table["battery_drain_per_day"].value_or(logger.batteryDrainPerDay);
  logger.latitude = table["latitude"].value_or(logger.latitude);
  logger.longitude = table["longitude"].value_or(logger.longitude);
  logger.site = table["site"].value_or(logger.site);
  logger.fault = table["fault"].value_or(std::string());
  readArray(table, "sensors", logger.sensors, where);
  readArray(table, "depths", logger.depths, where);
  if (logger.interval <= 0) throw std::runtime_error(where + ": 'interval' must be positive");
  return logger;
}

}  // namespace

Catalogue loadCatalogue(const std::filesystem::path& file, orvakit::OrvaSeconds now) {
  toml::table document;
  try {
    document = toml::parse_file(file.string());
  } catch (const toml::parse_error& error) {
    // Rethrown with the file's path, so syntax errors reach the caller as the same exception type
    // as missing or wrong keys.
    throw std::runtime_error(file.string() + ": " + std::string(error.description()));
  }
  Catalogue catalogue;
  // A file without accounts or devices is accepted and leaves that list empty.
  if (const toml::array* accounts = document["account"].as_array()) {
    for (const auto& node : *accounts) {
      const toml::table& table = *node.as_table();
      catalogue.accounts.push_back({required<std::string>(table, "email", file.string()),
                                    required<std::string>(table, "password", file.string())});
    }
  }
  if (const toml::array* devices = document["device"].as_array()) {
    for (const auto& node : *devices) catalogue.loggers.push_back(readLogger(*node.as_table(), file.string(), now));
  }
  return catalogue;
}

Catalogue demoCatalogue(orvakit::OrvaSeconds now) {
  Catalogue catalogue;
  catalogue.accounts.push_back({"grower@example.org", "field-pass-1"});
  SimulatedLogger north;
  north.id = "4C000123";
  north.password = "north-logger";
  north.name = "North Field";
  north.serial = north.id;
  north.start = now - 7 * 86400;  // a week of five-minute records
  north.sensors = {122, 119, 255, 255, 255};
  north.depths = {10, 30, 0, 0, 0};
  // Copied only once north is complete, so the second logger shares its sensors and depths.
  // Whatever must differ is set again below, including the serial, which would otherwise still be
  // north's id.
  SimulatedLogger house = north;
  house.id = "4C000456";
  house.password = "greenhouse-logger";
  house.name = "Greenhouse 2";
  house.serial = house.id;
  house.start = now - 2 * 86400;
  house.battery = 64;
  catalogue.loggers = {north, house};
  return catalogue;
}

}  // namespace standin
