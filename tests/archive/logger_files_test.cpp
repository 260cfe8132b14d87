// The per-logger CSV and yearly workbooks hold what the archive holds, as numbers and dates a
// spreadsheet sorts and charts, and grow with each download at the cost of the new records.
#include <gtest/gtest.h>

#include <cmath>

#include "archive/archive_fixture.h"
#include "model/processing.h"
#include "sensorlib/types.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;

// New Year's Eve, 18:00 on the logger's clock: a day of records runs into the next year.
const orvakit::OrvaSeconds kNewYearsEve = orvakit::getOrvaSec(orvakit::DateTime{2024, 12, 31, 18, 0, 0});
// One record every five minutes: 24 * 60 / 5 = 288. Record 0 stands at 18:00 on New Year's Eve and
// record 287 at 17:55 the next day, which is where the expected first and last times below come
// from.
constexpr long kDay = 288;
constexpr std::uint32_t kAllBits = 0xFFFFFFFF;  // no sensor's fields are all ones when valid

// Per record time, per heading: the archived value, absent where it is not valid.
using ArchivedValues = std::map<long long, std::map<std::string, std::optional<double>>>;

// Each test processes saved documents into an archive, then compares the files written with what
// archived() finds in the database. The helpers serve one logger, 4C000321, since folder() names
// its directory outright.
class LoggerFilesTest : public test::IsolatedTest {
 protected:
  // The zone is set before a test body runs, because the expected texts depend on it: the "-07:00"
  // at the end of the CSV times and "Time (MST)" in the workbooks.
  LoggerFilesTest() { test::setTimeZone(environment, "MST7MDT"); }

  // Saves the text as a document and processes it as a download. A report passed in can be reused
  // from call to call, as the growth test does. The failure check does not stop the test, and the
  // path comes back so that a document can be imported again later.
  fs::path process(const std::string& name, const std::string& text, DataFilesReport* report = nullptr) {
    const fs::path file = temp / "documents" / name;
    test::writeFile(file, text);
    DataFilesReport local;
    processDocument(file, report ? report : &local);
    EXPECT_EQ((report ? report : &local)->failure, "");
    return file;
  }

  // Read with SQL alone, apart from the program's own reading.
  ArchivedValues archived(const std::string& deviceid) {
    // The series are asked for in the units set at the moment of the call. After a change of units
    // the same call therefore returns other headings, so a test that wants the old ones has to
    // call this before it saves the new settings.
    MeasurementArchive archive(MeasurementArchive::defaultFile());
    std::map<long long, std::string> headings;
    for (const ArchiveSeries& series : archive.series(deviceid, archive.settings().units))
      headings[series.id] = series.heading();
    SQLite::Database db(MeasurementArchive::defaultFile());
    // The statement reads the whole table in no set order. The outer map, keyed by record time,
    // puts the rows in time order, which the tests rely on when they walk it beside the lines of a
    // file.
    SQLite::Statement query(db, "SELECT series, orvatime, value, valid FROM measurement");
    ArchivedValues values;
    while (query.executeStep()) {
      const auto heading = headings.find(query.getColumn(0).getInt64());
      // Rows of series that were not asked for are passed over, such as those of another logger.
      if (heading == headings.end()) continue;
      // The lookup creates an empty optional before validity is known. A value that is not valid
      // thus still leaves its time and heading in the map, so the record counts stay right and the
      // tests can tell "not valid" from "never archived".
      auto& value = values[query.getColumn(1).getInt64()][heading->second];
      if (query.getColumn(3).getInt()) value = query.getColumn(2).getDouble();
    }
    return values;
  }

  fs::path folder() const { return dataFilesFolder() / "Field 21 (4C000321)"; }
};

// A day across New Year in Denver's zone, with values that are not valid and six hours missing.
std::string newYearDocument(const standin::SimulatedLogger& logger) {
  return test::savedDocument(logger, 0, kDay, [](std::vector<standin::Record>& records) {
    // Ten records, 10 to 19, so from 18:50 to 19:35. They fall in 2024, which is why only that
    // year's workbook is asked for invalid values below.
    for (size_t i = 10; i < 20; ++i) records[i].channels[1] = kAllBits;  // TPX not valid
    // Records 100 to 171 go, 72 * 5 minutes = 6 hours, from 02:20 to 08:15 on 1 January. They are
    // absent altogether, unlike the values above, and 288 - 72 = 216 records remain.
    records.erase(records.begin() + 100, records.begin() + 172);        // six hours missing
  });
}

TEST_F(LoggerFilesTest, TheCsvHoldsTheArchivedValuesWithLocalTimesAndEmptyFieldsWhereNotValid) {
  const auto logger = test::simulatedLogger("4C000321", kNewYearsEve);
  process("4C000321-1-host.lgx", newYearDocument(logger));
  const ArchivedValues values = archived("4C000321");
  ASSERT_EQ(values.size(), static_cast<size_t>(kDay - 72));

  const auto lines = test::csvLines(folder() / "Field 21.csv");
  // One heading line and one line per record. This has to be an assertion that stops the test,
  // because the loop below advances the map's iterator with the lines and would run past its end
  // if there were more of them.
  ASSERT_EQ(lines.size(), values.size() + 1);
  const auto headings = test::csvFields(lines[0]);
  ASSERT_GE(headings.size(), 5u);
  EXPECT_EQ(headings[0], "time");
  EXPECT_EQ(headings[1], "Port 1 KT3 Moisture/Temp/EC [m\xC2\xB3/m\xC2\xB3 VWC]") << "water content in its default unit";
  // The literal is split after the degree sign because C is itself a hexadecimal digit: written in
  // one piece, the escape \xB0 would take it in. The same split appears wherever a unit starts
  // with C or F.
  EXPECT_EQ(headings[2], "Port 1 KT3 Moisture/Temp/EC [Temp \xC2\xB0" "C]");
  EXPECT_EQ(test::csvFields(lines[1])[0], "2024-12-31T18:00:00-07:00");
  EXPECT_EQ(test::csvFields(lines.back())[0], "2025-01-01T17:55:00-07:00");

  int empty = 0;
  auto record = values.begin();
  for (size_t i = 1; i < lines.size(); ++i, ++record) {
    const auto fields = test::csvFields(lines[i]);
    ASSERT_EQ(fields.size(), headings.size()) << lines[i];
    for (size_t c = 1; c < headings.size(); ++c) {
      // The at() throws when the archive has no entry for the heading at this time, so each column
      // of the CSV must be an archived series, with an entry for each record even where the value
      // is not valid.
      const std::optional<double>& value = record->second.at(headings[c]);
      if (!value) {
        EXPECT_EQ(fields[c], "") << lines[i];
        ++empty;
        continue;
      }
      // Printed with the sensor's decimals: within half of the last one.
      const size_t point = fields[c].find('.');
      // The precision is taken from the text itself. "0.123" has its point at 1 and a length of 5,
      // so 5 - 1 - 1 = 3 decimals and a tolerance of 0.0005; the added 1e-9 absorbs binary
      // rounding at exactly half a step.
      const int decimals = point == std::string::npos ? 0 : static_cast<int>(fields[c].size() - point - 1);
      EXPECT_NEAR(std::stod(fields[c]), *value, 0.5 * std::pow(10, -decimals) + 1e-9) << headings[c] << " " << lines[i];
    }
  }
  EXPECT_GE(empty, 10) << "the records whose TPX values are not valid";
}

TEST_F(LoggerFilesTest, EachYearsWorkbookHasDateCellsNumberCellsAndAFrozenHeaderBlock) {
  if (!test::xlsxReaderRuns()) GTEST_SKIP() << "workbooks are read back with python3-openpyxl on Linux only";
  const auto logger = test::simulatedLogger("4C000321", kNewYearsEve);
  process("4C000321-1-host.lgx", newYearDocument(logger));
  const ArchivedValues values = archived("4C000321");
  // The workbook's columns are checked against the headings of the CSV, so the two files must
  // agree on the names and the order of the series.
  const auto headings = test::csvFields(test::csvLines(folder() / "Field 21.csv").at(0));

  // Counted over both workbooks. The sum must equal the number of archived records at the end, so
  // that no record is lost between the years.
  size_t rows = 0;
  for (int year : {2024, 2025}) {
    const auto book = test::readXlsx(folder() / ("Field 21 " + std::to_string(year) + ".xlsx"));
    ASSERT_EQ(book.size(), 1u) << year;
    const test::XlsxSheet& sheet = book.begin()->second;
    // The pane is frozen at B6: rows 1 to 5, with the logger's details and the headings, and
    // column A, with the times, stay in view while scrolling.
    EXPECT_EQ(sheet.frozen, "B6");
    // Gives "-" for a cell that does not exist, which keeps it apart from a cell that exists with
    // an empty text. Rows and columns count from 1.
    auto text = [&](int row, int column) { return sheet.cells.count({row, column}) ? sheet.cells.at({row, column}).value : "-"; };
    EXPECT_EQ(text(1, 2), "Field 21");
    EXPECT_EQ(text(2, 2), "4C000321");
    EXPECT_EQ(text(3, 2), "SN-4C000321");
    EXPECT_EQ(text(4, 1), "Site") << "saved documents name no site: the cell stays empty";
    EXPECT_EQ(text(5, 1), "Time (MST)");
    // CSV fields count from 0 and sheet columns from 1, so field 1 stands in column 2, right after
    // the time.
    for (size_t c = 1; c < headings.size(); ++c) EXPECT_EQ(text(5, static_cast<int>(c + 1)), headings[c]);

    int invalid = 0;
    // Rows in time order: the date cell is the record's local time, the numbers its values.
    int row = 6;
    for (const auto& [time, byHeading] : values) {
      // The year is that of the logger's own clock. The first record, 18:00 MST on 31 December, is
      // already 01:00 on 1 January in UTC, so a split by UTC would leave the 2024 workbook without
      // records.
      if (orvakit::orvaFields(time).year != year) continue;
      const test::XlsxCell& date = sheet.cells.at({row, 1});
      EXPECT_EQ(date.kind, 'd');
      EXPECT_EQ(date.value, orvakit::orvaFormat(time, "%Y-%m-%d %H:%M:%S")) << "the logger's clock is local time";
      for (size_t c = 1; c < headings.size(); ++c) {
        const auto cell = sheet.cells.find({row, static_cast<int>(c + 1)});
        const std::optional<double>& value = byHeading.at(headings[c]);
        if (!value) {
          // A value that is not valid has no cell at all, rather than a zero or an empty text that
          // a chart or an average might pick up.
          EXPECT_EQ(cell, sheet.cells.end()) << "row " << row << " " << headings[c];
          ++invalid;
          continue;
        }
        ASSERT_NE(cell, sheet.cells.end()) << "row " << row << " " << headings[c];
        EXPECT_EQ(cell->second.kind, 'n');
        // The cell holds the archived value in full, and only its number format limits the
        // decimals shown. The CSV differs here: its text is already rounded.
        EXPECT_DOUBLE_EQ(std::stod(cell->second.value), *value);
        EXPECT_TRUE(cell->second.format == "0" || cell->second.format.rfind("0.0", 0) == 0) << cell->second.format;
      }
      ++row;
      ++rows;
    }
    // After the loop, row is one past the last record of the year, so this cell must not exist.
    EXPECT_EQ(sheet.cells.count({row, 1}), 0u) << "no row beyond the year's records";
    if (year == 2024) {
      EXPECT_GE(invalid, 10);
    }
  }
  EXPECT_EQ(rows, values.size());
}

// Later downloads append their records; only the years they reach are written again; a CSV
// whose end cannot be trusted (a torn line) or that lacks older records (a backfill) is
// written anew, whole.
TEST_F(LoggerFilesTest, TheCsvGrowsAtItsEndAndOnlyTheYearsThatGotRecordsAreWrittenAgain) {
  const auto logger = test::simulatedLogger("4C000321", kNewYearsEve);
  DataFilesReport report;
  // Starts with the second day, records 288 to 575, from 18:00 on 1 January. All of them lie in
  // 2025, and the first day is held back to serve as the backfill at the end.
  process("4C000321-1-host.lgx", test::savedDocument(logger, kDay, 2 * kDay), &report);
  EXPECT_TRUE(report.files.csvRewritten);
  EXPECT_EQ(report.files.yearsWritten, std::vector<int>{2025});

  process("4C000321-2-host.lgx", test::savedDocument(logger, 2 * kDay, 3 * kDay), &report);
  EXPECT_FALSE(report.files.csvRewritten);
  EXPECT_EQ(report.files.csvAppended, kDay);
  EXPECT_EQ(report.files.yearsWritten, std::vector<int>{2025});
  ASSERT_TRUE(report.files.plot);
  EXPECT_TRUE(fs::exists(*report.files.plot));

  const fs::path csv = folder() / "Field 21.csv";
  {
    std::FILE* file = std::fopen(csv.string().c_str(), "ab");
    // The torn line has no line end and carries the time of record 864, the first one of the next
    // document. Appending after it would join two records in one line.
    std::fputs("2025-01-03T18:00:00-07:00,0.1", file);  // a run killed in the middle of a line
    std::fclose(file);
  }
  process("4C000321-3-host.lgx", test::savedDocument(logger, 3 * kDay, 3 * kDay + 12), &report);
  EXPECT_TRUE(report.files.csvRewritten);
  // Two whole days, the 12 new records and the heading line: 576 + 12 + 1 = 589. The torn line
  // must not be among them.
  EXPECT_EQ(test::csvLines(csv).size(), static_cast<size_t>(2 * kDay + 12 + 1));

  // The first day, in 2024, arrives last.
  process("4C000321-0-host.lgx", test::savedDocument(logger, 0, kDay), &report);
  EXPECT_TRUE(report.files.csvRewritten);
  EXPECT_EQ(report.files.yearsWritten, (std::vector<int>{2024, 2025}));
  const auto lines = test::csvLines(csv);
  ASSERT_EQ(lines.size(), static_cast<size_t>(3 * kDay + 12 + 1));
  EXPECT_EQ(test::csvFields(lines[1])[0], "2024-12-31T18:00:00-07:00");
  // Comparing whole lines as text is enough for time order, because the times have a fixed width
  // and, all in winter, the same offset. The loop starts at 2 to leave out the headings, and a
  // repeated line fails as well.
  for (size_t i = 2; i < lines.size(); ++i) ASSERT_LT(lines[i - 1], lines[i]);
}

// The units chosen apply to the files from then on; importing the saved documents again
// fills the new units in for the older records.
TEST_F(LoggerFilesTest, UnitPreferencesChangeTheHeadingsAndTheValues) {
  const auto logger = test::simulatedLogger("4C000321", kNewYearsEve);
  const fs::path first = process("4C000321-1-host.lgx", test::savedDocument(logger, 0, 12));
  // Taken before the units change, while the lookup still yields the Celsius and volumetric
  // headings. These values are the reference for the conversion at the end.
  const auto celsius = archived("4C000321");
  {
    MeasurementArchive archive(MeasurementArchive::defaultFile());
    DataFileSettings settings = archive.settings();
    settings.units["Temperature"] = std::string("\xC2\xB0" "F (Fahrenheit)");
    settings.units["Water Content"] = std::string("% VWC (Percent VWC)");
    archive.saveSettings(settings);
  }
  process("4C000321-2-host.lgx", test::savedDocument(logger, 12, 24));
  // The first 12 records were archived in the old units only. Without this second import they
  // would have no values under the new headings, and the comparison below would fail for them.
  importDocuments({first});
  const auto lines = test::csvLines(folder() / "Field 21.csv");
  const auto headings = test::csvFields(lines.at(0));
  const std::string fahrenheit = "Port 1 KT3 Moisture/Temp/EC [Temp \xC2\xB0" "F]";
  const std::string percent = "Port 1 KT3 Moisture/Temp/EC [% VWC]";
  ASSERT_NE(std::find(headings.begin(), headings.end(), fahrenheit), headings.end()) << lines[0];
  ASSERT_NE(std::find(headings.begin(), headings.end(), percent), headings.end()) << lines[0];
  EXPECT_EQ(lines[0].find("\xC2\xB0" "C]"), std::string::npos) << "no Celsius column any more: " << lines[0];
  // Importing a document twice adds no lines: 12 + 12 records and the headings make 25.
  ASSERT_EQ(lines.size(), 25u);

  const auto now = archived("4C000321");
  for (const auto& [time, before] : celsius) {
    const auto& after = now.at(time);
    const auto c = before.at("Port 1 KT3 Moisture/Temp/EC [Temp \xC2\xB0" "C]");
    const auto vwc = before.at("Port 1 KT3 Moisture/Temp/EC [m\xC2\xB3/m\xC2\xB3 VWC]");
    ASSERT_TRUE(c && vwc && after.at(fahrenheit) && after.at(percent));
    EXPECT_NEAR(*after.at(fahrenheit), sensorlib::c2f(*c), 1e-9);
    EXPECT_NEAR(*after.at(percent), *vwc * 100, 1e-9);
  }
}

TEST_F(LoggerFilesTest, TheUnitsAndFilesCommandsChangeTheSettingsAndRefuseWhatTheyDoNotKnow) {
  const std::string program = LG4C_PROGRAM " ";  // unquoted, as runProgram: cmd drops a first and last quote
  // The cases run in order on the same settings, and the check after the loop depends on what they
  // add up to. The refused ones must leave no trace in it.
  struct Case {
    std::string arguments;
    int exitCode;
    std::string says;
  } cases[] = {
      {"units --us", 0, "Temperature: \xC2\xB0" "F (Fahrenheit)"},
      {"units \"Temperature=\xC2\xB0" "C (Celsius)\" \"Water Content=% VWC (Percent VWC)\"", 0, "Water Content: % VWC (Percent VWC)"},
      {"units Temperature=Kelvin", 2, "\"Kelvin\" is not an option of Temperature"},
      {"units Colour=red", 2, "no unit preference named \"Colour\""},
      {"files csv off plot off", 0, "csv off, workbook on, plot off"},
      {"files csv maybe", 2, "csv is turned on or off, not maybe"},
  };
  for (const Case& c : cases) {
    const test::CommandResult result = test::runCommand(program + c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << ": " << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.arguments << ": " << result.output;
  }
  MeasurementArchive archive(MeasurementArchive::defaultFile());
  // What the commands add up to: all units from "--us", then the two that the second command
  // replaced. In the settings below, the CSV and the plot are off and the workbook is on.
  sensorlib::Preferences expected = unitsOf(UnitSystem::usCustomary);
  expected["Temperature"] = std::string("\xC2\xB0" "C (Celsius)");
  expected["Water Content"] = std::string("% VWC (Percent VWC)");
  EXPECT_EQ(archive.settings(), (DataFileSettings{false, true, false, expected}));

  // Only the workbooks are kept now.
  process("4C000321-1-host.lgx", test::savedDocument(test::simulatedLogger("4C000321", kNewYearsEve), 0, 12));
  EXPECT_FALSE(fs::exists(folder() / "Field 21.csv"));
  EXPECT_FALSE(fs::exists(folder() / "Field 21-7days.png"));
  EXPECT_TRUE(fs::exists(folder() / "Field 21 2024.xlsx"));
}

TEST_F(LoggerFilesTest, ExportWritesTheRangeAskedAsCsvOrWorkbookAndRefusesOtherFiles) {
  const auto logger = test::simulatedLogger("4C000321", kNewYearsEve);
  process("4C000321-1-host.lgx", test::savedDocument(logger, 0, 2 * kDay));
  const std::string program = LG4C_PROGRAM " ";  // unquoted, as runProgram: cmd drops a first and last quote
  // The "--to" day counts in full: from 00:00 to 23:55 on 1 January makes 288 records, although
  // the download starts the evening before and ends the evening after.
  const test::CommandResult csv = test::runCommand(program + "export 4C000321 --from 2025-01-01 --to 2025-01-01 --out \"" +
                                                   (temp / "day.csv").string() + "\"");
  ASSERT_EQ(csv.exitCode, 0) << csv.output;
  const auto lines = test::csvLines(temp / "day.csv");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kDay + 1));
  EXPECT_EQ(test::csvFields(lines[1])[0], "2025-01-01T00:00:00-07:00");
  EXPECT_EQ(test::csvFields(lines.back())[0], "2025-01-01T23:55:00-07:00");

  const test::CommandResult xlsx =
      test::runCommand(program + "export 4C000321 --from 2025-01-02 --out \"" + (temp / "rest.xlsx").string() + "\"");
  ASSERT_EQ(xlsx.exitCode, 0) << xlsx.output;
  // The archive ends at 17:55 on 2 January, so from midnight there are 18 hours of 12 records
  // each: 216.
  EXPECT_NE(xlsx.output.find("Wrote 216 records"), std::string::npos) << xlsx.output;

  const test::CommandResult refused = test::runCommand(program + "export 4C000321 --out \"" + (temp / "x.txt").string() + "\"");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find(".csv or .xlsx"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(temp / "x.txt"));
  const test::CommandResult unknown = test::runCommand(program + "export 4C009999 --out \"" + (temp / "y.csv").string() + "\"");
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.output.find("no logger 4C009999"), std::string::npos) << unknown.output;
  // A date that cannot be read is an error in the arguments, with exit code 2. An unknown logger
  // or file type, as above, ends with 1.
  const test::CommandResult badDate = test::runCommand(program + "export 4C000321 --from 2025-13-01 --out y.csv");
  EXPECT_EQ(badDate.exitCode, 2);
}

}  // namespace
}  // namespace lg4c
