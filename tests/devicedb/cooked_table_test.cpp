// The processed table over the cooked-port cache, and the range queries over cooked data.
#include <gmock/gmock.h>

#include "devicedb/cooked_table.h"
#include "export_fixtures.h"
#include "orvakit/table/table_styles.h"
#include "orvakit/util/orvasec.h"

namespace lg4c::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using sensorlib::MINIRR;
using sensorlib::PERVOLWATER;
using sensorlib::TEMPC;

// The length of times sets the size of all three arrays, so values and valid must hold at least as
// many entries. The maps only view the parameters; storing them in the result's own arrays copies
// the data before the parameters go away.
CookedSeries series(std::vector<std::int64_t> times, std::vector<double> values, std::vector<bool> valid) {
  const auto n = static_cast<Eigen::Index>(times.size());
  CookedSeries out{std::make_shared<const sensorlib::RawColumn>(Eigen::Map<sensorlib::RawColumn>(times.data(), n)),
                   Eigen::Map<sensorlib::Values>(values.data(), n), sensorlib::Flags(n)};
  // std::vector<bool> packs its bits and offers no bool array to map, so the flags are copied one
  // at a time.
  for (Eigen::Index i = 0; i < n; ++i) out.valid(i) = valid[i];
  return out;
}

// Ports count from 1 while the outputs array counts from 0. The two blank labels stand for the
// marker and time columns, so the first output's label has index 2. Labels follow the argument
// order but outputs are grouped by port, so list the pairs in port order to keep both in step.
UsedOutputs used(std::vector<std::pair<int, sensorlib::TypeId>> outputs) {
  UsedOutputs out;
  out.labels = {"", ""};
  for (auto [port, type] : outputs) {
    out.outputs[port - 1].push_back(type);
    out.labels.push_back("P" + std::to_string(port) + " - " + sensorlib::dataType(type).unicodeShortName);
  }
  return out;
}

// std::get throws when a cell holds something other than a string, so this also checks that the
// whole row is text.
std::vector<std::string> texts(const orvakit::Row& row) {
  std::vector<std::string> out;
  for (const auto& cell : row) out.push_back(std::get<std::string>(cell));
  return out;
}

// Water content (two decimals) on port 1, irrigation minutes ("%d") on port 2; no sensor
// number, so the types' own formats apply. Record 1 is hidden.
class HandMadeTable : public ::testing::Test {
 protected:
  // Both series share the same three times. The 99 is flagged invalid and must never show up as a
  // number.
  CookPortCache cache{{{PERVOLWATER, 1}, series({1000, 1300, 1600}, {0.126, 99, 5}, {true, false, true})},
                      {{MINIRR, 2}, series({1000, 1300, 1600}, {7.9, -7.9, 0.2}, {true, true, true})}};
  // Declared after the cache because members are built in order and the table goes on reading that
  // cache. Of the hidden times, 1300 matches record 1 and 5 matches no record.
  CookedTable table{cache, used({{1, PERVOLWATER}, {2, MINIRR}}), {0, 0, 0, 0, 0}, {1300, 5}};
};

TEST_F(HandMadeTable, RowsHoldTheMarkerTheTimeAndEachValueInItsFormat) {
  ASSERT_EQ(table.size(), 3u);
  const std::string nbsp(orvakit::emptyBox), times(orvakit::heavyX);
  // 1000 seconds is 16 min 40 s past midnight on 1 January 2000; the seconds are dropped, not
  // rounded. The "%d" format cuts 7.9 to 7.
  EXPECT_THAT(texts(table.at(0)), ElementsAre(nbsp, "01 Jan 2000 12:16 AM", "0.13", "7"));
  // Hiding and validity are separate: the cross comes from the hidden time, the stars from the
  // false flag, and the valid value on port 2 still shows. -7.9 is cut towards zero, giving -7.
  EXPECT_THAT(texts(table.at(1)), ElementsAre(times, "01 Jan 2000 12:21 AM", "***", "-7"));
  EXPECT_THAT(texts(table.at(2)), ElementsAre(nbsp, "01 Jan 2000 12:26 AM", "5.00", "0"));
  EXPECT_THAT(table.colLabels(), ElementsAre("", "", "P1 - % VWC", "P2 - min Switch on"));
  EXPECT_THAT(table.GetColumn(0), ElementsAre(nbsp, times, nbsp));
  EXPECT_THAT(table.GetColumn(3), ElementsAre("7", "-7", "0"));
}

TEST_F(HandMadeTable, RowsAreBuiltOnceAndCannotBeReplacedWhole) {
  orvakit::Row& first = table.at(0);
  EXPECT_EQ(&table.at(0), &first);
  first[2] = std::string("edited");  // a cell edit lives in the kept row
  EXPECT_EQ(std::get<std::string>(table.at(0)[2]), "edited");

  // Replacing or appending a row only prints what was asked. The append names index 3, the table's
  // current size, and the size stays 3.
  const std::string output = stdoutOf([&] {
    table.setRow(1, {std::string("a"), std::string("b")});
    table.append({std::string("c")});
  });
  EXPECT_THAT(output, HasSubstr("should set 1 to ['a', 'b']"));
  EXPECT_THAT(output, HasSubstr("should set 3 to ['c']"));
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(std::get<std::string>(table.at(1)[2]), "***");
}

TEST_F(HandMadeTable, AnUncookedPairFailsTheRowAndNamesWhatIsCooked) {
  // Building a table with an uncooked pair succeeds; the failure comes when a row is asked for.
  CookedTable missing(cache, used({{1, PERVOLWATER}, {3, TEMPC}}), {0, 0, 0, 0, 0}, {});
  // The exception is caught inside the lambda, because stdoutOf drops the captured text when its
  // action throws.
  const std::string output = stdoutOf([&] { EXPECT_THROW(missing.at(0), CookedTableError); });
  EXPECT_THAT(output, HasSubstr("Failed!!! TEMPC not in cache (['PERVOLWATER', 'MINIRR'] was though)"));

  // The table reads the cache it was given: a pair cooked later completes the rows.
  cache[{TEMPC, 3}] = series({1000, 1300, 1600}, {21.25, 0, 0}, {true, true, true});
  // The earlier failure was not kept, so the same row can now be built. 21.25 lies exactly between
  // two one-decimal values and ends up as 21.2.
  EXPECT_EQ(std::get<std::string>(missing.at(0)[3]), "21.2");

  // The row count comes from the cached series, not from the outputs, so there are three rows
  // although none can be built.
  CookedTable noOutputs(cache, used({}), {0, 0, 0, 0, 0}, {});
  EXPECT_EQ(noOutputs.size(), 3u);
  EXPECT_THROW(noOutputs.at(0), CookedTableError);

  // With nothing cooked the table is empty, even though an output is listed.
  const CookPortCache empty;
  EXPECT_EQ(CookedTable(empty, used({{1, PERVOLWATER}}), {0, 0, 0, 0, 0}, {}).size(), 0u);
}

class CookedDatabaseTest : public ExportTest {
 protected:
  void SetUp() override {
    storePorts({120, 255, 255, 255, 255});
    // Times run from 1000 to 2500 and temperature codes from 600 to 605, which gives 20.0 to 20.5
    // °C in steps of 0.1.
    storeRecords(6, [](long i) { return ktReading(1000 + 10 * i, 50, 600 + i); });
  }
};

TEST_F(CookedDatabaseTest, TheTableOfADatabaseUsesItsOutputsSensorsAndHiddenTimes) {
  // 1300 is the time of record 1, so that row carries the cross below.
  db().setHiddenTimes({1300});
  db().genCookedPortCache(downloadPreferences());
  CookedTable table = genCookedTable(db(), downloadPreferences());
  ASSERT_EQ(table.size(), 6u);
  EXPECT_THAT(table.colLabels(), ElementsAre("", "", "P1 - % VWC", "P1 - " + sensorlib::dataType(TEMPC).unicodeShortName));
  EXPECT_THAT(table.sensorNums(), ElementsAre(120, 255, 255, 255, 255));
  EXPECT_EQ(std::get<std::string>(table.at(1)[0]), std::string(orvakit::heavyX));
  EXPECT_EQ(std::get<std::string>(table.at(0)[0]), std::string(orvakit::emptyBox));
  EXPECT_EQ(std::get<std::string>(table.at(0)[3]), "20.0");  // code 600
  EXPECT_EQ(std::get<std::string>(table.at(5)[3]), "20.5");
}

TEST_F(CookedDatabaseTest, SummaryDataKeepsTheRecordsInsideTheRange) {
  const CookedSeries all = genCookedSummaryData(db(), TEMPC, {0, 1e9}, 1);
  ASSERT_EQ(all.values.size(), 6);
  EXPECT_TRUE(db().cookPortCache.count({TEMPC, 1})) << "the pair is cooked on demand";

  // Records lie at 1000, 1300, ... 2500; the ends count as whole seconds and belong to the range.
  const CookedSeries some = genCookedSummaryData(db(), TEMPC, {1300.9, 1900.2}, 1);
  // 1300.9 counts as 1300 and 1900.2 as 1900, which leaves the records at 1300, 1600 and 1900.
  ASSERT_EQ(some.displaytimes->size(), 3);
  EXPECT_EQ((*some.displaytimes)(0), 1300);
  EXPECT_EQ((*some.displaytimes)(2), 1900);
  // The selection starts at record 1 of the full series, so index 0 here is index 1 there.
  EXPECT_DOUBLE_EQ(some.values(0), all.values(1));
  EXPECT_DOUBLE_EQ(some.values(2), all.values(3));
  EXPECT_EQ(some.valid.size(), 3);

  // The range starts one second after the last record. The result is an empty series whose time
  // column still exists, not an error.
  const CookedSeries none = genCookedSummaryData(db(), TEMPC, {2501, 3000}, 1);
  EXPECT_EQ(none.displaytimes->size(), 0);
  EXPECT_EQ(none.values.size(), 0);
  EXPECT_EQ(none.valid.size(), 0);

  // A type that the port's sensor does not deliver throws, unlike a range without records.
  EXPECT_THROW(genCookedSummaryData(db(), sensorlib::SOLARRAD, {0, 1e9}, 1), CookedTableError);
}

TEST_F(CookedDatabaseTest, StoredSummaryDataIsSelectedByTypePortAndTime) {
  std::vector<sensorlib::CookedRow> rows;
  for (long long t : {1000, 1300, 1600, 1900})
    for (int port : {1, 2}) rows.push_back({port, TEMPC, t, t, 20.0 + port, 650, 0, 1});
  // Same port and a time inside the range, but another type, so the query must leave it out.
  rows.push_back({1, PERVOLWATER, 1300, 1300, 30.0, 1000, 0, 1});
  db().insertCookedData(rows);

  const auto selected = getCookedSummaryData(db(), TEMPC, {1300, 1600}, 1);
  ASSERT_EQ(selected.size(), 2u);
  // Rows alternate between ports 1 and 2 for each time, so port 1 at 1300 is index 2 and at 1600
  // index 4. Both ends of the range are included.
  EXPECT_EQ(selected[0], rows[2]);
  EXPECT_EQ(selected[1], rows[4]);
  EXPECT_THAT(getCookedSummaryData(db(), TEMPC, {2000, 3000}, 1), IsEmpty());
}

}  // namespace
}  // namespace lg4c::test
