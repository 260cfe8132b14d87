#pragma once
// Excel 97-2003 workbooks (BIFF8 records in an OLE2 compound file).
//
// Cells are encoded as they are written and kept as compact records per sheet; texts go into
// the shared-string table. The file itself is written by save(): the format puts the workbook
// globals, shared strings included, before the first sheet, so no sheet can reach the file
// before the last text is known. Cells written in row order are appended as they come; cells
// written out of order are sorted into place when saving.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/table/table_error.h"
#include "orvakit/util/orvasec.h"

namespace orvakit::xls {

inline constexpr uint32_t kMaxRows = 65536;
inline constexpr uint32_t kMaxColumns = 256;

enum class HAlign : uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };
enum class VAlign : uint8_t { Top = 0, Centre = 1, Bottom = 2 };
enum class Line : uint8_t { None = 0, Thin = 1, Medium = 2, Dashed = 3, Dotted = 4, Thick = 5, Double = 6, Hair = 7 };
enum class Pattern : uint8_t { None = 0, Solid = 1 };

// Colour indices into the workbook's palette (the standard 56 colours from index 8).
namespace colour {
inline constexpr uint8_t Black = 8, White = 9, Red = 10, Grey25 = 22, Grey40 = 55, Grey50 = 23;
inline constexpr uint8_t Automatic = 0x40, AutomaticBackground = 0x41;
inline constexpr uint16_t FontAutomatic = 0x7FFF;
}  // namespace colour

struct Font {
  std::string name = "Arial";
  uint16_t height = 200;  // twentieths of a point
  bool bold = false;
  bool italic = false;
  uint16_t colour = colour::FontAutomatic;
  bool operator==(const Font&) const = default;
};

struct Alignment {
  HAlign horizontal = HAlign::General;
  VAlign vertical = VAlign::Bottom;
  bool wrap = false;
  bool operator==(const Alignment&) const = default;
};

struct Borders {
  Line left = Line::None, right = Line::None, top = Line::None, bottom = Line::None;
  uint8_t colour = colour::Automatic;
  bool operator==(const Borders&) const = default;
};

struct Fill {
  Pattern pattern = Pattern::None;
  uint8_t foreground = colour::Automatic;
  uint8_t background = colour::AutomaticBackground;
  bool operator==(const Fill&) const = default;
};

struct CellStyle {
  Font font;
  std::string numberFormat = "General";
  Alignment alignment;
  Borders borders;
  Fill fill;
  bool operator==(const CellStyle&) const = default;
};

// A style registered with a workbook (its XF index).
using StyleId = uint16_t;
inline constexpr StyleId kDefaultStyle = 15;

// Days since 1899-12-30 plus the fraction of the day: how the workbook stores a date-time.
double serialDate(const DateTime& time);

class Workbook;
class Bytes;

// Text cells written on another thread than the rest of the workbook (such as a sheet built
// beside another) whose texts are given later: the cells are numbered in the order they are
// written, and Workbook::settle() asks for each number's text in that order and adds them to
// the shared strings as if the cells had been written at that moment, so the file is the same
// as when everything is written one after the other. Made by Workbook::deferTexts(); one
// thread writes with it at a time.
class DeferredTexts {
 public:
  DeferredTexts(const DeferredTexts&) = delete;
  DeferredTexts& operator=(const DeferredTexts&) = delete;

 private:
  friend class Sheet;
  friend class Workbook;
  DeferredTexts() = default;
  uint32_t next();

  uint32_t count_ = 0;
  std::vector<uint32_t> settled_;  // the shared-string index of each number, once settled
  bool isSettled_ = false;
};

class Sheet {
 public:
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  const std::string& name() const { return name_; }

  // Rows below kMaxRows, columns below kMaxColumns, else std::out_of_range. Writing a cell
  // again replaces it. Empty text writes a blank cell that carries the style.
  void writeText(uint32_t row, uint32_t column, std::string_view utf8, StyleId style = kDefaultStyle);
  void writeNumber(uint32_t row, uint32_t column, double value, StyleId style = kDefaultStyle);
  void writeDate(uint32_t row, uint32_t column, const DateTime& time, StyleId style);
  void writeBlank(uint32_t row, uint32_t column, StyleId style);
  // A text cell whose text is given when `texts` is settled (see DeferredTexts); it stays a
  // text cell, also for an empty text. A sheet takes its deferred texts from one
  // DeferredTexts; std::logic_error for another or a settled one.
  void writeDeferredText(uint32_t row, uint32_t column, DeferredTexts& texts, StyleId style = kDefaultStyle);

  // Width in 1/256 of the width of the digit zero.
  void setColumnWidth(uint32_t column, uint16_t width);
  // Keeps the first `rows` rows and `columns` columns in view; 0 and 0 removes the freeze.
  void freezePanes(uint32_t rows, uint32_t columns);

  uint32_t rowCount() const;  // one past the last row written, 0 when empty

 private:
  friend class Workbook;
  Sheet(Workbook& book, std::string name);
  class Cells;
  // The sheet's records before and after its cells.
  void writePrelude(Bytes& out) const;
  void writeTrailer(Bytes& out, bool first) const;

  Workbook& book_;
  std::string name_;
  std::unique_ptr<Cells> cells_;
  const DeferredTexts* deferred_ = nullptr;
  std::vector<uint16_t> widths_;  // 0: default width
  uint32_t frozenRows_ = 0, frozenColumns_ = 0;
};

class Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Registers a style (once per distinct style) and gives its id for the cells.
  StyleId addStyle(const CellStyle& style);

  // Sheet names: 1 to 31 characters, none of : \ / ? * [ ], unique ignoring ASCII case;
  // otherwise std::invalid_argument. References stay valid for the workbook's life.
  Sheet& addSheet(std::string name);
  Sheet& addSheetAfter(const Sheet& previous, std::string name);
  size_t sheetCount() const { return sheets_.size(); }
  Sheet& sheet(size_t index) { return *sheets_.at(index); }

  // A new set of deferred texts, kept by the workbook. settle() calls textOf(0), textOf(1), ...
  // for each deferred cell in the order they were written and adds the texts to the shared
  // strings after every text written so far. Saving with an unsettled set is std::logic_error.
  DeferredTexts& deferTexts();
  void settle(DeferredTexts& texts, const std::function<std::string(uint32_t number)>& textOf);

  // Writes the workbook to `file` through a temporary file in the same folder, renamed into
  // place at the end. Fails with TableError (or the platform's failure to make the temporary
  // file); the target is then untouched. Saving hands the cells over to the file: the workbook
  // takes no cells afterwards.
  void save(const std::filesystem::path& file);

 private:
  friend class Sheet;
  class Globals;
  Sheet& insertSheet(size_t position, std::string name);
  void checkOpen() const;

  std::unique_ptr<Globals> globals_;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<std::unique_ptr<DeferredTexts>> deferred_;
  bool saved_ = false;
};

// Sheets that continue one another: data rows beyond what one sheet holds go on to further
// sheets named "Name (2)", "Name (3)", ... placed after the last one, each with the same
// header rows, column widths and frozen panes.
class SheetSeries {
 public:
  SheetSeries(Workbook& book, std::string name, uint32_t headerRows);

  // A header cell (row below headerRows) on every sheet of the series, present and future.
  void writeHeaderText(uint32_t row, uint32_t column, std::string_view utf8, StyleId style);
  void setColumnWidth(uint32_t column, uint16_t width);
  void freezePanes(uint32_t rows, uint32_t columns);

  // Data rows count from 0 below the header rows, across all sheets of the series.
  void writeText(uint64_t dataRow, uint32_t column, std::string_view utf8, StyleId style = kDefaultStyle);
  void writeNumber(uint64_t dataRow, uint32_t column, double value, StyleId style = kDefaultStyle);
  void writeDate(uint64_t dataRow, uint32_t column, const DateTime& time, StyleId style);
  void writeDeferredText(uint64_t dataRow, uint32_t column, DeferredTexts& texts, StyleId style = kDefaultStyle);
  // Adds the sheets that `dataRows` rows need now, so that writing them adds none: cells can
  // then be written on another thread than the one adding sheets to the workbook.
  void reserveRows(uint64_t dataRows);

  uint32_t rowsPerSheet() const { return kMaxRows - headerRows_; }
  size_t sheetCount() const { return sheets_.size(); }
  Sheet& sheet(size_t index) { return *sheets_.at(index); }

 private:
  struct HeaderCell {
    uint32_t row, column;
    std::string text;
    StyleId style;
  };
  // The sheet and its row for a data row, adding continuation sheets as needed.
  std::pair<Sheet*, uint32_t> locate(uint64_t dataRow);
  void prepare(Sheet& sheet) const;

  Workbook& book_;
  std::string name_;
  uint32_t headerRows_;
  std::vector<Sheet*> sheets_;
  std::vector<HeaderCell> header_;
  std::vector<std::pair<uint32_t, uint16_t>> widths_;
  uint32_t frozenRows_ = 0, frozenColumns_ = 0;
};

}  // namespace orvakit::xls
