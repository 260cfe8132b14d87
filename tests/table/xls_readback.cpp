/*
 * Runs a Python script on a workbook and turns the tab-separated lines it prints into an XlsBook
 * that tests can query. The first field of a line tells its kind: a format, a sheet, a column
 * width or a cell. Widths and cells join the sheet read last, so a sheet's own line must come
 * before them. When the script fails, the running test fails too and gets an empty book, so
 * callers should assert the sheet count before they index.
 */
#include "table/xls_readback.h"

#include <gtest/gtest.h>

#include <sstream>

#include "orvakit/platform/folders.h"
#include "support/test_support.h"

namespace lg4c::test {

namespace {

// An empty field in the middle is kept, but one at the very end is lost: "a", tab, tab, "b" gives
// three fields, "a", tab gives one. An empty line gives none.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool flag(const std::string& field) { return field == "1" || field == "True"; }

// Takes off the outer quotes only and leaves escapes alone. A single quote character is too short
// to be a pair and is returned unchanged.
std::string unquoted(const std::string& json) {
  return json.size() >= 2 && json.front() == '"' ? json.substr(1, json.size() - 2) : json;
}

}  // namespace

// The pointer leads into this sheet's map, so it must not outlive the book.
const XlsCell* XlsSheet::cell(int row, int col) const {
  const auto found = cells.find({row, col});
  return found == cells.end() ? nullptr : &found->second;
}

std::string XlsSheet::value(int row, int col) const {
  const XlsCell* c = cell(row, col);
  return c ? c->value : "";
}

const XlsSheet& XlsBook::sheet(const std::string& name) const {
  for (const XlsSheet& s : sheets)
    if (s.name == name) return s;
  throw std::out_of_range("no sheet " + name);
}

bool workbookReaderRuns() { return !orvakit::platform::isWindows(); }

XlsBook readXls(const std::filesystem::path& file) {
  const CommandResult result =
      runCommand("/usr/bin/python3 '" LG4C_TABLE_TEST_DIR "/read_xls.py' '" + file.string() + "'");
  XlsBook book;
  // ASSERT_EQ needs a void function, so the check records the failure and the next line leaves by
  // hand.
  EXPECT_EQ(result.exitCode, 0) << result.output.substr(0, 2000);
  if (result.exitCode != 0) return book;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = split(line);
    if (f.empty()) continue;
    if (f[0] == "X" && f.size() == 15) {
      // The index in f[1] is not stored. A cell finds its format by position, so these lines must
      // arrive in index order from 0.
      book.formats.push_back({f[2], flag(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7]),
                              std::stoi(f[8]), flag(f[9]), std::stoi(f[10]), std::stoi(f[11]), std::stoi(f[12]),
                              std::stoi(f[13]), f[14]});
    } else if (f[0] == "S" && f.size() == 8) {
      book.sheets.push_back({unquoted(f[1]), std::stoi(f[2]), std::stoi(f[3]), flag(f[4]), std::stoi(f[5]),
                             std::stoi(f[6]), flag(f[7]), {}, {}});
    } else if (f[0] == "W" && f.size() == 3 && !book.sheets.empty()) {
      book.sheets.back().widths[std::stoi(f[1])] = std::stoi(f[2]);
    } else if (f[0] == "C" && f.size() == 6 && !book.sheets.empty()) {
      book.sheets.back().cells[{std::stoi(f[1]), std::stoi(f[2])}] = {std::stoi(f[3]), f[4], std::stoi(f[5])};
    } else {
      // A width or cell line that comes before any sheet ends up here as well. Reading goes on, so
      // one run reports each bad line.
      ADD_FAILURE() << "unexpected line from the reader: " << line;
    }
  }
  return book;
}

}  // namespace lg4c::test
