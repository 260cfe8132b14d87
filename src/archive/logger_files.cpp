/*
 * Writes a logger's archived measurements out as files: a CSV, a workbook for each calendar year
 * with records, a quick plot, and exports of a chosen range. updateLoggerFiles takes the archive's
 * write lock, picks the columns and passes them to the CSV and workbook steps. Each step compares
 * the saved FileState with what is on disk and then appends, rewrites or leaves the file alone. A
 * state is saved only after its file has been written, so an interrupted run is noticed by the
 * next one and mended by rewriting.
 */
#include "archive/logger_files.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "archive/quick_plot.h"
#include "orvakit/lgx/lgx_save.h"
#include "orvakit/platform/clock.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/log.h"
#include "orvakit/util/replace_file.h"
#include "orvakit/util/timefmt.h"
#include "sensorlib/registry.h"

namespace lg4c {
namespace fs = std::filesystem;
using orvakit::OrvaSeconds;

namespace {

constexpr const char* kUtf8Mark = "\xEF\xBB\xBF";  // lets spreadsheets read the headings' ° and ³ as UTF-8
// The SQL in MeasurementArchive::add spells out "csv" and "xlsx" too when it marks files stale. A
// kind changed here alone would no longer be marked.
constexpr const char* kCsvKind = "csv";
constexpr const char* kWorkbookKind = "xlsx";
constexpr int kPlotDays = 7;
constexpr lxw_row_t kHeaderRows = 5;           // name, device id, serial, site, headings
constexpr lxw_row_t kSheetRows = 1048576;      // rows of an .xlsx sheet
constexpr double kExcelDaysTo1970 = 25569.0;   // the serial date of 1970-01-01

// A name for a file or folder on both systems: no reserved character, no trailing dot or blank.
std::string safeName(const std::string& name) {
  std::string safe = orvakit::lgx::safeFileName(name);
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  return safe.empty() ? "_" : safe;
}

OrvaSeconds yearStart(int year) { return orvakit::getOrvaSec(orvakit::DateTime{year, 1, 1, 0, 0, 0}); }
// The last second of the year. Ranges include both ends, so the subtraction keeps midnight of New
// Year out of the old year's workbook.
OrvaSeconds yearEnd(int year) { return yearStart(year + 1) - 1; }

// Reads the local clock fields as if they were UTC, which gives a count that follows local time:
// two hours ahead of UTC, the result is utc + 7200.
long long localWallSeconds(long long utc) {
  return orvakit::fieldsAsUtcSeconds(orvakit::platform::localTime(static_cast<std::time_t>(utc)));
}

std::string zoneName(long long utc) {
  const std::tm local = orvakit::platform::localTime(static_cast<std::time_t>(utc));
  char name[64] = {};
  if (std::strftime(name, sizeof name, "%Z", &local) > 0 && name[0] != '\0') return name;
  // No name from the system: build one from the offset. An offset of -12600 seconds gives
  // "UTC-03:30", the sign being taken separately so that the division works on 12600.
  const long long offset = localWallSeconds(utc) - utc;
  char text[32];
  std::snprintf(text, sizeof text, "UTC%c%02lld:%02lld", offset < 0 ? '-' : '+', std::llabs(offset) / 3600,
                std::llabs(offset) % 3600 / 60);
  return text;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" pipe becomes "5"" pipe".
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csvHeader(const std::vector<ArchiveSeries>& series) {
  std::string line = "time";
  for (const ArchiveSeries& one : series) line += "," + csvField(one.heading());
  return line;
}

// `record.values` must run parallel to `series`. A missing value still gets its comma, so that
// later columns stay in place: with only the second of two series measured, the line reads like
// "<time>,,21.5".
void appendCsvLine(std::string& out, const ArchivedRecord& record, const std::vector<ArchiveSeries>& series) {
  out += isoLocalTime(record.utc);
  for (size_t s = 0; s < series.size(); ++s) {
    out += ',';
    if (record.values[s]) out += sensorlib::formatCooked(series[s].format, *record.values[s]);
  }
  out += orvakit::platform::textLineEnd();
}

// The end of a CSV: the first field of its last line, and whether that line is whole.
struct CsvTail {
  bool whole = false;
  std::string lastField;
};

// Looks at no more than the last 4096 bytes, however long the file has grown. A file that cannot
// be opened, is empty or does not end in a line feed comes back as not whole, which makes
// updateCsv write it anew.
CsvTail readCsvTail(const fs::path& file) {
  std::FILE* stream = orvakit::platform::openFile(file, "rb");
  if (!stream) return {};
  std::string tail(4096, '\0');
  std::fseek(stream, 0, SEEK_END);
  const long size = std::ftell(stream);
  const long start = std::max(0L, size - static_cast<long>(tail.size()));
  std::fseek(stream, start, SEEK_SET);
  tail.resize(std::fread(tail.data(), 1, tail.size(), stream));
  std::fclose(stream);
  if (tail.empty() || tail.back() != '\n') return {};
  // The search starts before the closing line feed, so it finds the end of the line before the
  // last one. If there is none, the bytes read are taken as a single line.
  const size_t begin = tail.find_last_of('\n', tail.size() - 2);
  std::string line = begin == std::string::npos ? tail : tail.substr(begin + 1);
  // In a CSV with headings only, the last line is also the first and starts with the UTF-8 mark.
  // Left in, it would keep the field from matching the "time" stored for such a file.
  if (line.rfind(kUtf8Mark, 0) == 0) line.erase(0, 3);
  return {true, line.substr(0, line.find_first_of(",\r\n"))};
}

// ---- CSV

void writeWholeCsv(MeasurementArchive& archive, const std::string& deviceid, const std::vector<ArchiveSeries>& series,
                   OrvaSeconds from, OrvaSeconds to, const fs::path& file, FileState& state) {
  orvakit::ReplacingFile out(file);
  std::string text = std::string(kUtf8Mark) + csvHeader(series) + std::string(orvakit::platform::textLineEnd());
  state.lastField = "time";
  archive.forEachRecord(deviceid, series, from, to, [&](const ArchivedRecord& record) {
    appendCsvLine(text, record, series);
    state.lastTime = record.time;
    // Hands the text over in pieces of a little more than 1 MiB, so memory stays bounded for a
    // long history; the exchange leaves an empty string to go on with.
    if (text.size() > (1 << 20)) out.write(std::exchange(text, {}));
  });
  out.write(text);
  out.commit();
  // Without any record the last line is the heading line, and lastField stays "time". This test
  // needs lastTime to be negative on entry, which updateCsv sees to.
  if (state.lastTime >= 0) state.lastField = isoLocalTime(wallClockToUtc(state.lastTime));
}

// The end of the file is remembered in two forms: lastTime, from which the next query continues,
// and lastField, which is compared with the text on disk. If a run stops after appending but
// before its state is saved, the two texts differ and the next run rewrites the CSV.
void updateCsv(MeasurementArchive& archive, const std::string& deviceid, const std::vector<ArchiveSeries>& series,
               const fs::path& file, LoggerFilesUpdate& update) {
  FileState state = archive.fileState(deviceid, kCsvKind, 0);
  const std::string header = csvHeader(series);
  const CsvTail tail = readCsvTail(file);
  // Appending is right only when the file ends where the archive last saw it end, whole.
  const bool appendable = !state.stale && state.columns == header && tail.whole && tail.lastField == state.lastField;
  state.columns = header;
  state.stale = false;
  if (!appendable) {
    state.lastTime = -1;
    writeWholeCsv(archive, deviceid, series, std::numeric_limits<OrvaSeconds>::min(),
                  std::numeric_limits<OrvaSeconds>::max(), file, state);
    update.csvRewritten = true;
  } else {
    std::string text;
    ArchivedRecord last;
    // The range includes its start, hence the + 1: after a last record at 1000 the query begins at
    // 1001 and does not repeat it.
    archive.forEachRecord(deviceid, series, state.lastTime + 1, std::numeric_limits<OrvaSeconds>::max(),
                          [&](const ArchivedRecord& record) {
                            appendCsvLine(text, record, series);
                            last = record;
                            ++update.csvAppended;
                          });
    if (!text.empty()) {
      std::FILE* stream = orvakit::platform::openFile(file, "ab");
      if (!stream) throw ArchiveError("cannot append to " + file.string());
      // The lines must have reached the disk before the state claims they are there. A partly
      // written append leaves a tail that does not match, so it leads to a rewrite.
      const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0 &&
                           orvakit::platform::syncFileToDisk(stream);
      std::fclose(stream);
      if (!written) throw ArchiveError("cannot append to " + file.string());
      state.lastTime = last.time;
      state.lastField = isoLocalTime(last.utc);
    }
  }
  archive.saveFileState(deviceid, kCsvKind, 0, state);
}

// ---- Workbooks

class WorkbookWriter {
 public:
  // Keeps references to `logger` and `series`, so both must outlive the writer. The formats are
  // made before newSheet(), which already writes bold headings; numberFormats_ runs parallel to
  // series_.
  WorkbookWriter(const fs::path& file, const ArchiveLogger& logger, const std::vector<ArchiveSeries>& series,
                 std::string zone)
      : logger_(logger), series_(series), zone_(std::move(zone)) {
    temporaryFolder_ = orvakit::platform::temporaryFolder().string();
    lxw_workbook_options options{};
    // In this mode a row can no longer be changed once a later one has begun, so headings and
    // records have to be written from top to bottom.
    options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    options.tmpdir = temporaryFolder_.data();
    const std::u8string name = file.u8string();
    workbook_ = workbook_new_opt(reinterpret_cast<const char*>(name.c_str()), &options);
    if (!workbook_) throw ArchiveError("cannot create the workbook " + file.string());
    bold_ = workbook_add_format(workbook_);
    format_set_bold(bold_);
    date_ = workbook_add_format(workbook_);
    format_set_num_format(date_, "yyyy-mm-dd hh:mm:ss");
    for (const ArchiveSeries& one : series_) numberFormats_.push_back(numberFormat(one.format));
    newSheet();
  }
  // Finds an open workbook only if close() was not reached, for example because reading the
  // records threw; closing is also what frees it.
  ~WorkbookWriter() {
    if (workbook_) workbook_close(workbook_);
  }
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;

  void add(const ArchivedRecord& record) {
    // row_ counts from 0, so reaching kSheetRows means the sheet is full. Each sheet holds 1048576
    // - 5 = 1048571 records below its headings.
    if (row_ == kSheetRows) {
      finishSheet();
      newSheet();
    }
    // Spreadsheet dates count days, with the time of day as the fraction, and know no zone. Noon
    // on 1970-01-01 local time is 43200 / 86400 + 25569 = 25569.5.
    worksheet_write_number(sheet_, row_, 0, localWallSeconds(record.utc) / 86400.0 + kExcelDaysTo1970, date_);
    for (size_t s = 0; s < series_.size(); ++s)
      if (record.values[s])
        worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(s + 1), *record.values[s], numberFormats_[s]);
    ++row_;
  }

  void close() {
    finishSheet();
    // workbook_close frees the workbook even when it fails, so the pointer is cleared first;
    // otherwise the destructor would close it again after the throw below.
    const lxw_error error = workbook_close(std::exchange(workbook_, nullptr));
    if (error != LXW_NO_ERROR) throw ArchiveError(std::string("cannot write the workbook: ") + lxw_strerror(error));
  }

 private:
  lxw_format* numberFormat(const std::string& printfFormat) {
    // "%.2f" -> "0.00", "%d" -> "0"
    const size_t point = printfFormat.find('.');
    const int decimals = point == std::string::npos ? 0 : std::atoi(printfFormat.c_str() + point + 1);
    const std::string pattern = decimals > 0 ? "0." + std::string(decimals, '0') : "0";
    // Series with the same number of decimals share one format; a new pattern starts as a null
    // entry and is filled in below.
    auto& format = formats_[pattern];
    if (!format) {
      format = workbook_add_format(workbook_);
      format_set_num_format(format, pattern.c_str());
    }
    return format;
  }

  // Sheet names must differ within a workbook: the first is "Data", the next "Data (2)". Every
  // sheet repeats the logger block and the headings, and leaves row_ at the first data row.
  void newSheet() {
    const std::string name = "Data" + (sheets_ == 0 ? std::string() : " (" + std::to_string(sheets_ + 1) + ")");
    ++sheets_;
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    worksheet_set_column(sheet_, 0, 0, 20, nullptr);
    worksheet_set_column(sheet_, 1, static_cast<lxw_col_t>(series_.size()), 16, nullptr);
    worksheet_freeze_panes(sheet_, kHeaderRows, 1);
    const std::pair<const char*, const std::string*> block[] = {
        {"Logger", &logger_.name}, {"Device ID", &logger_.deviceid}, {"Serial", &logger_.serial}, {"Site", &logger_.site}};
    for (lxw_row_t r = 0; r < 4; ++r) {
      worksheet_write_string(sheet_, r, 0, block[r].first, bold_);
      worksheet_write_string(sheet_, r, 1, block[r].second->c_str(), nullptr);
    }
    const std::string timeHeading = "Time (" + zone_ + ")";
    worksheet_write_string(sheet_, kHeaderRows - 1, 0, timeHeading.c_str(), bold_);
    for (size_t s = 0; s < series_.size(); ++s)
      worksheet_write_string(sheet_, kHeaderRows - 1, static_cast<lxw_col_t>(s + 1), series_[s].heading().c_str(), bold_);
    row_ = kHeaderRows;
  }

  // row_ is the next free row, so row_ - 1 is the last record. A sheet without records gets no
  // filter.
  void finishSheet() {
    if (row_ > kHeaderRows)
      worksheet_autofilter(sheet_, kHeaderRows - 1, 0, row_ - 1, static_cast<lxw_col_t>(series_.size()));
  }

  const ArchiveLogger& logger_;
  const std::vector<ArchiveSeries>& series_;
  std::string zone_;
  std::string temporaryFolder_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* date_ = nullptr;
  std::map<std::string, lxw_format*> formats_;
  std::vector<lxw_format*> numberFormats_;
  lxw_row_t row_ = 0;
  int sheets_ = 0;
};

long long writeWorkbook(MeasurementArchive& archive, const ArchiveLogger& logger,
                        const std::vector<ArchiveSeries>& series, OrvaSeconds from, OrvaSeconds to,
                        const fs::path& file) {
  orvakit::ReplacingFile out(file);
  const auto range = archive.timeRange(logger.deviceid);
  // Narrows the span to the records there are, so that the heading does not name a zone in force
  // only before the first or after the last of them.
  const OrvaSeconds first = range ? std::max(from, range->first) : from;
  const OrvaSeconds last = range ? std::min(to, range->second) : to;
  // `writer` is declared after `out` and is therefore destroyed first: if a record fails, the
  // workbook is closed before `out` goes.
  WorkbookWriter writer(out.releaseToWriter(), logger, series, zoneLabel(wallClockToUtc(first), wallClockToUtc(last)));
  long long records = 0;
  archive.forEachRecord(logger.deviceid, series, from, to, [&](const ArchivedRecord& record) {
    writer.add(record);
    ++records;
  });
  writer.close();
  out.commit();
  return records;
}

// Writes a year again when it is marked stale, when its columns have changed (other units or a new
// series, say) or when its file is gone. Years between the first and last record that hold no
// records get no workbook.
void updateWorkbooks(MeasurementArchive& archive, const ArchiveLogger& logger, const std::vector<ArchiveSeries>& series,
                     const fs::path& folder, LoggerFilesUpdate& update) {
  const auto range = archive.timeRange(logger.deviceid);
  if (!range) return;
  const std::string columns = csvHeader(series);
  for (int year = orvakit::orvaFields(range->first).year; year <= orvakit::orvaFields(range->second).year; ++year) {
    if (archive.recordCount(logger.deviceid, yearStart(year), yearEnd(year)) == 0) continue;
    const fs::path file = folder / (safeName(logger.name) + " " + std::to_string(year) + ".xlsx");
    FileState state = archive.fileState(logger.deviceid, kWorkbookKind, year);
    if (!state.stale && state.columns == columns && fs::exists(file)) continue;
    writeWorkbook(archive, logger, series, yearStart(year), yearEnd(year), file);
    // Saved year by year, so a failure in a later year does not cause the finished ones to be
    // written again.
    archive.saveFileState(logger.deviceid, kWorkbookKind, year, {false, columns, "", yearEnd(year)});
    update.yearsWritten.push_back(year);
  }
}

// Keeps the archive's write lock for the duration of a logger's files.
class WriteLock {
 public:
  // begin() throws if a transaction is already open, so the files cannot be updated between a
  // caller's own begin() and commit().
  explicit WriteLock(MeasurementArchive& archive) : archive_(archive) { archive_.begin(); }
  ~WriteLock() {
    if (!committed_) try {
        archive_.commit();  // states saved so far describe files already in place
      } catch (...) {
        orvakit::logCurrentFailure("updateLoggerFiles");
      }
  }
  void commit() {
    // Set before the attempt, so that the destructor does not try a second time after a failed
    // commit.
    committed_ = true;
    archive_.commit();
  }

 private:
  MeasurementArchive& archive_;
  bool committed_ = false;
};

}  // namespace

// The offset is the local clock read as UTC, minus the true UTC. It is worked out for each
// instant, so winter and summer records carry different offsets.
std::string isoLocalTime(long long utc) {
  const std::tm local = orvakit::platform::localTime(static_cast<std::time_t>(utc));
  const long long offset = orvakit::fieldsAsUtcSeconds(local) - utc;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                std::llabs(offset) / 3600, std::llabs(offset) % 3600 / 60);
  return text;
}

std::string zoneLabel(long long fromUtc, long long toUtc) {
  std::vector<std::string> names;
  // The zone can change at most twice a year: a look every month finds each name.
  for (long long t = fromUtc;; t = std::min(t + 30 * 86400LL, toUtc)) {
    const std::string name = zoneName(t);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    if (t >= toUtc) break;
  }
  std::string label;
  for (const std::string& name : names) label += (label.empty() ? "" : "/") + name;
  return label;
}

fs::path dataFilesFolder() { return orvakit::platform::documentsFolder() / "LG4C Data"; }

// The device id keeps loggers of the same name apart. A renamed logger gets a new folder, where
// its files are missing and so are written in full.
fs::path loggerFolder(const ArchiveLogger& logger) {
  return dataFilesFolder() / orvakit::platform::pathFromUtf8(safeName(logger.name + " (" + logger.deviceid + ")"));
}

LoggerFilesUpdate updateLoggerFiles(MeasurementArchive& archive, const std::string& deviceid) {
  const auto logger = archive.logger(deviceid);
  if (!logger) throw ArchiveError("no logger " + deviceid + " in the archive");
  const DataFileSettings settings = archive.settings();
  LoggerFilesUpdate update;
  update.folder = loggerFolder(*logger);
  // With every kind of file switched off, neither the folder is created nor the lock taken.
  if (!settings.csv && !settings.workbook && !settings.plot) return update;
  std::error_code error;
  fs::create_directories(update.folder, error);
  if (error) throw ArchiveError("cannot create the folder " + update.folder.string() + ": " + error.message());
  const std::string base = safeName(logger->name);
  // Taken before the columns are read, so no other process can add records or series between the
  // files. If a step throws, the lock's destructor still commits the states saved up to then.
  WriteLock lock(archive);
  const std::vector<ArchiveSeries> series = archive.series(deviceid, settings.units);
  if (settings.csv) updateCsv(archive, deviceid, series, update.folder / orvakit::platform::pathFromUtf8(base + ".csv"), update);
  if (settings.workbook) updateWorkbooks(archive, *logger, series, update.folder, update);
  if (settings.plot) {
    const fs::path plot = update.folder / orvakit::platform::pathFromUtf8(base + "-" + std::to_string(kPlotDays) + "days.png");
    drawQuickPlot(archive, deviceid, kPlotDays, plot);
    update.plot = plot;
  }
  lock.commit();
  return update;
}

long long exportRange(MeasurementArchive& archive, const std::string& deviceid, OrvaSeconds from, OrvaSeconds to,
                      const fs::path& out) {
  const auto logger = archive.logger(deviceid);
  if (!logger) throw ArchiveError("no logger " + deviceid + " in the archive");
  const std::vector<ArchiveSeries> series = archive.series(deviceid, archive.settings().units);
  // Compared in lower case, so ".XLSX" works too. Another extension is refused before anything is
  // written.
  std::string extension = out.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".xlsx") return writeWorkbook(archive, *logger, series, from, to, out);
  if (extension != ".csv") throw ArchiveError("export writes .csv or .xlsx files, not " + out.filename().string());
  // A throwaway state: an export leaves the saved state of the logger's own CSV untouched.
  FileState state;
  writeWholeCsv(archive, deviceid, series, from, to, out, state);
  return archive.recordCount(deviceid, from, to);
}

}  // namespace lg4c
