#include "devicedb/excel_export.h"

#include <algorithm>
#include <any>
#include <array>
#include <future>
#include <stdexcept>
#include <vector>

#include "devicedb/cooked_table.h"
#include "orvakit/lgx/lgx_save.h"
#include "orvakit/platform/files.h"
#include "orvakit/table/xls_workbook.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/orvasec.h"
#include "sensorlib/registry.h"

namespace lg4c {

namespace fs = std::filesystem;
namespace xls = orvakit::xls;

namespace {

constexpr uint32_t kHeaderRows = 3;
constexpr std::string_view kTimeHeading = "Measurement Time";
// The heading's length in 1/256 character widths, with room to spare.
constexpr uint16_t kTimeColumnWidth = kTimeHeading.size() * 290;
constexpr std::string_view kLabelSeparator = " - ";

void publishProgress(int percentage, const char* text = "Creating Excel File...") {
  orvakit::bus().publish(kPublishStatus, std::any(PublishStatus{percentage, text}));
}

std::string sensorTitle(int sensorNum) {
  return sensorNum == kNoSensor ? "None Selected" : sensorlib::getSensor(sensorNum).sensorName();
}

// A value column's label "P<port> - <unit>" as the port text "Port <port>" and the unit text.
std::pair<std::string, std::string> splitLabel(const std::string& label) {
  const size_t separator = label.find(kLabelSeparator);
  std::string port = label.substr(0, separator);
  std::string unit = separator == std::string::npos ? std::string() : label.substr(separator + kLabelSeparator.size());
  if (!port.empty() && port.front() == 'P') port.replace(0, 1, "Port ");
  return {port, unit};
}

// The file name part of the path, as the first cell of both sheets shows it.
std::string shownFileName(const fs::path& file) {
  const std::u8string name = file.filename().u8string();
  return std::string(name.begin(), name.end());
}

void writeProcessedHeader(xls::SheetSeries& sheet, const CookedTable& table, xls::StyleId bold) {
  uint32_t column = 1;
  size_t label = 2;  // after the marker and time labels
  for (int port = 1; port <= kPortCount; ++port) {
    for (size_t k = 0; k < table.usedOutputs().outputs[port - 1].size(); ++k, ++column, ++label) {
      const auto [portText, unit] = splitLabel(table.colLabels().at(label));
      sheet.writeHeaderText(0, column, portText, bold);
      sheet.writeHeaderText(1, column, sensorTitle(table.sensorNums()[port - 1]), bold);
      sheet.writeHeaderText(2, column, unit, bold);
    }
  }
}

void writeRawHeader(xls::SheetSeries& sheet, const std::array<int, kPortCount>& sensorNums, xls::StyleId bold) {
  for (uint32_t port = 1; port <= kPortCount; ++port) {
    sheet.writeHeaderText(0, port, "Port " + std::to_string(port) + " (raw)", bold);
    sheet.writeHeaderText(1, port, sensorTitle(sensorNums[port - 1]), bold);
    sheet.writeHeaderText(2, port, "Unprocessed", bold);
  }
}

// The texts of a run of rows of the table that the sheet shows (all but the hidden marker),
// row after row, back to back in one buffer: the writing thread reads them in the order the
// formatting thread wrote them, without a string object a text between the two.
struct FormattedRows {
  size_t first = 0;
  size_t count = 0;
  std::string bytes;            // the texts, reused from batch to batch
  std::vector<uint32_t> ends;   // where each text ends in bytes
  bool endsTable = false;       // the row after these could not be built
};

void formatRows(const CookedTable& table, size_t first, size_t count, FormattedRows& rows) {
  rows.first = first;
  rows.bytes.clear();
  rows.ends.clear();
  rows.count = table.forEachRow(first, count, [&](const std::vector<std::string>& texts) {
    for (size_t k = 1; k < texts.size(); ++k) {
      rows.bytes += texts[k];
      rows.ends.push_back(static_cast<uint32_t>(rows.bytes.size()));
    }
  });
  rows.endsTable = rows.count < count;
}

// A batch of rows at a time, without keeping the rows: the next batch is formatted on a second
// thread while this one is written, as formatting costs about as much as writing. A row that
// cannot be built ends the sheet there; the table has written why, and the rows before it stay.
void writeProcessedRows(xls::SheetSeries& sheet, const CookedTable& table) {
  constexpr size_t kBatchRows = 1024;
  const size_t total = table.size();
  if (total == 0) return;
  const size_t batchRows = std::min(kBatchRows, total);
  const bool oneBatch = batchRows == total;  // then formatted here, when it is asked for
  const size_t shown = table.colLabels().size() - 1;  // texts a row on the sheet
  std::array<FormattedRows, 2> batches;
  const auto formatFrom = [&](size_t first, FormattedRows& batch) {
    return std::async(oneBatch ? std::launch::deferred : std::launch::async, formatRows, std::cref(table), first,
                      std::min(batchRows, total - first), std::ref(batch));
  };
  std::future<void> next = formatFrom(0, batches[0]);
  for (size_t turn = 0;; ++turn) {
    next.get();
    const FormattedRows& rows = batches[turn % 2];
    const size_t after = rows.first + rows.count;
    const bool more = !rows.endsTable && after < total;
    if (more) next = formatFrom(after, batches[(turn + 1) % 2]);
    if (rows.ends.size() != rows.count * shown) throw std::logic_error("a row of another width");
    for (size_t r = 0, text = 0, start = 0; r < rows.count; ++r)
      for (uint32_t column = 0; column < shown; ++column, ++text) {
        sheet.writeText(rows.first + r, column, std::string_view(rows.bytes).substr(start, rows.ends[text] - start));
        start = rows.ends[text];
      }
    if (!more) return;
  }
}

// The time cells get their texts when the deferred texts are settled, after the processed sheet.
void writeRawRows(xls::SheetSeries& sheet, const RawMatrix& raw, xls::DeferredTexts& texts) {
  for (Eigen::Index i = 0; i < raw.rows(); ++i) {
    const auto row = static_cast<uint64_t>(i);
    sheet.writeDeferredText(row, 0, texts);
    for (int port = 1; port <= kPortCount; ++port)
      sheet.writeNumber(row, static_cast<uint32_t>(port), static_cast<double>(raw(i, port)));
  }
}

}  // namespace

fs::path exportFileName(PWDatabase& db, std::string_view extension) {
  const Row device = db.getLatestRow("device");
  const std::string name = device.empty() ? "Unknown" : rowText(device, "name");
  return orvakit::platform::pathFromUtf8(orvakit::lgx::safeFileName(name + std::string(extension)));
}

void pushToExcel(CookAndProcessDB& db, const fs::path& filename, const sensorlib::Preferences& preferences) {
  // Rows are built from the cache: a caller that has not cooked yet still gets every record.
  db.genCookedPortCache(preferences);
  const CookedTable table = genCookedTable(db, preferences);
  const fs::path file = filename.empty() ? exportFileName(db, ".xls") : filename;

  xls::Workbook book;
  xls::CellStyle boldStyle;
  boldStyle.font.bold = true;
  const xls::StyleId bold = book.addStyle(boldStyle);
  xls::SheetSeries processed(book, "Processed", kHeaderRows), raw(book, "Unprocessed", kHeaderRows);
  for (xls::SheetSeries* sheet : {&processed, &raw}) {
    sheet->freezePanes(kHeaderRows, 0);
    sheet->setColumnWidth(0, kTimeColumnWidth);
    sheet->writeHeaderText(0, 0, shownFileName(file), bold);
    sheet->writeHeaderText(1, 0, std::to_string(table.size()) + " records", bold);
    sheet->writeHeaderText(2, 0, kTimeHeading, bold);
  }
  publishProgress(10);
  writeProcessedHeader(processed, table, bold);
  publishProgress(50);
  writeRawHeader(raw, table.sensorNums(), bold);
  publishProgress(90);

  // The raw sheet is built beside the processed one; its time texts are placed after the
  // processed sheet's texts, as when the sheets are written one after the other.
  if (!db.rawData) db.cacheRawData();
  raw.reserveRows(static_cast<uint64_t>(db.rawData->rows()));
  xls::DeferredTexts& rawTexts = book.deferTexts();
  std::future<void> rawRows =
      std::async(std::launch::async, writeRawRows, std::ref(raw), std::cref(*db.rawData), std::ref(rawTexts));
  writeProcessedRows(processed, table);
  rawRows.get();
  book.settle(rawTexts, [&](uint32_t row) { return orvakit::orvaToAsciiClean((*db.rawData)(row, kTimeColumn)); });
  publishProgress(100);
  book.save(file);
  publishProgress(0, "Ready");
}

void CookAndProcessDB::pushToExcel(const std::filesystem::path& filename, const sensorlib::Preferences& preferences) {
  lg4c::pushToExcel(*this, filename, preferences);
}

}  // namespace lg4c
