/*
 * Presents rows of typed cells as a labelled table and exports them as separated text, a workbook
 * or a PDF. Rows are reached through data_, which points either to an adapter held in this object
 * or to the caller's TableRows. Types, widths and styles are kept per column, with defaults for
 * columns that have none. Text and PDF output turn cells into strings through cellTextIn, while
 * the workbook keeps numbers and date-times as values.
 */
#include "orvakit/table/table_data.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "orvakit/util/console.h"
#include "orvakit/util/text.h"
#include "orvakit/util/value.h"
#include "orvakit/table/table_error.h"

namespace orvakit {

namespace {

constexpr int kDefaultWidth = 50;    // pixels
// The default of 50 pixels gives 50 * 37 = 1850 units, a little over 7 characters.
constexpr int kWorkbookUnits = 37;   // 1/256 character widths per pixel

// A "float" cell as a real number; text must hold a number and nothing else but blanks.
double realOf(const Cell& cell) {
  if (const auto* whole = std::get_if<long long>(&cell)) return static_cast<double>(*whole);
  if (const auto* real = std::get_if<double>(&cell)) return *real;
  if (const auto* text = std::get_if<std::string>(&cell)) {
    const std::string trimmed = trim(*text);
    double value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // The parse must reach the end of the trimmed text: " 12.5 " gives 12.5, while "12.5kg" stops
    // early and is refused, as is a blank text.
    if (!trimmed.empty() && error == std::errc() && end == trimmed.data() + trimmed.size()) return value;
    throw TableError("could not convert \"" + *text + "\" to a number");
  }
  throw TableError("a date-time cannot be written as a number");
}

}  // namespace

// The pattern matters for date-times alone; other cells ignore it.
std::string cellText(const Cell& cell, std::string_view datePattern) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* whole = std::get_if<long long>(&cell)) return std::to_string(*whole);
  if (const auto* real = std::get_if<double>(&cell)) return valueText(*real);
  return orvaFormat(getOrvaSec(std::get<DateTime>(cell)), datePattern);
}

TableData::TableData(std::vector<Row>& data) : ownAdapter_(std::in_place, data), data_(&*ownAdapter_) {
  setDefaultLabels();
}

// The caller's rows are kept by pointer and must outlive this object or the next updateTable.
TableData::TableData(TableRows& data) : data_(&data) { setDefaultLabels(); }

void TableData::setDefaultLabels() {
  rowLabels.clear();
  colLabels.clear();
  for (int row = 1; row <= GetNumberRows(); ++row) rowLabels.push_back("row" + std::to_string(row));
  for (int col = 1; col <= GetNumberCols(); ++col) colLabels.push_back("col" + std::to_string(col));
}

int TableData::GetNumberRows() const { return static_cast<int>(data_->size()); }

// The first row alone decides the column count, so other rows may be shorter or longer;
// IsEmptyCell therefore checks against the length of the row asked for.
int TableData::GetNumberCols() const { return data_->size() == 0 ? 0 : static_cast<int>(data_->at(0).size()); }

std::optional<Cell> TableData::GetValue(int row, int col) const {
  if (IsEmptyCell(row, col)) return std::nullopt;
  return data_->at(static_cast<size_t>(row))[static_cast<size_t>(col)];
}

void TableData::SetValue(int row, int col, Cell value) {
  data_->at(static_cast<size_t>(row)).at(static_cast<size_t>(col)) = std::move(value);
}

// Empty means outside the table or past the end of its row. A cell holding an empty string is not
// empty here, and GetValue returns it.
bool TableData::IsEmptyCell(int row, int col) const {
  if (row < 0 || col < 0 || row >= GetNumberRows()) return true;
  return static_cast<size_t>(col) >= data_->at(static_cast<size_t>(row)).size();
}

// A column outside the table, or a table without labels, gives no value. A label list that is
// merely too short gives "Missing" and a console message, whereas GetRowLabelValue gives an empty
// string in that case.
std::optional<std::string> TableData::GetColLabelValue(int col) const {
  if (col < 0 || col >= GetNumberCols() || colLabels.empty()) return std::nullopt;
  if (static_cast<size_t>(col) >= colLabels.size()) {
    console("error:: no label for column", col);
    return "Missing";
  }
  return colLabels[static_cast<size_t>(col)];
}

std::optional<std::string> TableData::GetRowLabelValue(int row) const {
  if (row < 0 || row >= GetNumberRows()) return std::nullopt;
  if (static_cast<size_t>(row) >= rowLabels.size()) return std::string();
  return rowLabels[static_cast<size_t>(row)];
}

Rgb TableData::rowBackground(int row) { return row % 2 == 0 ? Rgb{224, 224, 224} : Rgb{255, 255, 255}; }

std::vector<Cell> TableData::GetColumn(int col) const {
  std::vector<Cell> column;
  column.reserve(data_->size());
  for (size_t row = 0; row < data_->size(); ++row) column.push_back(data_->at(row).at(static_cast<size_t>(col)));
  return column;
}

// Row labels are left as they were, so rows beyond the old count get an empty label until
// setDefaultLabels runs.
void TableData::updateTable(std::vector<Row>& data, std::vector<std::string> columnLabels) {
  ownAdapter_.emplace(data);
  data_ = &*ownAdapter_;
  colLabels = std::move(columnLabels);
}

void TableData::updateTable(TableRows& data, std::vector<std::string> columnLabels) {
  // The pointer moves to the new rows before the adapter it may have pointed to is destroyed.
  data_ = &data;
  ownAdapter_.reset();
  colLabels = std::move(columnLabels);
}

void TableData::DuplicateLastRow() {
  // Without this check, size() - 1 would wrap round to a huge index on an empty table.
  if (data_->size() == 0) throw std::out_of_range("no row to duplicate");
  data_->append(data_->at(data_->size() - 1));
}

// The style is built afresh from txt_style, so a call without a number format drops one set
// earlier for the column. Of the types, addExcelSheet treats "float" specially and handles the
// rest by what each cell holds.
void TableData::setCellStyle(int col, const std::string& type, int width, const std::optional<std::string>& numberFormat) {
  cellTypes[col] = type;
  cellWidths[col] = width;
  xls::CellStyle style = txt_style();
  if (numberFormat) style.numberFormat = *numberFormat;
  cellStyles[col] = std::move(style);
}

std::string TableData::typeOf(int col) const {
  const auto found = cellTypes.find(col);
  return found == cellTypes.end() ? "text" : found->second;
}

const xls::CellStyle& TableData::styleOf(int col) const {
  const auto found = cellStyles.find(col);
  return found == cellStyles.end() ? txt_style() : found->second;
}

// A column without a date format ("General") shows its date-times in the default format
// rather than as the word General.
static std::string dateFormatOf(const xls::CellStyle& style) {
  return style.numberFormat == "General" ? std::string(default_num_format_str) : style.numberFormat;
}

// Date-times in the column's number format; each column's pattern is converted once.
std::string TableData::cellTextIn(const Cell& cell, int col, std::map<int, std::string>& datePatterns) const {
  if (!std::holds_alternative<DateTime>(cell)) return cellText(cell);
  auto pattern = datePatterns.find(col);
  if (pattern == datePatterns.end())
    pattern = datePatterns.emplace(col, excelToStrftime(dateFormatOf(styleOf(col)))).first;
  return cellText(cell, pattern->second);
}

void TableData::genText(const std::filesystem::path& fileName, std::string_view separator) const {
  consoleLine("gen text output...");
  // Binary mode keeps each line end a single \n on Windows too.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw TableError("cannot write " + fileName.string() + ": " + std::strerror(errno));
  const auto writeLine = [&](const auto& cells, auto&& textOf) {
    for (size_t col = 0; col < cells.size(); ++col) {
      if (col > 0) out << separator;
      out << textOf(cells[col], static_cast<int>(col));
    }
    out << '\n';
  };
  if (writeHeader) writeLine(colLabels, [](const std::string& label, int) { return label; });
  std::map<int, std::string> datePatterns;
  const auto textOf = [&](const Cell& cell, int col) { return cellTextIn(cell, col, datePatterns); };
  for (size_t row = 0; row < data_->size(); ++row) writeLine(data_->at(row), textOf);
  // Buffered data may first reach the disk on closing, so the stream is tested again afterwards.
  out.close();
  if (!out) throw TableError("cannot write " + fileName.string());
}

void TableData::genCSV(const std::filesystem::path& fileName) const { genText(fileName, ","); }

void TableData::addExcelSheet(xls::Workbook& book, const std::string& sheetName) const {
  const uint32_t headerRows = writeHeader ? 1 : 0;
  xls::SheetSeries sheet(book, sheetName, headerRows);
  if (writeHeader) {
    // With a header row, that row stays in view along with the first vertSplit columns, if set;
    // without one, just the columns are frozen.
    sheet.freezePanes(1, vertSplit.value_or(0));
    const xls::StyleId header = book.addStyle(header_style());
    for (size_t col = 0; col < colLabels.size() && col < xls::kMaxColumns; ++col)
      sheet.writeHeaderText(0, static_cast<uint32_t>(col), colLabels[col], header);
  } else if (vertSplit) {
    sheet.freezePanes(0, static_cast<uint32_t>(*vertSplit));
  }
  // One style per column, registered once rather than per cell.
  const size_t columns = colLabels.size();
  std::vector<xls::StyleId> styles(columns), dateStyles(columns);
  std::vector<bool> isFloat(columns);
  for (size_t col = 0; col < columns; ++col) {
    const int c = static_cast<int>(col);
    const auto width = cellWidths.find(c);
    sheet.setColumnWidth(static_cast<uint32_t>(col),
                         static_cast<uint16_t>((width == cellWidths.end() ? kDefaultWidth : width->second) * kWorkbookUnits));
    styles[col] = book.addStyle(styleOf(c));
    // Date-times need a style of their own, because under "General" they would show as plain
    // numbers. Numbers in the same column keep the original format.
    xls::CellStyle dated = styleOf(c);
    dated.numberFormat = dateFormatOf(dated);
    dateStyles[col] = book.addStyle(dated);
    isFloat[col] = typeOf(c) == "float";
  }
  const xls::StyleId plain = book.addStyle(txt_style());
  for (size_t row = 0; row < data_->size(); ++row) {
    const Row& cells = data_->at(row);
    for (size_t col = 0; col < cells.size() && col < columns; ++col) {
      const Cell& cell = cells[col];
      const auto* text = std::get_if<std::string>(&cell);
      // Empty text is handled first, since realOf would throw on it in a "float" column. That
      // column test in turn precedes the date-time one, so a date-time in a "float" column ends in
      // a TableError.
      if (text && text->empty()) {
        sheet.writeText(row, static_cast<uint32_t>(col), "", plain);
      } else if (isFloat[col]) {
        sheet.writeNumber(row, static_cast<uint32_t>(col), realOf(cell), styles[col]);
      } else if (const auto* time = std::get_if<DateTime>(&cell)) {
        sheet.writeDate(row, static_cast<uint32_t>(col), *time, dateStyles[col]);
      } else if (text) {
        sheet.writeText(row, static_cast<uint32_t>(col), *text, styles[col]);
      } else {
        // What remains is a whole or real number in a column that is not "float", so realOf cannot
        // throw here.
        sheet.writeNumber(row, static_cast<uint32_t>(col), realOf(cell), styles[col]);
      }
    }
  }
}

void TableData::genExcel(const std::filesystem::path& fileName) const {
  xls::Workbook book;
  addExcelSheet(book, "Sheet 1");
  book.save(fileName);
}

void TableData::genPdf(const std::filesystem::path& fileName, const ReportMetadata& metadata) const {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(data_->size() + 1);
  // The labels go in whatever writeHeader says, because create_pdf takes the first row as the
  // header and would otherwise repeat a data row on each page.
  rows.push_back(colLabels);
  std::map<int, std::string> datePatterns;
  for (size_t row = 0; row < data_->size(); ++row) {
    std::vector<std::string>& texts = rows.emplace_back();
    const Row& cells = data_->at(row);
    for (size_t col = 0; col < cells.size(); ++col)
      texts.push_back(cellTextIn(cells[col], static_cast<int>(col), datePatterns));
  }
  create_pdf(fileName, rows, metadata);
}

}  // namespace orvakit
