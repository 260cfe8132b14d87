/*
 * Reads the files made from the archive back into plain values for comparison. csvLines cuts a CSV
 * file into lines and csvFields cuts one line into fields. readXlsx leaves the workbook to a
 * Python script and builds the sheets from the tab-separated lines it prints; xlsxReaderRuns tells
 * where that is possible.
 */
#include "archive/archive_fixture.h"

#include <sstream>

#include "orvakit/platform/folders.h"

namespace lg4c::test {

std::vector<std::string> csvLines(const std::filesystem::path& file) {
  std::string text = readFile(file);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Inside quotes a doubled quote stands for one, and the extra step skips its second half:
    // "a""b",c gives the fields a"b and c.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') fields.back() += '"', ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

bool xlsxReaderRuns() { return !orvakit::platform::isWindows(); }

std::map<std::string, XlsxSheet> readXlsx(const std::filesystem::path& file) {
  const CommandResult result =
      runCommand("/usr/bin/python3 '" LG4C_ARCHIVE_TEST_DIR "/read_xlsx.py' '" + file.string() + "'", false);
  std::map<std::string, XlsxSheet> sheets;
  EXPECT_EQ(result.exitCode, 0) << result.output.substr(0, 2000);
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> parts;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
    // Three parts give a sheet's frozen cell; six give sheet, row, column, kind, value and format.
    if (parts.size() == 3 && parts[0] == "sheet") sheets[parts[1]].frozen = parts[2];
    else if (parts.size() == 6)
      sheets[parts[0]].cells[{std::stoi(parts[1]), std::stoi(parts[2])}] = {parts[3][0], parts[4], parts[5]};
  }
  return sheets;
}

}  // namespace lg4c::test
