// Raw records from data lines into the database, and cooking them into the cooked-port cache.
#include <SQLiteCpp/Database.h>
#include <gmock/gmock.h>

#include <algorithm>

#include "devicedb_fixtures.h"
#include "sensorlib/registry.h"

namespace lg4c::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using orvakit::Value;
using R = RawRecordRow;

// Splits plain text into the fields chop takes, so that a case can be written as the line a
// logger's document would hold.
DataLines lines(const std::vector<std::string>& texts) {
  DataLines out;
  for (const std::string& text : texts) out.add(splitFields(text));
  return out;
}

TEST(Chop, EveryLayoutCutsItsFields) {
  struct Case {
    const char* layout;
    std::vector<std::string> lines;
    std::vector<R> records;
  };
  // The first value of a record is its time in seconds and the last its display time, which chop
  // sets to the same number. SI 1.0 and BD 1.0 give day and minute: 1 and 30 make 86400 + 1800 =
  // 88200. SI 2.0 does too: 2 and 1 make 172800 + 60 = 172860. SI 3.0 and BD 2.0 give the seconds
  // directly. BD lines have a leading field to skip, and surplus fields at the end are ignored. A
  // field that is no whole number ("abc", "2.5", empty) or is missing reads as 0 without costing
  // the record.
  const std::vector<Case> cases{
      {"SI 3.0", {"100,5,0,0,0,0", "200,6,0,0,0,0"}, {{100, 5, 0, 0, 0, 0, 100}, {200, 6, 0, 0, 0, 0, 200}}},
      {"SI 1.0", {"1,30,11,12,13,14,15,9"}, {{86400 + 1800, 11, 12, 13, 14, 15, 86400 + 1800}}},
      {"SI 2.0", {"2,1,11,12,13,14,15"}, {{172860, 11, 12, 13, 14, 15, 172860}}},
      {"BD 1.0", {"x,1,30,11,12,13,14,15,y,z"}, {{86400 + 1800, 11, 12, 13, 14, 15, 86400 + 1800}}},
      {"BD 2.0", {"x,500,11,12,13,14,15,y,z"}, {{500, 11, 12, 13, 14, 15, 500}}},
      {"SI 3.0", {"100,abc,2.5,,4"}, {{100, 0, 0, 0, 4, 0, 100}}},
      {"SI 1.0", {"99999999999999999,0,1,2,3,4,5,0"}, {}},  // a day count past the clock is corrupt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.lines.front());
    EXPECT_EQ(CookAndProcessDB::chop(lines(c.lines), c.layout), c.records);
  }
  // Both calls give no records, and only the printed text tells them apart: a layout known by name
  // prints that name, an unknown one prints an error.
  EXPECT_EQ(stdoutOf([] { EXPECT_THAT(CookAndProcessDB::chop(lines({"1,2,3,4,5,6"}), "IM 1.0"), IsEmpty()); }),
            "IM 1.0\n");
  EXPECT_EQ(stdoutOf([] { EXPECT_THAT(CookAndProcessDB::chop(lines({"1,2,3,4,5,6"}), "XX 1.0"), IsEmpty()); }),
            "Error: Unknown Datatype\n");
}

TEST(Chop, NegativeTimesAreDroppedWithATraceLine) {
  std::vector<R> records;
  // The records leave the lambda by reference, since stdoutOf returns only the captured text.
  const std::string output = stdoutOf([&] {
    records = CookAndProcessDB::chop(lines({"-5,1,1,1,1,1", "-6,1,1,1,1,1", "7,1,1,1,1,1"}), "SI 3.0");
  });
  // Two negative times in a row show that dropping one record neither skips the check of the next
  // nor loses the good one after them.
  EXPECT_THAT(records, ElementsAre(R{7, 1, 1, 1, 1, 1, 7}));
  EXPECT_THAT(output, HasSubstr("found corrupt entry: (-5, 1, 1, 1, 1, 1, -5)"));
  EXPECT_THAT(output, HasSubstr("found corrupt entry: (-6, 1, 1, 1, 1, 1, -6)"));
}

class CookTest : public DeviceDbTest {
 protected:
  // Ports count from 1 and the vector from 0, so {249, 255, ...} puts sensor 249 on port 1.
  void storePorts(const std::vector<int>& sensorNums) {
    for (size_t i = 0; i < sensorNums.size(); ++i)
      db().insertPort(Row{{"portNum", V(static_cast<long long>(i + 1))}, {"sensorID", V(sensorNums[i])}}, 10);
  }
  // Records 300 s apart whose channel 1 carries `channel1`.
  void storeChannel1(const std::vector<long long>& channel1) {
    std::vector<R> records;
    for (size_t i = 0; i < channel1.size(); ++i) {
      const long long t = 1000 + 300 * static_cast<long long>(i);
      records.push_back({t, channel1[i], 0, 0, 0, 0, t});
    }
    // A fatal assertion leaves only this helper, and the test that called it runs on with the
    // failure recorded.
    ASSERT_TRUE(db().insertRawData(records));
  }
};

TEST_F(CookTest, RepeatedRecordsAreCountedAndTheFirstFailureIsShown) {
  const std::vector<R> records{{100, 1, 2, 3, 4, 5, 100}, {200, 1, 2, 3, 4, 5, 200}};
  EXPECT_TRUE(db().insertRawData(records));
  // The second insert of the same records collides on both, so it returns false and leaves the two
  // stored rows as they were.
  const std::string output = stdoutOf([&] { EXPECT_FALSE(db().insertRawData(records)); });
  const std::string& errors = output;
  EXPECT_EQ(db().failedRawInserts(), 2);
  EXPECT_EQ(db().getNumRows("raw"), 2);
  EXPECT_THAT(output, HasSubstr("2 of the 2 inserts failed!"));
  EXPECT_THAT(errors, HasSubstr("insert raw data failed! (only first failed insert will be shown)"));
  EXPECT_THAT(errors, HasSubstr("(100, 1, 2, 3, 4, 5, 100)"));
  EXPECT_THAT(errors, ::testing::Not(HasSubstr("(200, 1, 2, 3, 4, 5, 200)")));
}

// Two hundred records (several statements' worth) out of time order; a few shifted to one
// display time, where time order decides.
std::vector<R> shuffledRecords() {
  std::vector<R> records;
  for (long long i = 0; i < 200; ++i) {
    // 37 and 200 share no factor, so i * 37 % 200 takes each slot from 0 to 199 once and no two
    // times are equal: i = 1 gives slot 37, time 12100. Records 7, 57, 107 and 157 get display
    // time 500, before every other one. Their times are 18700, 33700, 48700 and 3700, so in time
    // order the last of them given comes first.
    const long long time = 1000 + 300 * ((i * 37) % 200);
    records.push_back({time, i, 2 * i, 0, 0, 0, i % 50 == 7 ? 500 : time});
  }
  return records;
}

TEST_F(CookTest, RecordsLoadedIntoAnEmptyTableAreTheRawCacheAsTheTableGivesThem) {
  ASSERT_TRUE(db().insertRawData(shuffledRecords()));
  ASSERT_TRUE(db().rawData.has_value());
  const RawMatrix cached = *db().rawData;
  const RawMatrix read = db().getRawData();
  ASSERT_EQ(cached.rows(), 200);
  EXPECT_TRUE((cached == read).all()) << "the cache differs from the records read back";

  // A record more, a time shift: the table changes under the cache, which is dropped.
  ASSERT_TRUE(db().insertRawData({{500, 1, 1, 1, 1, 1, 500}}));
  // Time 500 lies below the shuffled times, which start at 1000, so the insert above succeeds and
  // it is a plain added record that drops the cache.
  EXPECT_FALSE(db().rawData.has_value());
  // The cache must be filled again here, or the check after the time shift would hold without the
  // shift doing anything.
  db().cacheRawData();
  const std::vector<long long> times(read.col(kDisplaytimeColumn).begin(), read.col(kDisplaytimeColumn).end());
  // The display times are in ascending order, so times[0] is 500 and the new start passed is 490.
  db().timeShift(0, 0, times, times[0] - 10);
  EXPECT_FALSE(db().rawData.has_value());
}

TEST_F(CookTest, CollidingRecordsAmongManyAreCountedOneByOneAndTheRestWritten) {
  // Slots 5, 150 and 199 each occur once among the shuffled records, so exactly three of the 200
  // collide; 197 new rows and these three make 200.
  const std::vector<long long> taken = {1000 + 300 * 5, 1000 + 300 * 150, 1000 + 300 * 199};
  for (long long time : taken) ASSERT_TRUE(db().insertRawData({{time, 9, 9, 9, 9, 9, time}}));
  const std::vector<R> records = shuffledRecords();
  const std::string output = stdoutOf([&] { EXPECT_FALSE(db().insertRawData(records)); });
  EXPECT_EQ(db().failedRawInserts(), 3);
  EXPECT_EQ(db().getNumRows("raw"), 200);
  EXPECT_THAT(output, HasSubstr("3 of the 200 inserts failed!"));
  EXPECT_FALSE(db().rawData.has_value()) << "a table that was not empty is read back";
  // The first colliding record in the given order is the one shown; the stored ones stay.
  const auto collides = [&](const R& r) { return std::count(taken.begin(), taken.end(), r[0]) > 0; };
  // The slots come up at i = 65, 150 and 27, so the first collision given is slot 199, time 60700.
  // It is the latest of the three, which tells the given order from time order.
  const R& first = *std::find_if(records.begin(), records.end(), collides);
  EXPECT_THAT(output, HasSubstr(std::string("(").append(std::to_string(first[0])).append(", ")));
  for (const R& record : records) {
    // The range is matched against the time, not the display time: the four records shown at 500
    // are found here by their own times. Both bounds are inclusive, so equal bounds pick one
    // record.
    const RawMatrix stored = db().getRawData(record[0], record[0]);
    ASSERT_EQ(stored.rows(), 1);
    EXPECT_EQ(stored(0, 1), collides(record) ? 9 : record[1]) << record[0];
  }
}

TEST_F(CookTest, RawRecordsReadInDisplayTimeOrderWithinATimeRange) {
  ASSERT_TRUE(db().insertRawData({{300, 3, 0, 0, 0, 0, 300}, {100, 1, 0, 0, 0, 0, 100}, {200, 2, 0, 0, 0, 0, 200}}));
  const RawMatrix all = db().getRawData();
  EXPECT_THAT(std::vector<long long>(all.col(1).begin(), all.col(1).end()), ElementsAre(1, 2, 3));
  // The upper bound 300 is included; the query from 400 on has no upper bound and gives an empty
  // matrix, not an error.
  const RawMatrix some = db().getRawData(150, 300);
  EXPECT_THAT(std::vector<long long>(some.col(0).begin(), some.col(0).end()), ElementsAre(200, 300));
  EXPECT_EQ(db().getRawData(400).rows(), 0);
}

TEST_F(CookTest, ShiftedRecordsReadInDisplayTimeOrderWithTiesInTimeOrder) {
  ASSERT_TRUE(db().insertRawData({{100, 1, 0, 0, 0, 0, 500}, {200, 2, 0, 0, 0, 0, 400}, {300, 3, 0, 0, 0, 0, 400},
                                  {400, 4, 0, 0, 0, 0, 50}}));
  const RawMatrix all = db().getRawData();
  // Channel 1 numbers the records, so it shows the order: 4 at 50, then 2 and 3 sharing 400 and
  // ordered by their times 200 and 300, then 1 at 500.
  EXPECT_THAT(std::vector<long long>(all.col(1).begin(), all.col(1).end()), ElementsAre(4, 2, 3, 1));
  EXPECT_THAT(std::vector<long long>(all.col(6).begin(), all.col(6).end()), ElementsAre(50, 400, 400, 500));
}

TEST_F(CookTest, ARawRecordWithoutAValueCannotBeRead) {
  ASSERT_TRUE(db().insertRawData({{100, 1, 0, 0, 0, 0, 100}}));
  // Written with SQL because the record rows given to insertRawData hold plain numbers. The time
  // is column 0, so ch3 is the column 3 of the message.
  db().connection().exec("INSERT INTO raw (time, ch1, ch2, ch3, ch4, ch5, displaytime) VALUES (200, 1, 2, NULL, 4, 5, 200)");
  try {
    db().getRawData();
    FAIL() << "a NULL value was read";
  } catch (const DatabaseError& error) {
    EXPECT_THAT(error.what(), HasSubstr("no value in column 3"));
  }
  EXPECT_EQ(db().getRawData(0, 150).rows(), 1) << "records outside the range are not read";
}

TEST_F(CookTest, ChoppedTableSlicesEveryPortBySensor) {
  // The channel value is 5 * 4096 + 7 = 20487: 7 in the low twelve bits and 5 above them. The
  // display time differs from the time to show which of the two the row carries.
  ASSERT_TRUE(db().insertRawData({{100, (5 << 12) | 7, 9, 0, 0, 0, 150}}));
  const auto& kt3 = sensorlib::getSensor(122);
  const auto& tpx = sensorlib::getSensor(251);
  const auto rows = db().getChoppedTableData({&kt3, &tpx, nullptr, nullptr, nullptr});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].displaytime, 150);
  ASSERT_EQ(rows[0].fields[0].size(), kt3.bits().size());
  // The expected fields use the sensor's own bit ranges, so this checks the slicing and not the
  // ranges themselves.
  for (size_t i = 0; i < kt3.bits().size(); ++i)
    EXPECT_EQ(rows[0].fields[0][i], sensorlib::keepBits((5 << 12) | 7, kt3.bits()[i].first, kt3.bits()[i].last));
  EXPECT_EQ(rows[0].fields[1].size(), tpx.bits().size());
  EXPECT_THAT(rows[0].fields[2], IsEmpty());
}

TEST_F(CookTest, UsedOutputsFollowThePreferencesAndNeedEveryPortRow) {
  // No port row is stored yet, which is an error and not an empty result.
  EXPECT_THROW(db().getUsedOutputs(downloadPreferences()), DatabaseError);
  storePorts({255, 122, 999, 249, 255});
  const UsedOutputs used = db().getUsedOutputs(downloadPreferences());
  EXPECT_THAT(used.outputs[0], IsEmpty());
  EXPECT_THAT(used.outputs[1], ElementsAre(sensorlib::PERVOLWATER, sensorlib::TEMPC, sensorlib::EC));
  EXPECT_THAT(used.outputs[2], IsEmpty());
  EXPECT_THAT(used.outputs[3], ::testing::Contains(sensorlib::PERVOLWATER));
  // Two labels come before those of the outputs. Port 1 has no outputs, so index 2 is the first
  // output of port 2.
  EXPECT_EQ(used.labels.size(), 2 + used.outputs[1].size() + used.outputs[3].size());
  EXPECT_EQ(used.labels[2], "P2 - % VWC");
}

TEST_F(CookTest, CookingAConversionCooksItsSourcesButCachesOnlyTheRequestedPair) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  storePorts({251, 255, 255, 255, 255});
  storeChannel1({20000, 21000, 22000});
  std::string output = stdoutOf([&] { ASSERT_NE(db().genPlotData(sensorlib::TEMPF, 1), nullptr); });
  const auto tempC = output.find("cooking: cookTEMPC");
  const auto tempF = output.find("cooking: cookTEMPF");
  ASSERT_NE(tempC, std::string::npos);
  ASSERT_NE(tempF, std::string::npos);
  // TEMPF is converted from TEMPC, so the source has to be cooked first; the cache below still
  // holds only the pair asked for.
  EXPECT_LT(tempC, tempF);
  ASSERT_EQ(db().cookPortCache.size(), 1u);
  const CookedSeries& series = db().cookPortCache.at({sensorlib::TEMPF, 1});

  // Cooks the same raw values on a clone of the sensor, without the database, as an independent
  // result to compare with.
  const auto expected =
      sensorlib::getSensor(251).clone()->cookThrough(sensorlib::TEMPF, sensorlib::rawColumn({20000, 21000, 22000}), {});
  EXPECT_THAT(std::vector<long long>(series.displaytimes->begin(), series.displaytimes->end()), ElementsAre(1000, 1300, 1600));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(series.valid(i), expected.valid(i));
    // Validity must agree everywhere, but the value behind an invalid entry is not compared.
    if (!expected.valid(i)) continue;
    EXPECT_DOUBLE_EQ(series.values(i), expected.values(i));
  }
  // A type the sensor does not deliver gives nothing.
  output = stdoutOf([&] { EXPECT_EQ(db().genPlotData(sensorlib::EC, 1), nullptr); });
  EXPECT_THAT(output, HasSubstr(" is not a valid output for sensor " + sensorlib::getSensor(251).sensorName()));
  EXPECT_EQ(db().cookPortCache.size(), 1u);
}

TEST_F(CookTest, ANewCalibrationChangesWhatAPortCooks) {
  storePorts({249, 255, 255, 255, 255});
  storeChannel1({800, 900});
  // With B = 0 the raw value drops out: 0.5 + 0 * x is 0.5, or 50 percent, for whatever was
  // recorded. The row must be there before the port is cooked.
  db().insert("calibrations", {{"port", V(1)}, {"type", V(1)}, {"timestamp", V(5)}, {"A", Value(0.5)}, {"B", Value(0.0)}});
  db().genCookedPortCache(downloadPreferences());
  const CookedSeries& water = db().cookPortCache.at({sensorlib::PERVOLWATER, 1});
  EXPECT_DOUBLE_EQ(water.values(0), 50.0);  // A + B·x in percent
}

TEST_F(CookTest, ADatabaseWithoutRecordsCooksNothing) {
  // The ports are stored so that the records are the only thing lacking.
  storePorts({122, 255, 255, 255, 255});
  const std::string output = stdoutOf([&] { db().genCookedPortCache(downloadPreferences()); });
  EXPECT_TRUE(db().cookPortCache.empty());
  EXPECT_THAT(output, HasSubstr("Nothing to cook for "));
}

TEST_F(CookTest, VirtualPortsCookTheirProductFromTheirSources) {
  storePorts({249, 255, 255, 255, 255});
  storeChannel1({800, 900, 1000});
  // The derived row says what virtual port 1 produces and the dependencies row what it is made
  // from. Callers address it as kVirtualPortBase + 1, while the tables hold the bare 1.
  db().insert("derived", {{"measurement", V(sensorlib::DELTA)}, {"vport", V(1)}});
  db().insert("dependencies", {{"sourceMeasurement", V(sensorlib::VOLWATER)}, {"sourcePortNum", V(1)}, {"vport", V(1)}});
  ASSERT_NE(db().genPlotData(sensorlib::DELTA, kVirtualPortBase + 1), nullptr);
  // Unlike the source of a conversion within one sensor, the source series of a virtual port is in
  // the cache afterwards.
  const CookedSeries& source = db().cookPortCache.at({sensorlib::VOLWATER, 1});
  const CookedSeries& delta = db().cookPortCache.at({sensorlib::DELTA, kVirtualPortBase + 1});
  const auto expected = sensorlib::getDerivedDataProduct(sensorlib::DELTA).cook({source.values}, {});
  ASSERT_EQ(delta.values.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(delta.values(i), expected(i));
  EXPECT_TRUE((delta.valid == source.valid).all());
  // A virtual port without a derived row throws, where a type that a sensor does not deliver gives
  // a null pointer.
  EXPECT_THROW(db().genPlotData(sensorlib::DELTA, kVirtualPortBase + 2), DatabaseError);
}

TEST_F(CookTest, CookedTableRowsAreStoredQueriedAndCleared) {
  std::vector<sensorlib::CookedRow> rows{{1, 4, 200, 200, 21.5, 7, 0, 1}, {1, 5, 100, 100, 70.7, 7, 0, 1}, {2, 4, 150, 150, 3.0, 1, 0, 0}};
  db().insertCookedData(rows);
  lg4c::test::captureConsole();
  // A repeated row is counted and reported on the console, not thrown, and the table keeps its
  // three rows.
  db().insertCookedData({rows[0]});
  EXPECT_THAT(lg4c::test::capturedConsole(), HasSubstr("failed inserts: 1"));
  EXPECT_EQ(db().getCookedData().size(), 3u);
  EXPECT_THAT(db().getCookedPlotData(4, 1), ElementsAre(rows[0]));
  // The rows come back by time, 150 before 200, although the one at 200 was stored first; the row
  // of type 5 is left out.
  EXPECT_THAT(db().getCookedTableData({4, std::nullopt}),
              ElementsAre(CookedTableRow{150, 2, 0, 4, 3.0}, CookedTableRow{200, 1, 1, 4, 21.5}));
  db().clearCookedData(1);
  EXPECT_THAT(db().getCookedData(), ElementsAre(rows[2]));
}

}  // namespace
}  // namespace lg4c::test
