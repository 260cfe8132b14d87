#pragma once
// A table of rows and columns with text, CSV, workbook and PDF output. The rows belong to
// the caller: the table reads and changes the caller's sequence, not a copy. A grid adapter
// in the GUI shows the same model.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvakit/table/table_error.h"
#include "orvakit/table/pdf_report.h"
#include "orvakit/table/table_styles.h"
#include "orvakit/table/xls_workbook.h"
#include "orvakit/util/orvasec.h"

namespace orvakit {

using Cell = std::variant<std::string, long long, double, DateTime>;
using Row = std::vector<Cell>;

// A sequence of rows the table works on; lazily built row models implement it.
class TableRows {
 public:
  virtual ~TableRows() = default;
  virtual size_t size() const = 0;
  virtual Row& at(size_t index) = 0;
  virtual void append(Row row) = 0;
};

// The caller's vector of rows as a TableRows.
class RowVector final : public TableRows {
 public:
  explicit RowVector(std::vector<Row>& rows) : rows_(&rows) {}
  size_t size() const override { return rows_->size(); }
  Row& at(size_t index) override { return rows_->at(index); }
  void append(Row row) override { rows_->push_back(std::move(row)); }

 private:
  std::vector<Row>* rows_;
};

// The plain text form of a cell; date-times in the strftime pattern given.
std::string cellText(const Cell& cell, std::string_view datePattern = "%d %b %Y %I:%M:%S %p");

struct Rgb {
  uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

class TableData {
 public:
  explicit TableData(std::vector<Row>& data);
  explicit TableData(TableRows& data);
  TableData(const TableData&) = delete;
  TableData& operator=(const TableData&) = delete;

  std::string title = "Table";
  std::vector<std::string> rowLabels;  // "row1" ... by default
  std::vector<std::string> colLabels;  // "col1" ... by default, from the first row's length
  std::map<int, std::string> cellTypes;     // "text" (default), "float" or "date"
  std::map<int, int> cellWidths;            // pixels; 50 by default
  std::map<int, xls::CellStyle> cellStyles; // txt_style by default
  std::optional<int> vertSplit;             // leading columns frozen in a workbook sheet
  bool writeHeader = true;

  TableRows& data() { return *data_; }

  int GetNumberRows() const;
  int GetNumberCols() const;
  // The cell; nothing outside the table.
  std::optional<Cell> GetValue(int row, int col) const;
  void SetValue(int row, int col, Cell value);
  bool IsEmptyCell(int row, int col) const;
  // Nothing for a column outside the table or when there are no labels; "Missing" (after an
  // "error::" line) when the labels stop short of the column.
  std::optional<std::string> GetColLabelValue(int col) const;
  // Nothing for a row outside the table; empty text when there is no label for it.
  std::optional<std::string> GetRowLabelValue(int row) const;
  // Rows alternate: the first and every other one grey (224, 224, 224), the others white.
  static Rgb rowBackground(int row);

  std::vector<Cell> GetColumn(int col) const;
  void updateTable(std::vector<Row>& data, std::vector<std::string> columnLabels);
  void updateTable(TableRows& data, std::vector<std::string> columnLabels);
  void DuplicateLastRow();
  void setCellStyle(int col, const std::string& type, int width, const std::optional<std::string>& numberFormat = {});

  // Text with the separator between cells and a line feed after each row, UTF-8.
  void genText(const std::filesystem::path& fileName, std::string_view separator = "\t") const;
  void genCSV(const std::filesystem::path& fileName) const;
  // Adds a sheet (continued on further sheets when the rows do not fit in one).
  void addExcelSheet(xls::Workbook& book, const std::string& sheetName) const;
  void genExcel(const std::filesystem::path& fileName) const;
  void genPdf(const std::filesystem::path& fileName, const ReportMetadata& metadata) const;

 private:
  void setDefaultLabels();
  std::string cellTextIn(const Cell& cell, int col, std::map<int, std::string>& datePatterns) const;
  std::string typeOf(int col) const;
  const xls::CellStyle& styleOf(int col) const;

  std::optional<RowVector> ownAdapter_;
  TableRows* data_;
};

}  // namespace orvakit
