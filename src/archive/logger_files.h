#pragma once
// The files a grower uses directly, kept up to date from the archive: per logger, in
// <documents>/LG4C Data/<name> (<device id>)/, a CSV that only grows, one workbook per calendar
// year and a plot of the last week. Exports of any range go to a CSV or a workbook.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/measurement_archive.h"

namespace lg4c {

// <documents>/LG4C Data
std::filesystem::path dataFilesFolder();
// The logger's folder below it, its name made safe for both systems.
std::filesystem::path loggerFolder(const ArchiveLogger& logger);

// What an update wrote.
struct LoggerFilesUpdate {
  std::filesystem::path folder;
  bool csvRewritten = false;
  long long csvAppended = 0;  // records appended to the CSV
  std::vector<int> yearsWritten;
  std::optional<std::filesystem::path> plot;
};

// Brings the logger's files up to date with the archive, as the settings ask. The CSV gets
// the records after its last line (or is written anew when that cannot be trusted); only the
// years marked stale, or whose workbook is missing or shows other columns, are written again.
// Holds the archive's write lock meanwhile, so that two runs never write one file at once.
LoggerFilesUpdate updateLoggerFiles(MeasurementArchive& archive, const std::string& deviceid);

// Writes the records of [from, to] to a CSV (".csv") or a workbook (".xlsx") named `out`.
// Returns the number of records; ArchiveError for another extension or an unknown logger.
long long exportRange(MeasurementArchive& archive, const std::string& deviceid, orvakit::OrvaSeconds from,
                      orvakit::OrvaSeconds to, const std::filesystem::path& out);

// Text forms of the files, for whoever shows the same times.
// "2024-05-01T12:05:00+02:00": the record's local time with its offset from UTC.
std::string isoLocalTime(long long utc);
// The zones in force from `from` to `to`, e.g. "CET/CEST", or "UTC+02:00" where the system
// names none.
std::string zoneLabel(long long fromUtc, long long toUtc);

}  // namespace lg4c
