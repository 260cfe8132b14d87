// The table model and its text, CSV and workbook outputs.
#include "orvakit/table/table_data.h"

#include <gtest/gtest.h>

#include "orvakit/platform/folders.h"
#include "support/test_support.h"
#include "table/xls_readback.h"

namespace orvakit {
namespace {

using lg4c::test::json;
using lg4c::test::readFile;
using lg4c::test::readXls;

class TableDataTest : public lg4c::test::IsolatedTest {
 protected:
  // One row holds a cell of each kind: text, whole number, floating point and date-time. The text
  // "1,5" contains a comma, which the CSV test needs and which does not pass as a number in the
  // workbook test.
  std::vector<Row> rows = {
      {std::string("a"), 1LL, 2.0, DateTime{2024, 1, 5, 14, 3, 7}},
      {std::string("1,5"), -3LL, 0.125, DateTime{2000, 12, 31, 0, 0, 0}},
  };
};

TEST(ExcelToStrftimeTest, ConvertsEveryFormOneStepAfterTheOther) {
  // The hour depends on the AM/PM marker: with it H becomes %I, without it %H. Month forms M, MMM
  // and mmm all give %b, year forms yy, yyy and yyyy all give %Y, and lower-case mm stays minutes.
  // A format with nothing to convert comes back as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"d MMM yyy H:mm:ss AM/PM", "%d %b %Y %I:%M:%S %p"},
      {"M/d/yyyy h:mm:ss AM/PM", "%b/%d/%Y %I:%M:%S %p"},
      {"dd-mmm-yy HH:mm", "%d-%b-%Y %H%H:%M"},  // each H becomes %H
      {"General", "General"},
  };
  for (const auto& [format, pattern] : cases) EXPECT_EQ(excelToStrftime(format), pattern) << format;
}

TEST(LocaleFormatTest, IsTheUsersFormatOnWindowsAndTheDefaultElsewhere) {
  // Wine's registry holds the United States' formats, as a fresh Windows of that region does.
  EXPECT_EQ(getLocaleFormat(), platform::isWindows() ? "M/d/yyyy h:mm:ss AM/PM" : default_num_format_str);
  EXPECT_EQ(heavyX, "×");
  // The empty box is a no-break space, so it looks blank but is not an empty string.
  EXPECT_EQ(emptyBox, "\u00A0");
}

TEST_F(TableDataTest, GridModelWorksOnTheCallersRows) {
  TableData table(rows);
  EXPECT_EQ(table.GetNumberRows(), 2);
  EXPECT_EQ(table.GetNumberCols(), 4);
  EXPECT_EQ(table.rowLabels, std::vector<std::string>({"row1", "row2"}));
  EXPECT_EQ(table.colLabels, std::vector<std::string>({"col1", "col2", "col3", "col4"}));
  EXPECT_EQ(table.title, "Table");

  EXPECT_EQ(table.GetValue(1, 0), Cell(std::string("1,5")));
  // One past the end and minus one are both tried for row and column. Such a position gives no
  // value and counts as empty instead of throwing.
  for (const auto& [row, col] : std::vector<std::pair<int, int>>{{2, 0}, {0, 4}, {-1, 0}, {0, -1}}) {
    EXPECT_FALSE(table.GetValue(row, col)) << row << "," << col;
    EXPECT_TRUE(table.IsEmptyCell(row, col));
  }
  EXPECT_FALSE(table.IsEmptyCell(1, 3));

  // The table refers to the caller's vector and keeps no copy, so edits and added rows show up in
  // rows itself. The vector must therefore outlive the table.
  table.SetValue(0, 0, std::string("changed"));
  EXPECT_EQ(rows[0][0], Cell(std::string("changed")));
  table.DuplicateLastRow();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], rows[1]);
  EXPECT_EQ(table.GetColumn(1), std::vector<Cell>({1LL, -3LL, -3LL}));

  table.colLabels = {"Time", "Value"};
  EXPECT_EQ(table.GetColLabelValue(1), "Value");
  // Column 2 exists but has no label, so it reads "Missing"; column 4 does not exist and gives no
  // value. Once the label list is empty, even column 0 gives none.
  EXPECT_EQ(table.GetColLabelValue(2), "Missing");
  EXPECT_FALSE(table.GetColLabelValue(4));
  // Row labels are made at construction and do not grow with DuplicateLastRow. The third row
  // exists without a label and gives an empty string, while row 3 is past the end and gives no
  // value.
  EXPECT_EQ(table.GetRowLabelValue(2), "");
  EXPECT_FALSE(table.GetRowLabelValue(3));
  table.colLabels.clear();
  EXPECT_FALSE(table.GetColLabelValue(0));
  EXPECT_EQ(TableData::rowBackground(0), (Rgb{224, 224, 224}));
  EXPECT_EQ(TableData::rowBackground(1), (Rgb{255, 255, 255}));

  // Without rows there is no first row to take a column count from, so the table has no columns or
  // labels either, and there is no last row to duplicate.
  std::vector<Row> none;
  TableData empty(none);
  EXPECT_EQ(empty.GetNumberRows(), 0);
  EXPECT_EQ(empty.GetNumberCols(), 0);
  EXPECT_TRUE(empty.rowLabels.empty());
  EXPECT_TRUE(empty.colLabels.empty());
  EXPECT_THROW(empty.DuplicateLastRow(), std::out_of_range);
}

TEST_F(TableDataTest, TextAndCsvWriteCellsUnquotedWithDatesInTheColumnFormat) {
  TableData table(rows);
  table.colLabels = {"Name", "Count", "Value", "When"};
  table.genText(temp / "table.txt");
  // A date column without a number format shows the default date format.
  EXPECT_EQ(readFile(temp / "table.txt"),
            "Name\tCount\tValue\tWhen\n"
            "a\t1\t2.0\t05 Jan 2024 02:03:07 PM\n"
            "1,5\t-3\t0.125\t31 Dec 2000 12:00:00 AM\n");

  // This format has no AM/PM marker, so 14:03:07 stays on the 24-hour clock, where the default
  // format above gave 02:03:07 PM.
  table.setCellStyle(3, "date", 120, "d/MMM/yyyy H:mm:ss");
  table.writeHeader = false;
  table.genCSV(temp / "table.csv");
  // Cells are joined without quoting. The comma in the text "1,5" is written as it stands, so the
  // second line has five comma-separated pieces for four cells.
  EXPECT_EQ(readFile(temp / "table.csv"),
            "a,1,2.0,05/Jan/2024 14:03:07\n"
            "1,5,-3,0.125,31/Dec/2000 00:00:00\n");
  EXPECT_THROW(table.genText(temp / "missing" / "table.txt"), TableError);
}

TEST_F(TableDataTest, WorkbookSheetHasBoldFrozenHeaderTypedCellsAndWidths) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  // The third row brings the conversions: empty text, a number held as text, text beyond ASCII, a
  // time just after midnight, and a fifth cell in a column without a label.
  rows.push_back({std::string(""), std::string("7.25"), std::string("μS/cm"), DateTime{2024, 1, 6, 0, 30, 0}, 99LL});
  TableData table(rows);
  table.colLabels = {"Name", "Count", "Value", "When"};  // the fifth column has no label
  table.setCellStyle(1, "float", 80);
  table.setCellStyle(3, "date", 120, std::string(default_num_format_str));
  table.vertSplit = 3;
  table.genExcel(temp / "table.xls");

  const auto book = readXls(temp / "table.xls");
  ASSERT_EQ(book.sheets.size(), 1u);
  const auto& sheet = book.sheets[0];
  EXPECT_EQ(sheet.name, "Sheet 1");
  EXPECT_TRUE(sheet.frozen);
  EXPECT_EQ(sheet.horzSplit, 1);
  EXPECT_EQ(sheet.vertSplit, 3);
  // The sheet is as wide as the label list, so the fifth cell, 99, is not written.
  EXPECT_EQ(sheet.cols, 4);
  // Style widths are multiplied by 37: 80 gives 2960 and 120 gives 4440. Columns without a style
  // get 1850, which is 50 times 37.
  EXPECT_EQ(sheet.widths, (std::map<int, int>{{0, 1850}, {1, 2960}, {2, 1850}, {3, 4440}}));
  for (int col = 0; col < 4; ++col) {
    const auto& format = book.formatOf(*sheet.cell(0, col));
    EXPECT_TRUE(format.bold);
    EXPECT_EQ(format.pattern, 1);
  }
  EXPECT_EQ(sheet.value(0, 3), json("When"));
  EXPECT_EQ(sheet.value(1, 0), json("a"));
  EXPECT_EQ(sheet.value(1, 1), "1.0");                 // float column
  EXPECT_EQ(sheet.value(2, 2), "0.125");
  EXPECT_EQ(sheet.value(3, 1), "7.25");                // text in a float column becomes a number
  EXPECT_EQ(sheet.value(3, 2), json("μS/cm"));
  EXPECT_EQ(sheet.cell(3, 0)->type, 6);               // empty text: a blank with the body style
  EXPECT_EQ(sheet.cell(1, 3)->type, 3);
  EXPECT_EQ(sheet.value(1, 3), "2024-01-05 14:03:07");
  EXPECT_EQ(book.formatOf(*sheet.cell(1, 3)).numberFormat, json(std::string(default_num_format_str)));
  const auto& body = book.formatOf(*sheet.cell(1, 0));
  EXPECT_FALSE(body.bold);
  // Body cells have lines at the left and right only, so a column reads as one unbroken strip
  // under the header.
  EXPECT_EQ(std::vector<int>({body.left, body.right, body.top, body.bottom}), std::vector<int>({1, 1, 0, 0}));

  // Column 1 is a float column, and "1,5" cannot be turned into a number. The export must throw
  // before a file appears, so a caller never finds half a workbook. The change goes through rows,
  // which the table shares.
  rows[0][1] = std::string("1,5");
  EXPECT_THROW(table.genExcel(temp / "bad.xls"), TableError);
  EXPECT_FALSE(std::filesystem::exists(temp / "bad.xls"));
}

TEST_F(TableDataTest, WorkbookSheetWithoutHeaderStartsAtRowZeroUnfrozen) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  TableData table(rows);
  // Leaving out the header also drops the frozen pane, and the first record moves up to row 0.
  table.writeHeader = false;
  table.genExcel(temp / "plain.xls");
  const auto book = readXls(temp / "plain.xls");
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_FALSE(book.sheets[0].frozen);
  EXPECT_EQ(book.sheets[0].rows, 2);
  EXPECT_EQ(book.sheets[0].value(0, 0), json("a"));
  EXPECT_EQ(book.sheets[0].cell(0, 3)->type, 3);  // a date-time keeps its date format
}

}  // namespace
}  // namespace orvakit
