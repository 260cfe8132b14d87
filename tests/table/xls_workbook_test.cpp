// The workbook writer, checked by reading every file back with independent readers.
#include "orvakit/table/xls_workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "orvakit/table/shared_strings.h"
#include "orvakit/table/table_styles.h"
#include "orvakit/util/replace_file.h"
#include "support/test_support.h"
#include "table/xls_readback.h"

namespace orvakit::xls {
namespace {

using lg4c::test::json;
using lg4c::test::readXls;
using lg4c::test::XlsBook;

class WorkbookTest : public lg4c::test::IsolatedTest {};

TEST_F(WorkbookTest, CellsStylesWidthsAndPanesReadBack) {
  // GTEST_SKIP returns from the function it stands in, so the macro is used in the test body
  // itself and nothing after it runs.
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  Workbook book;
  const StyleId header = book.addStyle(header_style());
  const StyleId body = book.addStyle(txt_style());
  CellStyle dated = txt_style();
  dated.numberFormat = "d MMM yyy H:mm:ss AM/PM";
  const StyleId date = book.addStyle(dated);
  EXPECT_EQ(book.addStyle(header_style()), header);  // registered once

  Sheet& sheet = book.addSheet("Measurements");
  sheet.freezePanes(1, 2);
  // 16 * 290 is 4640; both widths are expected back unchanged, without rounding to whole
  // characters.
  sheet.setColumnWidth(0, 16 * 290);
  sheet.setColumnWidth(3, 1850);
  const std::vector<std::string> labels = {"Time", "°C", "m³/m³", "μS/cm", "×", "mm"};
  for (uint32_t col = 0; col < labels.size(); ++col) sheet.writeText(0, col, labels[col], header);
  // A leap day and an afternoon hour: the AM/PM format changes only how the cell is shown, so the
  // value still reads back as 13:05:09.
  sheet.writeDate(1, 0, DateTime{2024, 2, 29, 13, 5, 9}, date);
  sheet.writeText(1, 1, "21.50", body);
  // An empty text with a style must not vanish: it becomes a blank cell, which keeps the column's
  // borders going.
  sheet.writeText(1, 2, "", body);
  sheet.writeText(1, 3, "***", body);
  Sheet& other = book.addSheet("Äußeres");
  other.writeText(0, 0, "alone");
  book.save(temp / "book.xls");

  const XlsBook read = readXls(temp / "book.xls");
  ASSERT_EQ(read.sheets.size(), 2u);
  const auto& s = read.sheets[0];
  EXPECT_EQ(s.name, "Measurements");
  EXPECT_EQ(read.sheets[1].name, "Äußeres");
  EXPECT_EQ(read.sheets[1].value(0, 0), json("alone"));
  EXPECT_TRUE(s.frozen);
  // freezePanes takes rows, then columns: (1, 2) reads back as a horizontal split of 1 and a
  // vertical split of 2.
  EXPECT_EQ(s.horzSplit, 1);
  EXPECT_EQ(s.vertSplit, 2);
  EXPECT_EQ(s.widths.at(0), 4640);
  EXPECT_EQ(s.widths.at(3), 1850);
  EXPECT_TRUE(s.cellsInOrder);
  for (int col = 0; col < static_cast<int>(labels.size()); ++col) {
    EXPECT_EQ(s.value(0, col), json(labels[static_cast<size_t>(col)]));
    const auto& format = read.formatOf(*s.cell(0, col));
    EXPECT_TRUE(format.bold);
    EXPECT_EQ(format.font, "Arial");
    EXPECT_EQ(format.pattern, 1);
    EXPECT_EQ(format.patternColour, colour::Grey25);
    EXPECT_EQ(format.backgroundColour, colour::Red);
    EXPECT_EQ(std::vector<int>({format.left, format.right, format.top, format.bottom}), std::vector<int>({1, 1, 1, 1}));
    EXPECT_EQ(format.horizontal, 2);
    EXPECT_EQ(format.vertical, 1);
    EXPECT_TRUE(format.wrap);
  }
  // xlrd tells a date from a plain number by the cell's number format, so type 3 also shows that
  // the style reached the cell.
  EXPECT_EQ(s.cell(1, 0)->type, 3);
  EXPECT_EQ(s.value(1, 0), "2024-02-29 13:05:09");
  EXPECT_EQ(read.formatOf(*s.cell(1, 0)).numberFormat, json("d MMM yyy H:mm:ss AM/PM"));
  EXPECT_EQ(s.value(1, 1), json("21.50"));
  EXPECT_EQ(s.cell(1, 2)->type, 6);  // blank, carrying the body style
  const auto& bodyFormat = read.formatOf(*s.cell(1, 2));
  EXPECT_FALSE(bodyFormat.bold);
  // The body style draws borders at the left and right only, unlike the header style with all
  // four.
  EXPECT_EQ(std::vector<int>({bodyFormat.left, bodyFormat.right, bodyFormat.top, bodyFormat.bottom}),
            std::vector<int>({1, 1, 0, 0}));
  EXPECT_EQ(bodyFormat.pattern, 0);
  EXPECT_EQ(s.value(1, 3), json("***"));
}

TEST_F(WorkbookTest, NumbersKeepTheirExactValue) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  // Compact (RK) and full (NUMBER) forms alike must give back the very same double.
  const std::vector<double> numbers = {0,     1,        -1,    42,     536870911, -536870912, 536870912, 0.5,
                                       1.25,  -3.07,    12.34, 0.1,    3.14159265358979, 1e-300, -2.5e12,
                                       1e15 + 1, 4095.99, 65535, 0.01, 123456.78};
  // 536870911 and -536870912 are the ends of the 30-bit integers that RK can hold, and 536870912
  // is one past them. 12.34 can be kept as 1234 with a division by 100, while 3.14159265358979
  // needs the full double.
  Workbook book;
  Sheet& sheet = book.addSheet("Numbers");
  for (uint32_t row = 0; row < numbers.size(); ++row) sheet.writeNumber(row, 0, numbers[row]);
  book.save(temp / "numbers.xls");

  const XlsBook read = readXls(temp / "numbers.xls");
  ASSERT_EQ(read.sheets.size(), 1u);
  for (size_t row = 0; row < numbers.size(); ++row) {
    const auto* cell = read.sheets[0].cell(static_cast<int>(row), 0);
    ASSERT_NE(cell, nullptr) << row;
    EXPECT_EQ(cell->type, 2);
    // Compared for equality, not within a tolerance: a compact form that loses even the last bit
    // of a number is an error here.
    EXPECT_EQ(std::stod(cell->value), numbers[row]) << "row " << row << " read " << cell->value;
  }
}

TEST_F(WorkbookTest, LongSharedStringsContinueAcrossRecords) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  // Enough text for several CONTINUE records, with single texts split across records in
  // both the one-byte and the UTF-16 form, and characters outside the BMP at both parities.
  std::vector<std::string> texts;
  // 9000 one-byte characters are more than the 8224 bytes a record may hold, so this text must be
  // split. The letters cycle, so that a byte lost or doubled at the seam shifts everything after
  // it; a run of one letter would show only a wrong length.
  std::string latin(9000, 'a');
  for (size_t i = 0; i < latin.size(); ++i) latin[i] = static_cast<char>('a' + i % 26);
  texts.push_back(latin);
  std::string wide;
  // The μ forces the two-byte form on the whole text, so these 3000 characters take 6000 bytes.
  for (int i = 0; i < 3000; ++i) wide += i % 2 ? "μ" : "°";
  texts.push_back(wide);
  // Short texts such as this one and "ab" move the place at which the long text after them meets
  // the end of a record.
  texts.push_back("x");
  std::string faces;
  // Each face is a surrogate pair, so 2500 of them make 5000 UTF-16 units or 10000 bytes: more
  // than one record, with seams that may fall next to a pair or inside it.
  for (int i = 0; i < 2500; ++i) faces += "\xF0\x9F\x98\x80";  // U+1F600
  texts.push_back(faces);
  texts.push_back("ab");
  texts.push_back(faces + "!");
  // Many short texts follow, so that seams also fall between texts and in their headers. Texts 0,
  // 3, 6 and so on end in " °C", the others in " m³".
  for (int i = 0; i < 2000; ++i) texts.push_back("value " + std::to_string(i) + (i % 3 ? " m³" : " °C"));

  Workbook book;
  Sheet& sheet = book.addSheet("Texts");
  for (uint32_t row = 0; row < texts.size(); ++row) {
    sheet.writeText(row, 0, texts[row]);
    sheet.writeText(row, 1, texts[row]);  // the same text again: shared
  }
  book.save(temp / "texts.xls");

  const XlsBook read = readXls(temp / "texts.xls");
  ASSERT_EQ(read.sheets.size(), 1u);
  ASSERT_EQ(read.sheets[0].rows, static_cast<int>(texts.size()));
  for (size_t row = 0; row < texts.size(); ++row) {
    const int r = static_cast<int>(row);
    // ASSERT stops at the first wrong row: after one bad seam the later texts are likely wrong as
    // well, and would only flood the output.
    ASSERT_EQ(read.sheets[0].value(r, 0), json(texts[row])) << "row " << row;
    ASSERT_EQ(read.sheets[0].value(r, 1), json(texts[row])) << "row " << row;
  }
}

TEST(SharedStringsTest, EachDistinctTextIsStoredOnce) {
  SharedStrings strings;
  // The first round hands out the indexes 0 to 4999 in order of arrival, and the second must find
  // the same ones. That leaves 5000 texts stored and 10000 references counted.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(strings.add("t" + std::to_string(i)), static_cast<uint32_t>(i));
  EXPECT_EQ(strings.uniqueCount(), 5000u);
  EXPECT_EQ(strings.referenceCount(), 10000u);
  // Lookup respects case: "t1" is found again, while "T1" becomes a new entry.
  EXPECT_NE(strings.add("t1"), strings.add("T1"));

  // Texts beyond ASCII, in one-byte and in two-byte form, are found again as well.
  for (const char* text : {"20 \xC2\xB0" "C", "5 \xE2\x82\xAC"}) {
    const uint32_t index = strings.add(text);
    EXPECT_EQ(strings.add(text), index) << text;
  }
  // The degree sign must count in the comparison. The literal is in two pieces because C is a
  // hexadecimal digit, which the escape \xB0 would otherwise swallow.
  EXPECT_NE(strings.add("20 C"), strings.add("20 \xC2\xB0" "C"));

  // A text longer than a cell may hold is refused and leaves the table as it was.
  const uint32_t unique = strings.uniqueCount(), references = strings.referenceCount();
  // A cell of this format holds at most 32767 characters. The refused text may raise neither
  // count, or the totals would no longer match the table's contents.
  EXPECT_THROW(strings.add(std::string(40000, 'x')), std::length_error);
  EXPECT_EQ(strings.uniqueCount(), unique);
  EXPECT_EQ(strings.referenceCount(), references);
}

TEST_F(WorkbookTest, CellsWrittenOutOfOrderAreStoredInOrderAndTheLastWriteWins) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  Workbook book;
  Sheet& sheet = book.addSheet("Mixed");
  // Filled column by column, while the file stores cells by row, so the writer has to put them in
  // order.
  for (uint32_t col = 0; col < 3; ++col)
    for (uint32_t row = 0; row < 3; ++row) sheet.writeText(row, col, "r" + std::to_string(row) + "c" + std::to_string(col));
  for (uint32_t row = 3; row < 6; ++row) sheet.writeNumber(row, 0, row);
  // The rewrites cover text over text, number over number, text over number and number over text.
  // None adds a cell: 9 texts and 3 numbers stay 12 cells.
  sheet.writeText(1, 1, "again");
  sheet.writeNumber(4, 0, -4);
  sheet.writeText(4, 0, "last");
  sheet.writeNumber(0, 0, 0.25);
  book.save(temp / "mixed.xls");

  const XlsBook read = readXls(temp / "mixed.xls");
  ASSERT_EQ(read.sheets.size(), 1u);
  const auto& s = read.sheets[0];
  EXPECT_TRUE(s.cellsInOrder);
  EXPECT_EQ(s.value(0, 0), "0.25");
  EXPECT_EQ(s.value(1, 1), json("again"));
  EXPECT_EQ(s.value(2, 2), json("r2c2"));
  EXPECT_EQ(s.value(0, 2), json("r0c2"));
  EXPECT_EQ(s.value(4, 0), json("last"));
  // The reader gives numbers back as floating-point values, so the 5 written above reads as 5.0.
  EXPECT_EQ(s.value(5, 0), "5.0");
  EXPECT_EQ(s.cells.size(), 12u);
}

TEST_F(WorkbookTest, RejectsBadNamesCellsOutsideTheSheetAndWritesAfterSaving) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  Workbook book;
  Sheet& sheet = book.addSheet("Data");
  // "DATA" is refused beside "Data" because sheet names are compared without regard to case. The
  // last name has 26 letters and 6 digits, 32 characters, one too many.
  for (const std::string name : {"", "a/b", "a\\b", "x:y", "what?", "a*", "[1]", "Data", "DATA",
                                 "abcdefghijklmnopqrstuvwxyz123456"})
    EXPECT_THROW(book.addSheet(name), TableError) << name;
  // The degree sign takes two bytes in UTF-8, so this name is 32 bytes long: the limit must count
  // characters, not bytes.
  EXPECT_NO_THROW(book.addSheet("abcdefghijklmnopqrstuvwxyz°1234"));  // 31 characters
  // Rows run from 0 to 65535 and columns from 0 to 255; these indexes are the first ones outside,
  // and the very last cell is written below.
  EXPECT_THROW(sheet.writeText(65536, 0, "x"), std::out_of_range);
  EXPECT_THROW(sheet.writeNumber(0, 256, 1), std::out_of_range);
  EXPECT_THROW(sheet.freezePanes(65537, 0), std::out_of_range);
  EXPECT_NO_THROW(sheet.writeNumber(65535, 255, 1));
  book.save(temp / "limits.xls");
  // Saving ends the workbook: neither a further cell nor a second save is accepted, even under
  // another file name.
  EXPECT_THROW(sheet.writeText(0, 0, "late"), std::logic_error);
  EXPECT_THROW(book.save(temp / "again.xls"), std::logic_error);
  EXPECT_EQ(readXls(temp / "limits.xls").sheets.at(0).value(65535, 255), "1.0");
}

TEST_F(WorkbookTest, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  const auto folder = temp / "out";
  std::filesystem::create_directory(folder);
  lg4c::test::writeFile(folder / "out.xls", "old content");
  {
    // The block ends the workbook's life before the folder is listed, so the listing shows what
    // remains once the writer is gone.
    Workbook book;
    book.addSheet("One").writeText(0, 0, "new");
    book.save(folder / "out.xls");
  }
  EXPECT_EQ(readXls(folder / "out.xls").sheets.at(0).value(0, 0), json("new"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The listing has to hold exactly this one name: a temporary file left beside the target would
  // appear as a second.
  EXPECT_EQ(names, std::vector<std::string>({"out.xls"}));

  Workbook failing;
  failing.addSheet("One").writeText(0, 0, "x");
  // A missing parent folder is an error and is not created on the way.
  EXPECT_THROW(failing.save(temp / "missing" / "out.xls"), TracedError);
  EXPECT_FALSE(std::filesystem::exists(temp / "missing"));

  Workbook empty;
  // A workbook without sheets is refused before any file appears.
  EXPECT_THROW(empty.save(temp / "empty.xls"), std::logic_error);
  EXPECT_FALSE(std::filesystem::exists(temp / "empty.xls"));
}

TEST_F(WorkbookTest, LibreOfficeReadsTheSameCells) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  Workbook book;
  const StyleId bold = book.addStyle(header_style());
  Sheet& first = book.addSheet("First");
  first.freezePanes(1, 0);
  first.writeText(0, 0, "Measurement Time", bold);
  first.writeText(0, 1, "°C", bold);
  first.writeText(0, 2, "μS/cm", bold);
  first.writeText(1, 0, "01 Jan 2024 12:00 AM");
  first.writeNumber(1, 1, 21.5);
  first.writeNumber(1, 2, 1234);
  first.writeText(2, 0, "×");
  first.writeText(2, 1, "***");
  first.writeNumber(2, 2, -0.25);
  Sheet& second = book.addSheet("Second");
  second.writeText(0, 0, "m³/m³");
  second.writeNumber(0, 1, 7);
  book.save(temp / "lo.xls");

  // The command below gives LibreOffice a profile inside the test's own folder, so that a copy
  // already running for the user does not take over the conversion.
  const auto out = temp / "csv";
  // All sheets, UTF-8, comma-separated, each into "<name>-<sheet>.csv".
  const auto result = lg4c::test::runCommand(
      "cd '" + temp.path().string() + "' && libreoffice -env:UserInstallation=file://" + temp.path().string() +
      "/lo-profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "
      "--outdir '" + out.string() + "' lo.xls");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // CSV carries values without styles, and the numbers have no fixed format: 21.5 and 1234 come
  // out as short as they were written.
  EXPECT_EQ(lg4c::test::readFile(out / "lo-First.csv"),
            "Measurement Time,°C,μS/cm\n01 Jan 2024 12:00 AM,21.5,1234\n×,***,-0.25\n");
  EXPECT_EQ(lg4c::test::readFile(out / "lo-Second.csv"), "m³/m³,7\n");
}

// Records beyond one sheet continue on further sheets with the same header rows.
// Two sheet series as processing writes them: a sheet of texts, and a sheet whose time texts
// come on another thread as deferred texts or, for comparison, in order on this thread.
std::string twoSeries(const std::filesystem::path& file, bool deferred) {
  constexpr uint64_t kRows = 66'000;  // past one sheet
  // Mostly the first sheet's times, some new, some repeated, one beyond ASCII.
  const auto rawTime = [](uint64_t i) -> std::string {
    // Record 3 gives "shifted 3" and 5003 "shifted 5003"; records 5, 7005 and so on share "again".
    // The rest repeat texts of the other series, so settling meets both known and new texts.
    if (i % 5000 == 3) return std::string("shifted ").append(std::to_string(i));
    if (i % 7000 == 5) return "again";
    if (i == 11) return "20 \xC2\xB0" "C";
    return std::string("t").append(std::to_string(i));
  };
  Workbook book;
  // One header row leaves 65535 records to a sheet, so the 66000 rows put 465 on a second one.
  SheetSeries processed(book, "Processed", 1), raw(book, "Unprocessed", 1);
  for (SheetSeries* series : {&processed, &raw}) series->writeHeaderText(0, 0, "Measurement Time", kDefaultStyle);
  // With a set, the cells only take places whose texts come later; with null, the texts are
  // written at once. The numbers beside them are the same either way.
  const auto writeRaw = [&](DeferredTexts* texts) {
    for (uint64_t i = 0; i < kRows; ++i) {
      if (texts) raw.writeDeferredText(i, 0, *texts);
      else raw.writeText(i, 0, rawTime(i));
      raw.writeNumber(i, 1, static_cast<double>(i % 4096));
    }
  };
  const auto writeProcessed = [&] {
    for (uint64_t i = 0; i < kRows; ++i) {
      processed.writeText(i, 0, std::string("t").append(std::to_string(i)));
      processed.writeText(i, 1, std::to_string(i % 400).append(".5"));
    }
  };
  if (deferred) {
    // Both raw sheets exist before the thread starts, as the count shows, so the thread need not
    // add one to the book that this thread is using.
    raw.reserveRows(kRows);
    EXPECT_EQ(raw.sheetCount(), 2u);
    DeferredTexts& texts = book.deferTexts();
    std::thread rawSheet(writeRaw, &texts);
    writeProcessed();
    // The thread must be done before this one writes to the raw sheet and settles the set.
    rawSheet.join();
    raw.sheet(0).writeDeferredText(0, 3, texts);  // out of order: kept aside until saving
    // Texts are asked for by their number in the set. The raw rows were written in order, so
    // number n is record n, and the one written last is number 66000, which gets "late".
    book.settle(texts, [&](uint32_t n) { return n < kRows ? rawTime(n) : std::string("late"); });
  } else {
    // The order matters for equal files: shared texts are numbered as they arrive, and deferred
    // ones join after the processed series, so here that series also comes first.
    writeProcessed();
    writeRaw(nullptr);
    raw.sheet(0).writeText(0, 3, "late");
  }
  book.save(file);
  return orvakit::readWholeFile(file).value_or("");
}

TEST_F(WorkbookTest, DeferredTextsWrittenBesideGiveTheFileOfTextsWrittenInOrder) {
  const std::string inOrder = twoSeries(temp / "in-order.xls", false);
  const std::string deferred = twoSeries(temp / "deferred.xls", true);
  // A file that cannot be read comes back as an empty string; without this check two failures
  // would compare as equal.
  ASSERT_GT(inOrder.size(), 100'000u);
  // Compared inside EXPECT_TRUE so that a difference does not print two large binary files.
  EXPECT_TRUE(inOrder == deferred) << "the files differ";
}

TEST_F(WorkbookTest, DeferredTextsAreSettledOnceBeforeSavingAndBelongToOneSetASheet) {
  Workbook book;
  Sheet& sheet = book.addSheet("Raw");
  DeferredTexts& first = book.deferTexts();
  DeferredTexts& second = book.deferTexts();
  sheet.writeDeferredText(0, 0, first);
  // The sheet took the first set with its first deferred cell and accepts no other after that.
  EXPECT_THROW(sheet.writeDeferredText(1, 0, second), std::logic_error);
  book.settle(second, [](uint32_t) { return std::string("never asked"); });
  // The refused save leaves the workbook usable: the set is settled next and the same book is
  // saved further down.
  EXPECT_THROW(book.save(temp / "unsettled.xls"), std::logic_error);
  book.settle(first, [](uint32_t n) { return std::string("text ").append(std::to_string(n)); });
  EXPECT_THROW(book.settle(first, [](uint32_t) { return std::string(); }), std::logic_error);
  EXPECT_THROW(sheet.writeDeferredText(1, 0, first), std::logic_error);
  book.save(temp / "settled.xls");
  // Skips only here, since the rules above can be checked without a reader.
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  EXPECT_EQ(readXls(temp / "settled.xls").sheets.at(0).value(0, 0), json("text 0"));
}

TEST_F(WorkbookTest, SeventyThousandRowsContinueOnFurtherSheets) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  constexpr uint64_t kRecords = 70'000;
  Workbook book;
  const StyleId bold = book.addStyle(header_style());
  SheetSeries processed(book, "Processed", 3);
  SheetSeries raw(book, "Unprocessed", 3);
  // Set once on the series, the panes, width and header rows must appear on each of its sheets,
  // including those that are added later.
  for (SheetSeries* series : {&processed, &raw}) {
    series->freezePanes(3, 0);
    series->setColumnWidth(0, 16 * 290);
    series->writeHeaderText(0, 0, "book.xls", bold);
    series->writeHeaderText(1, 0, "70000 records", bold);
    series->writeHeaderText(2, 0, "Measurement Time", bold);
  }
  processed.writeHeaderText(0, 1, "Port 1", bold);
  processed.writeHeaderText(2, 1, "°C", bold);
  for (uint64_t i = 0; i < kRecords; ++i) {
    const std::string time = "t" + std::to_string(i);
    processed.writeText(i, 0, time);
    // Records 7, 1007, 2007 and so on hold "***"; record 401 holds "1.5".
    processed.writeText(i, 1, i % 1000 == 7 ? "***" : std::to_string(i % 400) + ".5");
    raw.writeText(i, 0, time);
    raw.writeNumber(i, 1, static_cast<double>(i % 4096));
  }
  EXPECT_EQ(processed.sheetCount(), 2u);
  book.save(temp / "year.xls");

  const XlsBook read = readXls(temp / "year.xls");
  ASSERT_EQ(read.sheets.size(), 4u);
  EXPECT_EQ(read.sheets[0].name, "Processed");
  EXPECT_EQ(read.sheets[1].name, "Processed (2)");
  EXPECT_EQ(read.sheets[2].name, "Unprocessed");
  EXPECT_EQ(read.sheets[3].name, "Unprocessed (2)");
  // Three header rows leave 65533 records to the first sheet of a series. The other 4467 go to the
  // second, which then has 4470 rows.
  const uint64_t perSheet = 65536 - 3;
  for (size_t index = 0; index < 4; ++index) {
    const auto& sheet = read.sheets[index];
    const bool isRaw = index >= 2;
    // Each series has two sheets in a row, so an even index is a first sheet starting at record 0,
    // and an odd one continues at record 65533.
    const uint64_t first = index % 2 == 0 ? 0 : perSheet;
    const uint64_t count = index % 2 == 0 ? perSheet : kRecords - perSheet;
    SCOPED_TRACE(sheet.name);
    EXPECT_EQ(sheet.rows, static_cast<int>(3 + count));
    EXPECT_TRUE(sheet.frozen);
    EXPECT_EQ(sheet.horzSplit, 3);
    EXPECT_EQ(sheet.vertSplit, 0);
    EXPECT_EQ(sheet.widths.at(0), 4640);
    EXPECT_TRUE(sheet.cellsInOrder);
    EXPECT_EQ(sheet.value(0, 0), json("book.xls"));
    EXPECT_EQ(sheet.value(1, 0), json("70000 records"));
    EXPECT_EQ(sheet.value(2, 0), json("Measurement Time"));
    EXPECT_TRUE(read.formatOf(*sheet.cell(2, 0)).bold);
    if (!isRaw) {
      EXPECT_EQ(sheet.value(2, 1), json("°C"));
    }
    size_t mismatches = 0;
    for (uint64_t i = first; i < first + count; ++i) {
      // Record 65533 is the first of a second sheet and stands in row 3, right under the headers.
      // It reads "4093.0" in the raw series and "333.5" in the processed one.
      const int row = static_cast<int>(3 + i - first);
      const std::string expected =
          isRaw ? std::to_string(i % 4096) + ".0" : json(i % 1000 == 7 ? "***" : std::to_string(i % 400) + ".5");
      if (sheet.value(row, 0) == json("t" + std::to_string(i)) && sheet.value(row, 1) == expected) continue;
      // Only the first four wrong rows are printed; the check after the loop reports the full
      // number.
      if (++mismatches < 5) ADD_FAILURE() << "row " << row << ": " << sheet.value(row, 0) << " " << sheet.value(row, 1);
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

}  // namespace
}  // namespace orvakit::xls
