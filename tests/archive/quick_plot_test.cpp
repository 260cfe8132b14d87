// The quick plot of a logger's last days: panels by measurement type, a local time axis, gaps.
#include <gtest/gtest.h>

#include "archive/archive_fixture.h"
#include "archive/quick_plot.h"
#include "model/processing.h"
#include "orvakit/platform/clock.h"
#include "orvakit/util/timefmt.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;

const orvakit::OrvaSeconds kStart = orvakit::getOrvaSec(orvakit::DateTime{2024, 3, 1, 0, 0, 0});
constexpr long kDay = 288;

class QuickPlotTest : public test::IsolatedTest {
 protected:
  QuickPlotTest() { test::setTimeZone(environment, "MST7MDT"); }

  // Ten days of records, across the change to daylight saving time on 10 March, with six
  // hours missing on the 9th and a night of temperatures that are not valid on the 8th.
  void archiveTenDays() {
    const auto logger = test::simulatedLogger("4C000331", kStart);
    const fs::path file = temp / "4C000331-1-host.lgx";
    test::writeFile(file, test::savedDocument(logger, 0, 10 * kDay, [](std::vector<standin::Record>& records) {
      for (long i = 7 * kDay; i < 7 * kDay + 72; ++i) records[i].channels[0] = 0xFFFFFFFF;
      records.erase(records.begin() + 8 * kDay + 100, records.begin() + 8 * kDay + 172);
    }));
    DataFilesReport report;
    processDocument(file, &report);
    ASSERT_EQ(report.failure, "");
  }
};

TEST_F(QuickPlotTest, OnePanelPerTypeWithEveryPortOfItTheLastWeekAndGaps) {
  archiveTenDays();
  MeasurementArchive archive(MeasurementArchive::defaultFile());
  const PlotData data = quickPlotData(archive, "4C000331", 7);
  EXPECT_EQ(data.title, "Field 31 (4C000331)");
  // The last record, 10 March 23:55 MDT, and seven days before it on the logger's clock.
  EXPECT_EQ(data.toUtc, wallClockToUtc(kStart + 10 * kDay * 300 - 300));
  EXPECT_EQ(data.toUtc - data.fromUtc, 7 * 86400 - 3600) << "a day of 23 hours in the week";

  std::set<std::string> titles;
  for (const PlotPanel& panel : data.panels) {
    EXPECT_TRUE(titles.insert(panel.title).second) << "one panel per type: " << panel.title;
    ASSERT_FALSE(panel.lines.empty());
    for (const PlotLine& line : panel.lines) {
      ASSERT_FALSE(line.points.empty()) << panel.title;
      EXPECT_GE(line.points.front().first, data.fromUtc);
      EXPECT_EQ(line.points.back().first, data.toUtc);
    }
  }
  EXPECT_TRUE(titles.count("Temperature (\xC2\xB0" "C)")) << "KT3 and TPX both measure temperature";
  for (const PlotPanel& panel : data.panels)
    if (panel.title == "Temperature (\xC2\xB0" "C)") {
      ASSERT_EQ(panel.lines.size(), 2u);
      EXPECT_EQ(panel.lines[0].label.rfind("Port 1 KT3", 0), 0u) << panel.lines[0].label;
      EXPECT_EQ(panel.lines[1].label.rfind("Port 2", 0), 0u) << panel.lines[1].label;
      // The night of the 8th: no values on port 1; port 2 keeps its own.
      int missing = 0, missingOnPort2 = 0;
      for (const auto& [t, value] : panel.lines[0].points) missing += !value;
      for (const auto& [t, value] : panel.lines[1].points) missingOnPort2 += !value;
      EXPECT_GE(missing, 72);
      EXPECT_LT(missingOnPort2, 72);
    }
  // Six hours missing: further apart than the gap the lines bridge; five minutes: within it.
  EXPECT_GE(data.gapSeconds, 300);
  EXPECT_LT(data.gapSeconds, 6 * 3600);
  const auto& points = data.panels.front().lines.front().points;
  long long longest = 0;
  for (size_t i = 1; i < points.size(); ++i) longest = std::max(longest, points[i].first - points[i - 1].first);
  EXPECT_EQ(longest, 72 * 300 + 300);

  const fs::path png = fs::path(LG4C_ARCHIVE_TEST_BUILD_DIR) / "gallery" / "quick-plot-7days.png";
  fs::create_directories(png.parent_path());
  writePlot(data, png);
  EXPECT_EQ(test::readFile(png).substr(1, 3), "PNG");
  writePlot(data, temp / "plot.pdf");
  EXPECT_EQ(test::readFile(temp / "plot.pdf").substr(0, 5), "%PDF-");
  writePlot(data, temp / "plot.svg");
  EXPECT_NE(test::readFile(temp / "plot.svg").find("<svg"), std::string::npos);
  EXPECT_THROW(writePlot(data, temp / "plot.gif"), ArchiveError);
  EXPECT_FALSE(fs::exists(temp / "plot.gif"));
}

TEST_F(QuickPlotTest, TimeTicksFallOnLocalMidnightsOrRoundHours) {
  const long long from = wallClockToUtc(kStart + 8 * 86400 + 5 * 3600);  // 9 March 05:00 MST
  struct Case {
    long long span;
    long long step;  // seconds of local time between ticks
  } cases[] = {{7 * 86400, 86400}, {2 * 86400, 6 * 3600}, {12 * 3600, 2 * 3600}};
  for (const Case& c : cases) {
    const auto ticks = timeTicks(from, from + c.span, 8);
    ASSERT_GE(ticks.size(), 4u) << c.span;
    EXPECT_LE(ticks.size(), 9u) << c.span;
    for (size_t i = 0; i < ticks.size(); ++i) {
      const std::tm local = orvakit::platform::localTime(static_cast<std::time_t>(ticks[i].utc));
      const long long wall = orvakit::fieldsAsUtcSeconds(local);
      EXPECT_EQ(wall % c.step, 0) << ticks[i].label;
      EXPECT_EQ(ticks[i].label, orvakit::formatTime(local, wall % 86400 == 0 ? "%d %b" : "%H:%M"));
      if (i > 0) EXPECT_EQ(wall - orvakit::fieldsAsUtcSeconds(orvakit::platform::localTime(ticks[i - 1].utc)), c.step);
    }
  }
  // Across the change to summer time the ticks stay on local midnights, 23 hours apart once.
  const auto week = timeTicks(from, from + 7 * 86400, 8);
  EXPECT_EQ(week[0].label, "10 Mar");
  EXPECT_EQ(week[1].utc - week[0].utc, 23 * 3600);
}

TEST_F(QuickPlotTest, ThePlotCommandDrawsTheFileAndRefusesAnUnknownLogger) {
  archiveTenDays();
  const std::string program = LG4C_PROGRAM " ";  // unquoted, as runProgram: cmd drops a first and last quote
  const test::CommandResult drawn =
      test::runCommand(program + "plot 4C000331 --days 3 --out \"" + (temp / "three.png").string() + "\"");
  ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
  EXPECT_EQ(test::readFile(temp / "three.png").substr(1, 3), "PNG");
  EXPECT_EQ(test::runCommand(program + "plot 4C000399 --out \"" + (temp / "x.png").string() + "\"").exitCode, 1);
  EXPECT_EQ(test::runCommand(program + "plot 4C000331 --days zero --out x.png").exitCode, 2);
}

}  // namespace
}  // namespace lg4c
