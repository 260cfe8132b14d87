// Typed access to the stored settings: ports and sensors, identity, traits, calibrations, plot
// settings, hidden times, virtual measurements and display times.
#include <gmock/gmock.h>

#include "devicedb_fixtures.h"
#include "sensorlib/registry.h"

namespace lg4c::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using orvakit::Value;

// Rows go into a device database through plain inserts or setters and are read back through typed
// calls, so the tests pin which stored row wins when several compete: the newest port row, the
// first trait row, the latest status. storePorts() and storeRaw() fill the two tables that several
// tests need, and displayTimes() reads the raw table back as one column for checks of order. The
// rows behind db() stay for the length of a test, so later expectations build on earlier inserts.
// freshDatabase() starts over within a test, and reopen() shows that a value was stored and not
// just held in memory.
class SettingsTest : public DeviceDbTest {
 protected:
  // Port numbers come from the position: {122, 133} fills ports 1 and 2 and leaves 3 to 5 without
  // a row. A second call with a higher time stamp adds newer rows for the same ports and keeps the
  // older ones.
  void storePorts(const std::vector<int>& sensorNums, long long timestamp = 10) {
    for (size_t i = 0; i < sensorNums.size(); ++i)
      db().insertPort(Row{{"portNum", V(static_cast<long long>(i + 1))}, {"sensorID", V(sensorNums[i])}}, timestamp);
  }
  // The time t goes in twice, as the first and the last field of a record. ASSERT_TRUE returns
  // from this helper alone, so after a failed insert the calling test is marked failed but runs
  // on.
  void storeRaw(const std::vector<long long>& times) {
    std::vector<RawRecordRow> records;
    for (long long t : times) records.push_back({t, 1, 2, 3, 4, 5, t});
    ASSERT_TRUE(db().insertRawData(records));
  }
  // The column is copied into a vector of its own, because the matrix ends with this call.
  std::vector<long long> displayTimes() {
    const RawMatrix raw = db().getRawTableData();
    return std::vector<long long>(raw.col(kDisplaytimeColumn).begin(), raw.col(kDisplaytimeColumn).end());
  }
};

TEST_F(SettingsTest, LatestSensorNumbersNeedAllFivePorts) {
  storePorts({122, 133, 255, 249, 251});
  storePorts({189}, 20);  // a later row for port 1 wins
  EXPECT_THAT(db().getLatestSensorNums(), ElementsAre(189, 133, 255, 249, 251));
  EXPECT_TRUE(db().isConfigured());

  // Four of the five ports are not enough: the call does not return the four it knows but 255 for
  // all five, and prints what is missing.
  freshDatabase();
  storePorts({122, 133, 255, 249});
  std::string output = stdoutOf([&] { EXPECT_THAT(db().getLatestSensorNums(), ElementsAre(255, 255, 255, 255, 255)); });
  EXPECT_THAT(output, HasSubstr("Missing sensor information:"));
}

// The same five ports at 255 pass while there is no record, fail once one is stored, and pass
// again when the device's version marks a relaybox, which is allowed to have no sensors of its
// own.
TEST_F(SettingsTest, ALoggerWithRecordsButNoSensorsIsNotConfigured) {
  storePorts({255, 255, 255, 255, 255});
  EXPECT_TRUE(db().isConfigured());  // no records yet
  storeRaw({100});
  EXPECT_FALSE(db().isConfigured());
  db().insert("device", {{"version", V("RB 2.0")}});
  EXPECT_TRUE(db().isConfigured());
}

TEST_F(SettingsTest, PlaceholderPortRow) {
  // A missing row is not a missing insert: the placeholder is written for port 0 and keeps the
  // time stamp it was given.
  db().insertPort(std::nullopt, 55);
  const auto rows = db().select("ports");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rowText(rows[0], "sensorName"), "UNKNOWN");
  EXPECT_EQ(rowInteger(rows[0], "portNum"), 0);
  EXPECT_EQ(rowInteger(rows[0], "timestamp"), 55);
}

TEST_F(SettingsTest, CoefficientsOfAPortAreItsNewestCalibrationOrTheMineralSet) {
  const sensorlib::Sensor& mz4 = sensorlib::getSensor(249);
  const auto mineral = mz4.defaultCoefs().set(sensorlib::VOLWATER, "mineral");
  // With no calibration stored, water content falls back to the sensor's mineral set, while
  // temperature on sensor 251 has no fallback and gives an empty row.
  EXPECT_EQ(db().getCoefs(mz4, 1, sensorlib::VOLWATER, 249), mineral);
  EXPECT_TRUE(db().getCoefs(sensorlib::getSensor(251), 1, sensorlib::TEMPC, 251).empty());

  // Columns not named here stay NULL, which the later check on soil relies on.
  auto calibration = [&](long long port, long long type, long long stamp, double a) {
    db().insert("calibrations", {{"port", V(port)}, {"type", V(type)}, {"timestamp", V(stamp)}, {"A", Value(a)}});
  };
  calibration(1, 1, 0, 9.0);  // never wins: no positive time stamp
  EXPECT_EQ(db().getCoefs(mz4, 1, sensorlib::VOLWATER, 249), mineral);
  calibration(1, 1, 20, 2.0);
  calibration(1, 4, 10, 1.0);   // whatever its type
  calibration(2, 1, 30, 3.0);   // another port
  // Port 1 now holds the stamps 0, 20 and 10, and port 2 holds 30. The row with 20 must win, so
  // neither the row inserted last nor the newest of the whole table will do.
  const auto coefs = db().getCoefs(mz4, 1, sensorlib::VOLWATER, 249);
  EXPECT_EQ(coefs.at("A"), Field(Value(2.0)));
  EXPECT_EQ(coefs.at("soil"), Field());  // the whole row, NULLs included
}

TEST_F(SettingsTest, CalibrationAndPlotSettingsDictionaries) {
  db().insert("calibrations", {{"port", V(1)}, {"type", V(1)}, {"timestamp", V(5)}, {"A", Value(1.0)}});
  db().insert("calibrations", {{"port", V(1)}, {"type", V(1)}, {"timestamp", V(9)}, {"B", Value(2.0)}});
  db().insert("calibrations", {{"vport", V(2)}, {"type", V(6)}, {"timestamp", V(1)}, {"C", Value(3.0)}});
  // The two rows of port 1 are not merged: stamp 9 beats 5, so B is present and A, set in the
  // older row, is not.
  const Row newest = db().getCalibrationsDict(1, 1);
  EXPECT_EQ(newest.at("B"), Field(Value(2.0)));
  EXPECT_FALSE(newest.count("A"));  // NULL columns are left out
  // For a virtual port the first argument is left empty and the number goes third; the type stays
  // second.
  EXPECT_EQ(db().getCalibrationsDict(std::nullopt, 6, 2).at("C"), Field(Value(3.0)));
  EXPECT_TRUE(db().getCalibrationsDict(3, 1).empty());

  db().insert("plotsettings", {{"port", V(1)}, {"measurement", V(1)}, {"tracecolor", V("red")}});
  const Row plot = db().getPlotSettingsDict(1, 1);
  EXPECT_EQ(rowText(plot, "tracecolor"), "red");
  EXPECT_TRUE(plot.count("legendname"));  // NULL columns are kept
  EXPECT_TRUE(db().getPlotSettings(1, 1).has_value());
  EXPECT_FALSE(db().getPlotSettings(2, 1).has_value());
  // The unary plus turns both lambdas into plain function pointers of one type, without which the
  // braced list has no common type to deduce.
  for (auto call : {+[](CookAndProcessDB& d) { d.getCalibrationsDict(std::nullopt); },
                    +[](CookAndProcessDB& d) { d.getPlotSettingsDict(std::nullopt); }}) {
    try {
      // The message is compared as well as the type, hence the try block. ADD_FAILURE() records a
      // call that did not throw and lets the loop go on to the next one.
      call(db());
      ADD_FAILURE() << "neither port nor virtual port must fail";
    } catch (const DatabaseError& error) {
      EXPECT_STREQ(error.what(), "either portNum or vport must not be None!");
    }
  }
}

TEST_F(SettingsTest, IdentityTraitsAndRadio) {
  // With no device row the name is an error, while the serial number and the relaybox flag simply
  // come back false.
  EXPECT_THROW(db().getName(), DatabaseError);
  EXPECT_FALSE(db().getSerial());
  EXPECT_FALSE(db().isRelaybox());
  db().insert("device", {{"name", V("first")}, {"sn", V(42)}, {"type", V("LG4")}});
  // This row carries no sn. The name must come from it, yet the serial number is still 42 from the
  // row before.
  db().insert("device", {{"name", V("second")}, {"type", V("LG4")}, {"comport", V("COM3")}, {"autodownload", V(1)}});
  EXPECT_EQ(db().getName(), "second");
  EXPECT_EQ(db().getSerial(), "42");
  EXPECT_EQ(db().getLastComPort(), "COM3");
  EXPECT_TRUE(db().shouldAutoDownload());
  EXPECT_FALSE(db().isLG2());
  EXPECT_EQ(db().getDeluxeDeviceType(), "LG4");
  EXPECT_FALSE(db().hasMaxStream());

  db().insert("trait", {{"hasMaxStream", V(1)}, {"hasGSMRadio", V(0)}, {"valid", V(1)}, {"timestamp", V(3)}});
  // This row is newer and says 0, so a rule of "newest wins", as for ports, would give the wrong
  // answer here.
  db().insert("trait", {{"hasMaxStream", V(0)}, {"valid", V(1)}, {"timestamp", V(9)}});
  EXPECT_EQ(db().hasMaxStream(), 1);  // the first row counts
  EXPECT_EQ(db().hasGSMRadio(), 0);
  // The W comes from the trait: the same device was plain LG4 before a valid row said
  // hasMaxStream.
  EXPECT_EQ(db().getDeluxeDeviceType(), "LG4W");
  db().clearTable("trait");
  // The flag is set but the row is not valid, so it counts for nothing.
  db().insert("trait", {{"hasMaxStream", V(1)}, {"valid", V(0)}, {"timestamp", V(3)}});
  EXPECT_FALSE(db().hasMaxStream());

  db().setRadioSettings(1, 2, 3, "x");
  EXPECT_THAT(db().getRadioSettings(), ElementsAre(1, 2, 3));
  EXPECT_EQ(rowText(db().getLatestRow("msradio"), "rmode"), "Transmit Only");
  EXPECT_EQ(db().getWake(), 0);
  db().updateWake(15);
  EXPECT_EQ(db().getWake(), 15);
  db().updateDeviceStatus(80, 20);
  db().updateDeviceStatus(70, 21);
  // The second status update replaces the first, 80 by 70, and does not add a row.
  ASSERT_EQ(db().getNumRows("status"), 1);
  EXPECT_EQ(rowInteger(db().getLatestRow("status"), "batt"), 70);
}

TEST_F(SettingsTest, RelayboxIsTheFirstWordOfTheVersion) {
  // The first word must be exactly RB: blanks before it are skipped, RBX is another word, and RB
  // in second place does not count.
  const std::vector<std::pair<Field, bool>> cases{
      {Field(), false}, {Field(V("")), false}, {Field(V("RB 1.0")), true}, {Field(V("  RB")), true}, {Field(V("RBX 1")), false},
      {Field(V("LG4 RB")), false}};
  for (const auto& [version, relaybox] : cases) {
    // The rows pile up over the loop, so each case also relies on the newest device row being the
    // one that is read.
    db().insert("device", {{"name", V("x")}, {"version", version}});
    EXPECT_EQ(db().isRelaybox(), relaybox) << (version ? orvakit::valueText(*version) : "NULL");
  }
}

TEST_F(SettingsTest, SettingsAsPlainValueRows) {
  storePorts({122, 133});
  storePorts({249}, 20);
  db().insert("location", {{"site", V("a")}});
  db().insert("location", {{"site", V("b")}});
  db().insert("status", {{"batt", V(1)}, {"timestamp", V(1)}});
  db().insert("status", {{"batt", V(2)}, {"timestamp", V(2)}});

  // Five slots come back although two ports have rows. Port 1 has two rows and gives the earlier,
  // 122 and not 249; port 3 has none and gives an empty slot.
  const auto ports = db().getSettings("Ports")["ports"];
  ASSERT_EQ(ports.size(), 5u);
  ASSERT_TRUE(ports[0]);
  EXPECT_EQ((*ports[0])[1], Field(V(122)));  // the earliest row of port 1
  EXPECT_FALSE(ports[2]);
  // Which row stands for a table depends on the table: location gives its first row, status its
  // last, and gprs, which has none, a single empty slot.
  EXPECT_EQ((*db().getSettings("location")["location"][0])[0], Field(V("a")));
  EXPECT_EQ((*db().getSettings("status")["status"][0])[1], Field(V(2)));
  EXPECT_FALSE(db().getSettings("gprs")["gprs"][0]);

  const auto all = db().getSettings();
  std::vector<std::string> keys;
  for (const auto& [key, rows] : all) keys.push_back(key);
  // gprs can be asked for by name but is not among the tables that a call without a name returns.
  EXPECT_THAT(keys, ElementsAre("data", "device", "location", "measurement", "msradio", "ports", "status"));
  EXPECT_THROW(db().getSettings("nosuchtable"), DatabaseError);
}

TEST_F(SettingsTest, TargetRangesHiddenTimesAndAnnotations) {
  db().saveTargetRanges({Row{{"name", V("wet")}, {"upper", Value(40.0)}}, Row{{"name", V("dry")}}});
  // Saving replaces the earlier list, so wet and dry are gone. The position follows the order
  // given, which makes a number 1, and the row with an unknown column is counted as failed without
  // stopping the other two.
  db().saveTargetRanges({Row{{"name", V("b")}}, Row{{"name", V("a")}}, Row{{"bogus", V(1)}}});
  const auto ranges = db().getTargetRanges();
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(rowText(ranges[0], "name"), "b");
  EXPECT_EQ(rowInteger(ranges[1], "pos"), 1);
  EXPECT_EQ(db().failedSettingsInserts(), 1);

  EXPECT_TRUE(db().hiddenTimes().empty());
  const std::string output = stdoutOf([&] { db().setHiddenTimes({300, 100}); });
  EXPECT_THAT(output, HasSubstr("\n\n***called hiddenTimes setter***\n\n\n"));
  EXPECT_THAT(output, HasSubstr("just stored hidden times: "));
  // After reopening, the times can come from nowhere but the stored database.
  reopen();
  EXPECT_THAT(db().hiddenTimes(), ::testing::UnorderedElementsAre(100, 300));

  db().insert("pointlabel", {{"whichAxis", V(1)}, {"pointX", Value(5.0)}, {"text", V("a")}});
  db().insert("pointlabel", {{"whichAxis", V(2)}, {"pointX", Value(5.0)}, {"text", V("b")}});
  // 5.7 must find the label stored at 5.0, so the place is not compared exactly, while the label
  // at the same place on axis 2 has to stay.
  db().deleteAnnotation(1, 5.7);
  const auto labels = db().select("pointlabel");
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(rowText(labels[0], "text"), "b");
}

TEST_F(SettingsTest, VirtualMeasurements) {
  EXPECT_EQ(db().getNewVport(), 1);
  for (long long vport : {1, 2}) {
    db().insert("derived", {{"measurement", V(2)}, {"vport", V(vport)}});
    db().insert("dependencies", {{"sourceMeasurement", V(1)}, {"sourcePortNum", V(vport)}, {"vport", V(vport)}});
    db().insert("calibrations", {{"vport", V(vport)}, {"type", V(2)}, {"timestamp", V(vport)}});
  }
  EXPECT_EQ(db().getNewVport(), 3);
  EXPECT_EQ(db().getMeasurementDependencies(2).size(), 1u);
  // Virtual port 2 leaves all three tables: the next free number drops from 3 to 2, its dependency
  // is gone, and the one calibration left is that of virtual port 1.
  db().deleteVirtualMeasurement(2);
  EXPECT_EQ(db().getNewVport(), 2);
  EXPECT_TRUE(db().getMeasurementDependencies(2).empty());
  EXPECT_EQ(db().getNumRows("calibrations"), 1);
}

TEST_F(SettingsTest, DisplayTimes) {
  // The inner check runs while the output is captured: an empty table gives 0 and a printed
  // message here, but an exception when the last time is asked for.
  EXPECT_THAT(stdoutOf([&] { EXPECT_EQ(db().getDisplaytimeByIndex(0), 0); }), HasSubstr("Missing raw data!"));
  EXPECT_THROW(db().getLastDisplayTime(), DatabaseError);
  storeRaw({300, 100, 200});
  // Indexes count in order of time, 100, 200, 300, not in order of storing. 150 gives 1, the first
  // time that is not earlier, and 301 lies past the end and gives none.
  EXPECT_EQ(db().getDisplaytimeIndex(150), 1);
  EXPECT_EQ(db().getDisplaytimeIndex(100), 0);
  EXPECT_EQ(db().getDisplaytimeIndex(301), std::nullopt);
  EXPECT_EQ(db().getDisplaytimeByIndex(2), 300);
  EXPECT_EQ(db().getLastDisplayTime(), 300);
  EXPECT_EQ(db().getNumRows("raw"), 3);
}

TEST_F(SettingsTest, TimeShiftMovesABlockOrChangesNothing) {
  storeRaw({100, 200, 300, 400});
  try {
    // Row 0 alone is to start at 200 instead of 100, and row 1 already stands there.
    db().timeShift(0, 0, {100, 200, 300, 400}, 200);
    FAIL() << "a shift onto the neighbour must fail";
  } catch (const DatabaseError& error) {
    EXPECT_THAT(error.what(), HasSubstr("Unable to perform time shift because\n"));
    EXPECT_THAT(error.what(), HasSubstr("is already in use!"));
  }
  EXPECT_THAT(displayTimes(), ElementsAre(100, 200, 300, 400));
  // The second row collides after the first was moved: nothing of the block stays moved.
  EXPECT_THROW(db().timeShift(2, 3, {100, 200, 300, 400}, 0), DatabaseError);
  // 300 could go to 0, but 400 then had to go to 100, which is taken; the first move is undone
  // with the second.
  EXPECT_THAT(displayTimes(), ElementsAre(100, 200, 300, 400));

  // The last argument is the new time of the block's first row, and the spacing is kept: 300
  // becomes 1000 and 400 becomes 1100.
  db().timeShift(2, 3, {100, 200, 300, 400}, 1000);
  reopen();
  EXPECT_THAT(displayTimes(), ElementsAre(100, 200, 1000, 1100));
  // Row 9 does not exist among the two times given, so the block is refused.
  EXPECT_THROW(db().timeShift(2, 9, {100, 200}, 0), DatabaseError);
}

TEST_F(SettingsTest, SampleData) {
  db().createTestData();
  EXPECT_THAT(db().getLatestSensorNums(), ElementsAre(251, 127, 255, 255, 255));
  EXPECT_EQ(rowInteger(db().getPortDict(2), "depth"), 4);
  EXPECT_EQ(rowText(db().getPortDict(1), "label"), sensorlib::getSensor(251).sensorName());
  EXPECT_EQ(db().getWake(), 5);
  EXPECT_EQ(db().hasGSMRadio(), 1);
  EXPECT_THAT(db().getRadioSettings(), ElementsAre(1, 2, 3));
  // One plot row is expected for each measurement a sensor really has; empty slots in getTypes()
  // add 0 to the count.
  size_t expected = 0;
  for (int sensorNum : {251, 127})
    for (const auto& type : sensorlib::getSensor(sensorNum).getTypes()) expected += type.has_value();
  const auto plots = db().getDictionaryList("plotsettings");
  ASSERT_EQ(plots.size(), expected);
  EXPECT_EQ(rowText(plots[0], "tracecolor"), "automatic");
  EXPECT_EQ(rowText(plots[1], "tracecolor"), "black");
  EXPECT_EQ(rowText(plots[0], "datamarker"), "None");
  EXPECT_EQ(db().failedSettingsInserts(), 0);
}

}  // namespace
}  // namespace lg4c::test
