// The workbook of a processed document, read back with an independent reader.
#include <gmock/gmock.h>

#include <any>
#include <filesystem>

#include "devicedb/excel_export.h"
#include "export_fixtures.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/orvasec.h"
#include "sensorlib/registry.h"
#include "table/xls_readback.h"

namespace lg4c::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;
using sensorlib::EC;
using sensorlib::PERVOLWATER;
using sensorlib::TEMPC;

// An .xls sheet has at most 65536 rows and three of them are headers, which leaves 65533 records
// per sheet.
constexpr int kRowsPerSheet = 65536 - 3;

class WorkbookTest : public ExportTest {
 protected:
  // Exports to the named file and reads it back. Checks therefore see what was saved and not the
  // exporter's own state.
  XlsBook exportAndRead(const sensorlib::Preferences& preferences = downloadPreferences()) {
    pushToExcel(db(), book(), preferences);
    return readXls(book());
  }
  fs::path book() const { return temp / "North Field.xls"; }

  // The text a processed cell must show for record i of a cooked pair.
  std::string cookedText(sensorlib::TypeId type, int port, int sensorNum, long i) {
    // Throws if the pair is not cooked yet, so call this after cooking or exporting. The expected
    // text uses the library's own formatting, so these comparisons prove that each value lands in
    // the right cell; the fixed readings in the tests check the numbers themselves.
    const CookedSeries& cooked = db().cookPortCache.at({type, port});
    return cooked.valid(i) ? sensorlib::formatCooked(sensorlib::pyFormat(type, sensorNum), cooked.values(i)) : "***";
  }
};

void expectHeaderCell(const XlsBook& book, const XlsSheet& sheet, int row, int col, const std::string& text) {
  SCOPED_TRACE(sheet.name + " header " + std::to_string(row) + "," + std::to_string(col));
  // A missing cell ends the helper here, before the format lookup would dereference a null
  // pointer.
  ASSERT_NE(sheet.cell(row, col), nullptr);
  EXPECT_EQ(sheet.value(row, col), json(text));
  EXPECT_TRUE(book.formatOf(*sheet.cell(row, col)).bold);
}

TEST_F(WorkbookTest, BothSheetsHoldTheirCellTables) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  // One sensor with three outputs, one with a single output, two empty ports and one unknown
  // number cover the different header texts in one workbook.
  storePorts({122, 255, 251, 0, 255});
  storeRecords(10, [](long i) { return ktReading(900 + 20 * i, 40 + i, 650 + 2 * i); });
  db().genCookedPortCache(downloadPreferences());
  const XlsBook book = exportAndRead();

  ASSERT_EQ(book.sheets.size(), 2u);
  const XlsSheet& processed = book.sheets[0];
  const XlsSheet& raw = book.sheets[1];
  EXPECT_EQ(processed.name, "Processed");
  EXPECT_EQ(raw.name, "Unprocessed");
  for (const XlsSheet* sheet : {&processed, &raw}) {
    EXPECT_TRUE(sheet->frozen) << sheet->name;
    EXPECT_EQ(sheet->horzSplit, 3) << sheet->name;
    EXPECT_EQ(sheet->vertSplit, 0) << sheet->name;
    EXPECT_EQ(sheet->widths.at(0), 16 * 290) << sheet->name;
    // Three header rows and ten records.
    EXPECT_EQ(sheet->rows, 13) << sheet->name;
    expectHeaderCell(book, *sheet, 0, 0, "North Field.xls");
    expectHeaderCell(book, *sheet, 1, 0, "10 records");
    expectHeaderCell(book, *sheet, 2, 0, "Measurement Time");
  }

  // Port 1 (KT3) shows three outputs, port 3 (TPX) one; ports 2 and 5 have no sensor and port 4
  // a number the catalogue does not know.
  const std::string kt3 = "KT3 Moisture/Temp/EC", tpx = "TPX Temperature";
  const std::string celsius = sensorlib::dataType(TEMPC).unicodeShortName;
  const std::vector<std::array<std::string, 3>> processedHeader{
      {"Port 1", kt3, "% VWC"}, {"Port 1", kt3, celsius}, {"Port 1", kt3, "EC dS/m"}, {"Port 3", tpx, celsius}};
  // One time column and the four outputs. Ports without an output get no column here.
  EXPECT_EQ(processed.cols, 5);
  for (int k = 1; k <= 4; ++k)
    for (int row = 0; row < 3; ++row) expectHeaderCell(book, processed, row, k, processedHeader[k - 1][row]);
  const std::vector<std::string> rawSensors{kt3, "None Selected", tpx, "Unknown", "None Selected"};
  // The raw sheet has the time and all five ports, whether or not a sensor is set.
  EXPECT_EQ(raw.cols, 6);
  for (int p = 1; p <= 5; ++p) {
    expectHeaderCell(book, raw, 0, p, "Port " + std::to_string(p) + " (raw)");
    expectHeaderCell(book, raw, 1, p, rawSensors[p - 1]);
    expectHeaderCell(book, raw, 2, p, "Unprocessed");
  }

  const RawMatrix records = db().getRawTableData();
  // Must follow the column order of the processed sheet: by port, then by the order of the
  // sensor's outputs.
  const std::vector<std::pair<sensorlib::TypeId, int>> columns{{PERVOLWATER, 1}, {TEMPC, 1}, {EC, 1}, {TEMPC, 3}};
  for (long i = 0; i < 10; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const int row = 3 + static_cast<int>(i);
    const std::string time = orvakit::orvaToAsciiClean(1000 + 300 * i);
    EXPECT_EQ(processed.value(row, 0), json(time));
    EXPECT_EQ(raw.value(row, 0), json(time));
    for (int k = 1; k <= 4; ++k) {
      const auto [type, port] = columns[k - 1];
      EXPECT_EQ(processed.cell(row, k)->type, 1) << "processed cells are text";
      EXPECT_EQ(processed.value(row, k), json(cookedText(type, port, port == 1 ? 122 : 251, i)));
    }
    for (int p = 1; p <= 5; ++p) {
      ASSERT_NE(raw.cell(row, p), nullptr);
      EXPECT_EQ(raw.cell(row, p)->type, 2) << "raw channels are numbers";
      // Column 0 of the raw matrix is the time, so port p is column p in both the matrix and the
      // sheet.
      EXPECT_DOUBLE_EQ(std::stod(raw.value(row, p)), static_cast<double>(records(i, p)));
    }
  }
  // Known readings: temperature code 650 is 25.0 °C, EC code 40 is 0.40 dS/m.
  EXPECT_EQ(processed.value(3, 2), json("25.0"));
  EXPECT_EQ(processed.value(3, 3), json("0.40"));
}

TEST_F(WorkbookTest, AnInvalidValueShowsStarsOnlyInItsCell) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  storePorts({122, 255, 255, 255, 255});
  // Record 4's temperature field has every bit set: out of range, while its water content and
  // EC are fine.
  storeRecords(8, [](long i) { return ktReading(1000, 60, i == 4 ? 1023 : 650); });
  const XlsBook book = exportAndRead();  // cooks what the cache lacks
  const XlsSheet& processed = book.sheet("Processed");
  for (int row = 3; row < 11; ++row) {
    SCOPED_TRACE(row);
    EXPECT_NE(processed.value(row, 1), json("***"));
    // Record 4 is on row 7, after the three header rows. Its code 1023 would convert to 62.3 °C
    // but is flagged invalid, so stars appear; code 650 gives 25.0.
    EXPECT_EQ(processed.value(row, 2), json(row == 7 ? "***" : "25.0"));
    EXPECT_EQ(processed.value(row, 3), json("0.60"));
  }
}

TEST_F(WorkbookTest, SeventyThousandRecordsContinueOnFurtherSheets) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  // 70000 records are 4467 more than one sheet holds, so each table needs exactly one further
  // sheet.
  constexpr long kRecords = 70000;
  storePorts({122, 255, 255, 255, 255});
  // The remainders keep every code inside its bit field: at most 1799 of 4095 for permittivity,
  // 499 of 1023 for EC and 899 of 1023 for temperature.
  storeRecords(kRecords, [](long i) { return ktReading(800 + i % 1000, i % 500, 500 + i % 400); });
  db().genCookedPortCache(downloadPreferences());
  const XlsBook book = exportAndRead();

  std::vector<std::string> names;
  for (const XlsSheet& sheet : book.sheets) names.push_back(sheet.name);
  // Each continuation comes right after the sheet it continues, so both processed sheets stand
  // before the raw ones.
  EXPECT_THAT(names, ElementsAre("Processed", "Processed (2)", "Unprocessed", "Unprocessed (2)"));
  const std::array<const XlsSheet*, 2> processed{&book.sheet("Processed"), &book.sheet("Processed (2)")};
  const std::array<const XlsSheet*, 2> raw{&book.sheet("Unprocessed"), &book.sheet("Unprocessed (2)")};
  // Further sheets repeat the frozen header rows and the column width. Their record count is the
  // total, not the share on that sheet.
  for (const XlsSheet* sheet : {processed[1], raw[1]}) {
    EXPECT_EQ(sheet->rows, 3 + kRecords - kRowsPerSheet) << sheet->name;
    EXPECT_EQ(sheet->horzSplit, 3) << sheet->name;
    EXPECT_EQ(sheet->widths.at(0), 16 * 290) << sheet->name;
    expectHeaderCell(book, *sheet, 0, 0, "North Field.xls");
    expectHeaderCell(book, *sheet, 1, 0, "70000 records");
  }
  expectHeaderCell(book, *processed[1], 2, 3, "EC dS/m");
  expectHeaderCell(book, *raw[1], 0, 5, "Port 5 (raw)");

  const RawMatrix records = db().getRawTableData();
  for (long i = 0; i < kRecords; ++i) {
    // Record 65532 fills the last row of the first sheet; record 65533 goes to row 3 of the
    // second.
    const XlsSheet& p = *processed[i / kRowsPerSheet];
    const XlsSheet& r = *raw[i / kRowsPerSheet];
    const int row = 3 + static_cast<int>(i % kRowsPerSheet);
    const std::string time = json(orvakit::orvaToAsciiClean(1000 + 300 * i));
    // Fatal checks stop at the first wrong cell, where a shifted row would otherwise report tens
    // of thousands of failures.
    ASSERT_EQ(p.value(row, 0), time) << "record " << i;
    ASSERT_EQ(p.value(row, 1), json(cookedText(PERVOLWATER, 1, 122, i))) << "record " << i;
    ASSERT_EQ(p.value(row, 2), json(cookedText(TEMPC, 1, 122, i))) << "record " << i;
    ASSERT_EQ(p.value(row, 3), json(cookedText(EC, 1, 122, i))) << "record " << i;
    ASSERT_EQ(r.value(row, 0), time) << "record " << i;
    for (int c = 1; c <= 5; ++c)
      ASSERT_DOUBLE_EQ(std::stod(r.value(row, c)), static_cast<double>(records(i, c))) << "record " << i;
  }
}

TEST_F(WorkbookTest, ARowThatCannotBeBuiltEndsTheProcessedSheetThere) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  constexpr long kRecords = 5000, kBuilt = 4100;  // rows are formatted in batches: the break falls in the second
  storePorts({122, 255, 255, 255, 255});
  storeRecords(kRecords, [](long) { return ktReading(900, 40, 650); });
  db().genCookedPortCache(downloadPreferences());
  CookedSeries& ec = db().cookPortCache.at({EC, 1});
  // Cuts the cached EC series to its first 4100 values while the other series keep 5000, so record
  // 4100 is the first whose row cannot be built. The cache is already filled, and the export works
  // from this shortened series.
  ec.values.conservativeResize(kBuilt);
  ec.valid.conservativeResize(kBuilt);
  const XlsBook book = exportAndRead();

  const XlsSheet& processed = book.sheet("Processed");
  // The rows before the break are all kept, including the 4 from the second batch.
  EXPECT_EQ(processed.rows, 3 + kBuilt);
  EXPECT_EQ(processed.value(3 + kBuilt - 1, 3), json("0.40"));
  // The raw sheet does not depend on cooked values and still lists all 5000 records.
  EXPECT_EQ(book.sheet("Unprocessed").rows, 3 + kRecords);
}

TEST_F(WorkbookTest, WithoutRecordsOrOutputsTheSheetsHoldTheirHeaders) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  storePorts({122, 255, 255, 255, 255});
  {
    SCOPED_TRACE("no records");
    const XlsBook book = exportAndRead();
    for (const char* name : {"Processed", "Unprocessed"}) {
      const XlsSheet& sheet = book.sheet(name);
      EXPECT_EQ(sheet.rows, 3) << name;
      EXPECT_EQ(sheet.value(1, 0), json("0 records")) << name;
    }
    // Output headers come from the port settings, so they appear without any record.
    EXPECT_EQ(book.sheet("Processed").value(2, 1), json("% VWC"));
  }
  // Starts on a new file, so the ports stored above cannot supply outputs to the second case.
  freshDatabase();
  storePorts({255, 255, 255, 255, 255});
  storeRecords(4, [](long) { return ktReading(1000, 60, 650); });
  {
    SCOPED_TRACE("no port shows an output");
    const XlsBook book = exportAndRead();
    const XlsSheet& processed = book.sheet("Processed");
    EXPECT_EQ(processed.rows, 3);
    // Only the time column is left.
    EXPECT_EQ(processed.cols, 1);
    EXPECT_EQ(processed.value(1, 0), json("0 records"));
    const XlsSheet& raw = book.sheet("Unprocessed");
    // Without an output there are no processed rows, and both sheets carry that count of 0. The
    // raw sheet still lists the four stored records, hence 7 rows with the last one at 1000 + 3 *
    // 300 = 1900.
    EXPECT_EQ(raw.value(1, 0), json("0 records"));
    EXPECT_EQ(raw.rows, 7);
    EXPECT_EQ(raw.value(6, 0), json(orvakit::orvaToAsciiClean(1900)));
  }
}

// Needs no workbook reader, since only the messages on the bus are checked.
TEST_F(WorkbookTest, ProgressIsPublishedWhileWriting) {
  storePorts({122, 255, 255, 255, 255});
  storeRecords(3, [](long) { return ktReading(1000, 60, 650); });
  std::vector<PublishStatus> published;
  // The subscription is held in a variable so that it stays in place during the export. The cast
  // throws if the payload is of another type.
  auto subscription = orvakit::bus().subscribe(kPublishStatus, [&](const std::any& payload) {
    published.push_back(std::any_cast<PublishStatus>(payload));
  });
  pushToExcel(db(), book(), downloadPreferences());
  const std::string creating = "Creating Excel File...";
  // The order matters: progress rises to 100, then the status goes back to 0 and "Ready".
  EXPECT_THAT(published, ElementsAre(Pair(10, creating), Pair(50, creating), Pair(90, creating), Pair(100, creating),
                                     Pair(0, "Ready")));
}

TEST_F(WorkbookTest, TheFileNameComesFromTheDeviceAndAFailedSaveLeavesNoFile) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  storePorts({122, 255, 255, 255, 255});
  const fs::path folder = temp / "work";
  fs::create_directories(folder);
  {
    // An export without a path writes to the current folder. The inner block restores the old
    // folder before the files are read back by full path.
    WorkingFolder working(folder);
    // No device row exists yet, so the name falls back to "Unknown".
    pushToExcel(db(), {}, downloadPreferences());
    // "../Field: 7" becomes "_._Field_ 7": the leading dot, the slash and the colon each turn into
    // an underscore, while the second dot stays.
    db().insert("device", {{"name", V("../Field: 7")}, {"timestamp", V(5)}});
    db().commit();
    pushToExcel(db(), {}, downloadPreferences());
  }
  EXPECT_EQ(readXls(folder / "Unknown.xls").sheet("Processed").value(0, 0), json("Unknown.xls"));
  // Characters that could lead out of the folder or cannot stand in a file name are replaced.
  EXPECT_EQ(readXls(folder / "_._Field_ 7.xls").sheet("Unprocessed").value(0, 0), json("_._Field_ 7.xls"));

  // The target folder does not exist. The export must throw and must not create the folder on its
  // way.
  EXPECT_ANY_THROW(pushToExcel(db(), temp / "missing" / "x.xls", downloadPreferences()));
  EXPECT_FALSE(fs::exists(temp / "missing"));
}

}  // namespace
}  // namespace lg4c::test
