// Processing of saved documents into workbooks, as the download road runs it.
#include "model/processing.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "archive/measurement_archive.h"
#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/platform/files.h"
#include "standin/service_document.h"
#include "support/test_support.h"
#include "table/xls_readback.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;

// A saved 1.0 document of a logger with these sensors: a day of five-minute records.
std::string savedDocument(const std::string& id, std::array<int, 5> sensors) {
  standin::SimulatedLogger logger;
  logger.id = id;
  logger.name = id;
  logger.sensors = sensors;
  const orvakit::OrvaSeconds now = 86400;
  return *orvakit::lgx::lgx20tolgx10(standin::downloadDocument(logger, standin::recordsFrom(logger, 0, now), now), id);
}

// Every cell of every sheet, as text: what a user sees of a workbook.
std::map<std::string, std::string> cellsOf(const fs::path& workbook) {
  std::map<std::string, std::string> cells;
  for (const test::XlsSheet& sheet : test::readXls(workbook).sheets)
    for (const auto& [at, cell] : sheet.cells)
      cells[sheet.name + "!" + std::to_string(at.first) + ":" + std::to_string(at.second)] = cell.value;
  return cells;
}

class ProcessingTest : public test::IsolatedTest {
 protected:
  // The document saved under the same name in a folder of its own.
  fs::path saved(const std::string& folder, size_t index, const std::string& text) {
    const fs::path file = temp / folder / ("4C00000" + std::to_string(index) + "-1-host.lgx");
    test::writeFile(file, text);
    return file;
  }
};

// A folder named with letters of several scripts (a user's profile, say): the document opens and
// its workbook is written beside it under the document's name.
TEST_F(ProcessingTest, ADocumentInAFolderNamedInAnyLettersGetsItsWorkbookBesideIt) {
  const fs::path folder = temp / orvakit::platform::pathFromUtf8("José Łukasz – Поле");
  const fs::path document = folder / "4C000001-1-host.LGX";
  test::writeFile(document, savedDocument("4C000001", {122, 251, 249, 187, 186}));
  const fs::path workbook = processDocument(document);
  EXPECT_EQ(workbook, folder / "4C000001-1-host.xls");
  EXPECT_TRUE(fs::is_regular_file(workbook));
  EXPECT_GT(fs::file_size(workbook), 1000u);
}

// The sensor models are shared by the whole process: a second processing run on another thread
// (or the window reading a model) must not change what either run cooks.
TEST_F(ProcessingTest, TwoDocumentsCookedAtOnceGiveTheSameWorkbooksAsOneAfterTheOther) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  // Both documents use the same models, so both runs cook on the same shared instances.
  const std::vector<std::string> documents = {savedDocument("4C000001", {122, 251, 249, 187, 186}),
                                              savedDocument("4C000002", {251, 122, 186, 249, 187})};
  std::vector<std::map<std::string, std::string>> alone;
  for (size_t i = 0; i < documents.size(); ++i) alone.push_back(cellsOf(processDocument(saved("alone", i, documents[i]))));
  ASSERT_GT(alone[0].size(), 288u * 10) << "a day of records on five ports";
  for (int round = 0; round < 3; ++round) {
    std::vector<fs::path> workbooks(documents.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < documents.size(); ++i) {
      const fs::path file = saved("together-" + std::to_string(round), i, documents[i]);
      threads.emplace_back([&workbooks, file, i] { workbooks[i] = processDocument(file); });
    }
    for (auto& thread : threads) thread.join();
    for (size_t i = 0; i < documents.size(); ++i)
      EXPECT_EQ(cellsOf(workbooks[i]), alone[i]) << "document " << i << ", round " << round;
  }
}

// The workbook's preferences follow only the units moved away from their defaults: the default
// units (saved or not) give exactly the fixed map the workbook was always written with.
TEST_F(ProcessingTest, TheWorkbookKeepsItsFixedPreferencesUnlessAUnitIsMovedFromItsDefault) {
  EXPECT_EQ(workbookPreferences(defaultUnits()), defaultProcessingPreferences());
  EXPECT_EQ(workbookPreferences(unitsOf(UnitSystem::metric)), defaultProcessingPreferences());

  const sensorlib::Preferences us = unitsOf(UnitSystem::usCustomary);
  const orvakit::ValueMap preferences = workbookPreferences(us);
  const sensorlib::Preferences defaults = defaultUnits();
  for (const auto& [name, value] : preferences) {
    const bool moved = us.count(name) && us.at(name) != defaults.at(name);
    EXPECT_EQ(value, moved ? us.at(name) : defaultProcessingPreferences().at(name)) << name;
  }
  EXPECT_EQ(orvakit::valueText(preferences.at("Temperature")), "\xC2\xB0" "F (Fahrenheit)");
  EXPECT_EQ(orvakit::valueText(preferences.at("Wind Gusts")), orvakit::valueText(us.at("Wind Gusts")))
      << "a preference the fixed map lacks is added";
}

// US units reach the workbook beside the document: the temperature column shows degrees
// Fahrenheit of the same records; saving the default units again gives the default workbook
// byte for byte.
TEST_F(ProcessingTest, TheWorkbookBesideADocumentFollowsTheChosenUnits) {
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  const std::string text = savedDocument("4C000001", {122, 251, 249, 187, 186});
  const fs::path original = processDocument(saved("default", 1, text));

  DataFileSettings settings = dataFileSettings();
  settings.units = unitsOf(UnitSystem::usCustomary);
  saveDataFileSettings(settings);
  const fs::path us = processDocument(saved("us", 1, text));

  settings.units = unitsOf(UnitSystem::metric);
  saveDataFileSettings(settings);
  const fs::path metric = processDocument(saved("metric", 1, text));
  EXPECT_EQ(test::readFile(metric), test::readFile(original));

  const test::XlsBook before = test::readXls(original);
  const test::XlsBook after = test::readXls(us);
  const test::XlsSheet& celsius = before.sheet("Processed");
  const test::XlsSheet& fahrenheit = after.sheet("Processed");
  ASSERT_EQ(celsius.rows, fahrenheit.rows);
  ASSERT_GT(celsius.rows, 3 + 280) << "a day of five-minute records";
  int temperatures = 0;
  for (int col = 1; col < celsius.cols; ++col) {
    if (celsius.value(2, col) != test::json("Temp \xC2\xB0" "C")) continue;
    ++temperatures;
    EXPECT_EQ(fahrenheit.value(0, col), celsius.value(0, col));
    EXPECT_EQ(fahrenheit.value(2, col), test::json("Temp \xC2\xB0" "F"));
    for (int row = 3; row < celsius.rows; ++row) {
      const std::string c = celsius.value(row, col), f = fahrenheit.value(row, col);
      if (c == test::json("***")) {
        EXPECT_EQ(f, c) << "row " << row;
        continue;
      }
      // Both are texts with one decimal: each rounding moves the value by at most 0.05.
      const double degreesC = std::stod(c.substr(1)), degreesF = std::stod(f.substr(1));
      EXPECT_NEAR(degreesF, sensorlib::c2f(degreesC), 0.05 * 1.8 + 0.05 + 1e-9) << "row " << row << ", column " << col;
    }
  }
  EXPECT_GE(temperatures, 1) << "the document's sensors measure temperature";
  for (const auto& [at, cell] : before.sheet("Unprocessed").cells)
    EXPECT_EQ(after.sheet("Unprocessed").value(at.first, at.second), cell.value);
}

// An archive that cannot be read (a damaged file) does not stop the download's workbook: it is
// written with the default units, and the report says why the archive was not updated.
TEST_F(ProcessingTest, AnUnreadableArchiveLeavesTheWorkbookAndSaysWhy) {
  const std::string text = savedDocument("4C000001", {122, 251, 249, 187, 186});
  const fs::path original = processDocument(saved("default", 1, text));
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(MeasurementArchive::defaultFile().string() + suffix);
  test::writeFile(MeasurementArchive::defaultFile(), std::string(4096, 'x'));

  DataFilesReport report;
  const fs::path workbook = processDocument(saved("damaged", 1, text), &report);
  EXPECT_NE(report.failure, "");
  EXPECT_EQ(test::readFile(workbook), test::readFile(original));
}

}  // namespace
}  // namespace lg4c
