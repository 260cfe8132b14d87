#pragma once
// Reads a written workbook back with an independent reader (python3-xlrd) for assertions.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lg4c::test {

struct XlsCell {
  int type = 0;       // xlrd cell type: 1 text, 2 number, 3 date, 6 blank
  std::string value;  // as JSON: "text" with quotes, 1.5, or a date as Y-M-D h:m:s
  int xf = 0;
};

struct XlsFormat {
  std::string font;
  bool bold = false;
  int pattern = 0, patternColour = 0, backgroundColour = 0;
  int horizontal = 0, vertical = 0;
  bool wrap = false;
  int left = 0, right = 0, top = 0, bottom = 0;
  std::string numberFormat;  // as JSON
};

struct XlsSheet {
  std::string name;
  int rows = 0, cols = 0;
  bool frozen = false;
  int horzSplit = 0, vertSplit = 0;
  bool cellsInOrder = false;  // cell records stored by row, then column, each cell once
  std::map<int, int> widths;
  std::map<std::pair<int, int>, XlsCell> cells;
  const XlsCell* cell(int row, int col) const;
  // The cell's value as JSON ("" for no cell).
  std::string value(int row, int col) const;
};

struct XlsBook {
  std::vector<XlsSheet> sheets;
  std::vector<XlsFormat> formats;
  const XlsSheet& sheet(const std::string& name) const;
  const XlsFormat& formatOf(const XlsCell& cell) const { return formats.at(static_cast<size_t>(cell.xf)); }
};

// Fails the test (and gives an empty book) when xlrd cannot read the file.
XlsBook readXls(const std::filesystem::path& file);

// Whether readXls (or another reader of the build machine, LibreOffice) can run here. Windows'
// test programs run under Wine, which starts a Linux program only detached, without its output
// or exit status: there the read-back is Linux's part.
bool workbookReaderRuns();
#define LG4C_SKIP_WITHOUT_WORKBOOK_READER() \
  if (!lg4c::test::workbookReaderRuns()) GTEST_SKIP() << "workbooks are read back (python3-xlrd, LibreOffice) on Linux only"

// The JSON form of a text, as the dump writes it (for texts without quotes or backslashes).
inline std::string json(const std::string& text) { return "\"" + text + "\""; }

}  // namespace lg4c::test
