#pragma once
// Saved documents of simulated loggers, the archive and the files made from it, read back.
#include <SQLiteCpp/Database.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/logger_files.h"
#include "orvakit/lgx/lgx_convert.h"
#include "standin/service_document.h"
#include "support/test_support.h"

namespace lg4c::test {

inline void setTimeZone(ScopedEnvironment& environment, const std::string& zone) {
  environment.set("TZ", zone);
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

// A logger with five-minute records from `start` on: KT3 and TPX on ports 1 and 2.
inline standin::SimulatedLogger simulatedLogger(const std::string& id, orvakit::OrvaSeconds start) {
  standin::SimulatedLogger logger;
  logger.id = id;
  logger.name = "Field " + id.substr(6);
  logger.serial = "SN-" + id;
  logger.site = "North slope";
  logger.start = start;
  logger.sensors = {122, 251, 255, 255, 255};
  return logger;
}

// The saved 1.0 document of records [first, last) of the logger; `edit` may change them.
inline std::string savedDocument(const standin::SimulatedLogger& logger, long first, long last,
                                 const std::function<void(std::vector<standin::Record>&)>& edit = {}) {
  const orvakit::OrvaSeconds now = logger.start + last * logger.interval;
  std::vector<standin::Record> records = standin::recordsFrom(logger, first, now);
  records.resize(static_cast<size_t>(last - first));
  if (edit) edit(records);
  return *orvakit::lgx::lgx20tolgx10(standin::downloadDocument(logger, records, now), logger.id);
}

// The record times the archive holds per device id, with how often each occurs.
inline std::map<std::string, std::map<long long, int>> archivedTimes(const std::filesystem::path& archive) {
  std::map<std::string, std::map<long long, int>> times;
  SQLite::Database db(archive);
  SQLite::Statement query(db, "SELECT l.deviceid, r.orvatime FROM record r JOIN logger l ON r.logger = l.id");
  while (query.executeStep()) ++times[query.getColumn(0).getString()][query.getColumn(1).getInt64()];
  return times;
}

// The lines of a CSV file (without line ends), its UTF-8 mark removed.
std::vector<std::string> csvLines(const std::filesystem::path& file);
std::vector<std::string> csvFields(const std::string& line);

// One cell of an .xlsx workbook as a spreadsheet program reads it.
struct XlsxCell {
  char kind = 's';  // n number, d date-time, s text
  std::string value;
  std::string format;
};
struct XlsxSheet {
  std::string frozen;  // the first cell below and right of the frozen panes, e.g. "B6"
  std::map<std::pair<int, int>, XlsxCell> cells;  // (row, column), both from 1
};
std::map<std::string, XlsxSheet> readXlsx(const std::filesystem::path& file);
bool xlsxReaderRuns();

}  // namespace lg4c::test
