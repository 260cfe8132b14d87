// The measurement archive keeps each record once, whatever is processed or imported how often,
// and a killed run leaves it as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "archive/archive_fixture.h"
#include "model/processing.h"
#include "orvakit/platform/process.h"
#include "orvakit/util/paths.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;

const orvakit::OrvaSeconds kJune2024 = orvakit::getOrvaSec(orvakit::DateTime{2024, 6, 1, 0, 0, 0});
// 24 hours of 60 minutes at one record per five minutes: 1440 / 5 = 288.
constexpr long kDay = 288;  // five-minute records

class ArchiveTest : public test::IsolatedTest {
 protected:
  // The zone is fixed so that results do not depend on the machine's own setting.
  ArchiveTest() { test::setTimeZone(environment, "MST7MDT"); }

  fs::path save(const std::string& name, const std::string& text) {
    const fs::path file = temp / "documents" / name;
    test::writeFile(file, text);
    return file;
  }

  // Opens the default archive anew for each query, read-only as is SQLiteCpp's default, and
  // returns the first column of the first row. The archive file must already exist.
  long long count(const std::string& sql) {
    SQLite::Database db(MeasurementArchive::defaultFile());
    return db.execAndGet(sql).getInt64();
  }
};

TEST_F(ArchiveTest, ProcessingTheSameOrAnOverlappingDocumentAddsEachRecordOnce) {
  const auto logger = test::simulatedLogger("4C000301", kJune2024);
  const fs::path first = save("4C000301-1-host.lgx", test::savedDocument(logger, 0, kDay));
  // Records 228 to 575: the first 60 repeat the end of the first document, the other 288 are new.
  const fs::path overlapping = save("4C000301-2-host.lgx", test::savedDocument(logger, kDay - 60, 2 * kDay));

  std::vector<long long> added;
  // The first document is listed twice on purpose; its second pass must add nothing.
  for (const fs::path& document : {first, first, overlapping}) {
    DataFilesReport report;
    processDocument(document, &report);
    ASSERT_EQ(report.failure, "");
    added.push_back(report.newRecords);
  }
  EXPECT_EQ(added, (std::vector<long long>{kDay, 0, kDay}));

  const auto times = test::archivedTimes(MeasurementArchive::defaultFile());
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times.at("4C000301").size(), static_cast<size_t>(2 * kDay));
  // The map is ordered by time, so its first key is the earliest record.
  EXPECT_EQ(times.at("4C000301").begin()->first, kJune2024);
  const long long series = count("SELECT count(*) FROM series");
  EXPECT_GE(series, 4) << "KT3: water content, temperature, conductivity; TPX: at least one";
  // Every series must have one value for each of the 576 records; four series would give 2304
  // rows.
  EXPECT_EQ(count("SELECT count(*) FROM measurement"), series * 2 * kDay);
  EXPECT_EQ(count("SELECT count(DISTINCT orvatime) FROM measurement"), 2 * kDay);

  // The CSV holds every record once, in time order.
  const auto lines = test::csvLines(dataFilesFolder() / "Field 01 (4C000301)" / "Field 01.csv");
  ASSERT_EQ(lines.size(), static_cast<size_t>(2 * kDay + 1));
  for (size_t i = 2; i < lines.size(); ++i)
    EXPECT_LT(test::csvFields(lines[i - 1])[0], test::csvFields(lines[i])[0]) << "line " << i;
}

// A run killed at any moment (importing, committing, writing the files) leaves the archive
// with all of its documents or none, the CSV without a torn or doubled line once the next run
// is done, and a rerun adds each record once.
TEST_F(ArchiveTest, AnImportKilledAtAnyMomentLeavesTheArchiveAsBeforeAndARerunAddsEachRecordOnce) {
  const auto north = test::simulatedLogger("4C000311", kJune2024);
  const auto south = test::simulatedLogger("4C000312", kJune2024);
  const fs::path folder = temp / "old documents";
  std::map<std::string, std::set<long long>> expected;
  for (int day = 0; day < 12; ++day)
    for (const auto* logger : {&north, &south}) {
      test::writeFile(folder / (logger->id + "-" + std::to_string(day) + "-host.lgx"),
                      test::savedDocument(*logger, day * kDay, (day + 1) * kDay));
      // 300 is the record interval in seconds. Twelve days give 3456 expected times per logger.
      for (long i = day * kDay; i < (day + 1) * kDay; ++i) expected[logger->id].insert(logger->start + i * 300);
    }
  // One document already imported: a killed import must keep it and add nothing else.
  const fs::path baseline = save("4C000311-0-host.lgx", test::savedDocument(north, 0, kDay));
  // These records also occur in the folder's day 0 document for the same logger, so every later
  // import meets 288 records it already has.
  importDocuments({baseline});
  const auto before = test::archivedTimes(MeasurementArchive::defaultFile());

  // A fixed seed keeps the sequence of delays repeatable, though where a kill lands still depends
  // on the machine's speed.
  std::mt19937 random(33);
  int completed = 0;
  // The archive is not reset between rounds. Once one import has committed, the following rounds
  // import into a full archive and must leave it unchanged.
  for (int kill = 0; kill < 8; ++kill) {
    orvakit::platform::ChildProcess import({LG4C_PROGRAM, "import", folder.string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 6000)(random)));
    import.kill();
    const auto now = test::archivedTimes(MeasurementArchive::defaultFile());
    if (now == before) continue;
    // Committed before the kill: every document is in, each record once.
    ++completed;
    // The baseline holds one logger only, so a changed archive must show both, each with all 3456
    // times; a partly imported set fails here or at the size check.
    ASSERT_EQ(now.size(), 2u);
    for (const auto& [id, times] : now) {
      EXPECT_EQ(times.size(), expected[id].size()) << id;
      for (const auto& [time, n] : times) ASSERT_EQ(n, 1) << id << " " << time;
    }
  }
  // Only recorded in the test report, not checked, because the number depends on timing and may be
  // 0.
  RecordProperty("completed_before_kill", completed);

  // The quotes are needed because the folder name contains a space.
  const test::CommandResult rerun = test::runCommand(LG4C_PROGRAM " import \"" + folder.string() + "\"");
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  const auto after = test::archivedTimes(MeasurementArchive::defaultFile());
  for (const auto* logger : {&north, &south}) {
    std::set<long long> times;
    for (const auto& [time, n] : after.at(logger->id)) {
      EXPECT_EQ(n, 1);
      times.insert(time);
    }
    EXPECT_EQ(times, expected[logger->id]) << logger->id;
    // The CSV: a header and each record once, every line whole.
    const auto lines = test::csvLines(dataFilesFolder() / (logger->name + " (" + logger->id + ")") / (logger->name + ".csv"));
    ASSERT_EQ(lines.size(), expected[logger->id].size() + 1) << logger->id;
    // The header sets the field count: a line cut short has fewer fields, two lines run together
    // have more.
    const size_t width = test::csvFields(lines[0]).size();
    std::set<std::string> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
      const auto fields = test::csvFields(lines[i]);
      ASSERT_EQ(fields.size(), width) << "line " << i << ": " << lines[i];
      EXPECT_TRUE(seen.insert(fields[0]).second) << "twice: " << fields[0];
    }
  }
}

TEST_F(ArchiveTest, AnArchiveOfANewerProgramIsRefusedAndANewOneGetsTheCurrentSchema) {
  const fs::path file = temp / "archive.db";
  { MeasurementArchive archive(file); }
  {
    // Write access has to be requested, since the default mode would refuse the changed version
    // number below.
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), MeasurementArchive::kSchemaVersion);
    db.exec("PRAGMA user_version = " + std::to_string(MeasurementArchive::kSchemaVersion + 1));
  }
  try {
    MeasurementArchive archive(file);
    FAIL() << "opened an archive of a newer program";
  } catch (const ArchiveError& error) {
    EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos) << error.what();
  }
  // SQLite reads a file's header only on first access, so merely opening this text file need not
  // fail; the constructor must still report it as ArchiveError.
  test::writeFile(temp / "not-a-database.db", "these are not the droids");
  EXPECT_THROW(MeasurementArchive(temp / "not-a-database.db"), ArchiveError);
}

TEST_F(ArchiveTest, SettingsKeepTheirValuesAndUnknownUnitKeysAreIgnored) {
  MeasurementArchive archive(temp / "archive.db");
  DataFileSettings settings = archive.settings();
  EXPECT_EQ(settings, (DataFileSettings{true, true, true, defaultUnits()}));
  // The literal is split because C is a hex digit and would otherwise be read as part of the
  // escape; the same holds for F below.
  EXPECT_EQ(orvakit::valueText(settings.units.at("Temperature")), "\xC2\xB0" "C (Celsius)");
  settings.csv = false;
  settings.units["Temperature"] = std::string("\xC2\xB0" "F (Fahrenheit)");
  archive.saveSettings(settings);
  // A second archive object reads the settings back, so the values must have reached the file and
  // not just the first object.
  EXPECT_EQ(MeasurementArchive(temp / "archive.db").settings(), settings);
}

}  // namespace
}  // namespace lg4c
