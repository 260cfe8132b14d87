// The document readers and loaders, and the road of a download: a saved 1.0 document loaded
// into a fresh database and cooked under the download's preferences.
#include <gmock/gmock.h>

#include <filesystem>

#include "devicedb/lgx_holder.h"
#include "devicedb_fixtures.h"
#include "orvakit/lgx/lgx20_writer.h"
#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/util/orvasec.h"
#include "sensorlib/registry.h"
#ifdef LG4C_HAVE_STANDIN_READINGS
#include "standin/raw_readings.h"
#endif

namespace lg4c::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using orvakit::Value;
namespace lgx = orvakit::lgx;

std::filesystem::path lgxFixture(const std::string& name) {
  return std::filesystem::path(LG4C_TEST_DATA_DIR) / "lgx" / name;
}

// A 1.0 document with the given Device attributes and content.
std::string doc10(const std::string& deviceAttributes, const std::string& content) {
  // The DOCTYPE line belongs to a readable document: without it the reader throws, as the
  // nodoctype case below shows.
  return "<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"1.0\">\n<Device " + deviceAttributes + ">\n" + content +
         "\n</Device>\n</AQVIO_Devices>";
}

// The scans, start and stop attributes are fixed and need not match the lines; loading goes by the
// lines themselves, as the million-line test shows with its ten records under scans 1.
std::string data(const std::string& datatype, const std::string& lines) {
  return "<Data datatype=\"" + datatype + "\" rid=\"1\" scans=\"1\" start=\"0\" stop=\"0\">\n" + lines + "\n</Data>";
}

// The trait 16392 is 16384 + 8. The Relaybox test writes its own Configuration because there the
// trait changes what is loaded.
std::string ports(const std::string& portElements) {
  return "<Configuration time=\"0\" trait=\"16392\"><Measurement wake=\"60\" padc=\"0\"><Ports>" + portElements +
         "</Ports></Measurement></Configuration>";
}

// Loads documents through a real file, so choosing the reader by format is part of what the tests
// cover.
class HolderTest : public DeviceDbTest {
 protected:
  // Writes the document, reads it with the reader its format names and loads it.
  std::unique_ptr<LGXHolder> loadText(const std::string& text) {
    // The counter gives each document its own file name, so a test can load several without
    // overwriting an earlier one.
    const auto path = temp / ("doc" + std::to_string(++count_) + ".lgx");
    writeFile(path, text);
    auto holder = GenerateLGXHolder(path.string());
    // An unsupported format gives no holder; the null is passed on so the caller can check for it.
    if (holder) holder->load(db());
    return holder;
  }
  // Copies the matrix into plain arrays, which gmock can compare and print: time, the five
  // channels, display time.
  std::vector<std::array<long long, 7>> rawRows() {
    std::vector<std::array<long long, 7>> rows;
    const RawMatrix raw = db().getRawTableData();
    for (Eigen::Index i = 0; i < raw.rows(); ++i) {
      auto& row = rows.emplace_back();
      for (int c = 0; c < 7; ++c) row[c] = raw(i, c);
    }
    return rows;
  }
  int count_ = 0;
};

// The series the sensor library cooks for a port's channel, as the database must cook it.
CookedSeries libraryCook(CookAndProcessDB& db, int port, sensorlib::TypeId type) {
  // The port must have a row with a sensor number, because the optional is read without a check.
  const int sensorNum = static_cast<int>(*rowInteger(db.getPortDict(port), "sensorID"));
  const sensorlib::Sensor& sensor = sensorlib::getSensor(sensorNum);
  sensorlib::AllCoefs coefs;
  // Types are optional entries and empty ones are skipped. Coefficients are fetched for all types
  // of the sensor, not just the one asked for, since cooking may pass through another type on the
  // way.
  for (const auto& each : sensor.getTypes())
    if (each) coefs[*each] = db.getCoefs(sensor, port, *each, sensorNum);
  const RawMatrix raw = db.getRawTableData();
  // Column 0 is the time, so the port number is also the column of its channel. The work is done
  // on a clone, which leaves the shared sensor from the registry unchanged.
  auto result = sensor.clone()->cookThrough(type, raw.col(port), coefs);
  return {std::make_shared<sensorlib::RawColumn>(raw.col(kDisplaytimeColumn)), result.values, result.valid};
}

void expectSameSeries(const CookedSeries& actual, const CookedSeries& expected) {
  // Sizes come first: Eigen cannot compare arrays of different length element by element. A
  // failure here leaves the helper, not the test.
  ASSERT_EQ(actual.values.size(), expected.values.size());
  EXPECT_TRUE((*actual.displaytimes == *expected.displaytimes).all());
  EXPECT_TRUE((actual.valid == expected.valid).all());
  for (Eigen::Index i = 0; i < actual.values.size(); ++i) {
    // Invalid records were already matched by their marks; their values carry no meaning and are
    // skipped.
    if (!expected.valid(i)) continue;
    EXPECT_DOUBLE_EQ(actual.values(i), expected.values(i)) << "record " << i;
  }
}

TEST_F(HolderTest, DownloadRoadLoadsTheSavedDocumentAndCooksEveryUsedOutput) {
  auto holder = GenerateLGXHolder(lgxFixture("typical_10.lgx").string());
  ASSERT_TRUE(holder);
  // The type of the holder shows that the format attribute led to the 1.0 reader.
  EXPECT_NE(dynamic_cast<LGX10Holder*>(holder.get()), nullptr);
  holder->load(db());

  // Ports with number 0 go by the name UNKNOWN, as port 4 shows below, while 255 is a number given
  // in the document.
  EXPECT_THAT(db().getLatestSensorNums(), ElementsAre(122, 255, 0, 0, 0));
  const Row port1 = db().getPortDict(1);
  EXPECT_EQ(rowText(port1, "sensorName"), "KT3 Moisture/Temp/EC");
  EXPECT_EQ(rowText(port1, "label"), "KT3");
  EXPECT_EQ(rowText(db().getPortDict(4), "sensorName"), "UNKNOWN");
  EXPECT_EQ(rowText(db().getLatestRow("device"), "type"), "LG4C");
  EXPECT_EQ(rowInteger(db().getLatestRow("device"), "autodownload"), 0);
  EXPECT_EQ(rowText(db().getLatestRow("msradio"), "rmode"), "Two-way 24-hour");
  EXPECT_EQ(rowText(db().getLatestRow("data"), "datatype"), "SI 3.0");
  const Row location = db().getDictionaryList("location").at(0);
  EXPECT_EQ(rowInteger(location, "latitude_degree"), 47);
  EXPECT_EQ(rowText(location, "longitude_hemisphere"), "West");
  EXPECT_THAT(rawRows(), ElementsAre(std::array<long long, 7>{322050660, 1234, 0, 0, 0, 0, 322050660},
                                     std::array<long long, 7>{322054260, 1240, 5, 0, 0, 0, 322054260}));

  const UsedOutputs used = db().getUsedOutputs(downloadPreferences());
  EXPECT_THAT(used.outputs[0], ElementsAre(sensorlib::PERVOLWATER, sensorlib::TEMPC, sensorlib::EC));
  for (int port = 2; port <= 5; ++port) EXPECT_TRUE(used.outputs[port - 1].empty()) << port;
  // Two empty labels stand ahead of the port outputs, so the first output of port 1 has index 2.
  EXPECT_THAT(used.labels, ElementsAre("", "", "P1 - % VWC", "P1 - " + sensorlib::dataType(sensorlib::TEMPC).unicodeShortName,
                                       "P1 - EC dS/m"));

  db().genCookedPortCache(downloadPreferences());
  // Three used outputs give three entries, so nothing is cached beyond what the preferences ask
  // for.
  ASSERT_EQ(db().cookPortCache.size(), 3u);
  for (sensorlib::TypeId type : used.outputs[0]) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(db().cookPortCache.count({type, 1}));
    expectSameSeries(db().cookPortCache.at({type, 1}), libraryCook(db(), 1, type));
  }
  // Cooking fills the cache in memory; the cooked table is not written by it.
  EXPECT_EQ(db().getNumRows("cooked"), 0);
}

#ifdef LG4C_HAVE_STANDIN_READINGS
TEST_F(HolderTest, ServiceDocumentConvertedTo10LoadsTheGeneratedRecordsAndCooksLikeTheLibrary) {
  // Port 3 has 255, so the road is also tried with a port that has no sensor.
  const std::array<int, 5> sensors{122, 133, 255, 189, 251};
  lgx::Lgx20Document doc;
  doc.device = {"Round Trip", "LG4C", "RT-1", "77", "LG4 1.21", "", 1, 121};
  for (int port = 1; port <= 5; ++port)
    doc.configuration.ports.push_back({port, sensors[port - 1], sensorlib::getSensor(sensors[port - 1]).sensorName(), 5.0 * port});
  doc.configuration.radio = lgx::Lgx20Document::Radio{"Transmit Only", 1, 2, "2.0"};
  std::vector<lgx::RawRecord> records;
  const long count = 2 * standin::kRecordsPerDay;
  for (long i = 0; i < count; ++i) {
    lgx::RawRecord& record = records.emplace_back();
    // One record each 300 s over two days, with time and channels known here, so each stored row
    // can be checked against its source.
    record.time = 700000000 + 300 * i;
    for (int port = 1; port <= 5; ++port) record.channels[port - 1] = standin::rawReading(sensors[port - 1], port, i);
  }
  doc.data = lgx::makeLgx20Data("SI 3.0", records, count);
  // The document is written as 2.0 and converted, so the load below runs through the 1.0 reader.
  auto converted = lgx::lgx20tolgx10(lgx::writeLgx20(doc), "RT-1");
  ASSERT_TRUE(converted);
  auto holder = loadText(*converted);
  ASSERT_TRUE(holder);

  const auto raw = rawRows();
  ASSERT_EQ(raw.size(), records.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    EXPECT_EQ(raw[i][0], records[i].time);
    EXPECT_EQ(raw[i][6], records[i].time);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(raw[i][1 + c], records[i].channels[c]) << "record " << i;
  }
  for (int port = 1; port <= 5; ++port) {
    const Row row = db().getPortDict(port);
    EXPECT_EQ(rowInteger(row, "sensorID"), sensors[port - 1]);
    EXPECT_EQ(rowText(row, "sensorName"), sensorlib::getSensor(sensors[port - 1]).sensorName());
  }

  db().genCookedPortCache(downloadPreferences());
  const UsedOutputs used = db().getUsedOutputs(downloadPreferences());
  size_t expected = 0;
  for (int port = 1; port <= 5; ++port)
    for (sensorlib::TypeId type : used.outputs[port - 1]) {
      SCOPED_TRACE("port " + std::to_string(port) + " type " + std::to_string(type));
      ++expected;
      ASSERT_TRUE(db().cookPortCache.count({type, port}));
      expectSameSeries(db().cookPortCache.at({type, port}), libraryCook(db(), port, type));
      // Series comparison skips invalid records, so two series with no valid value would agree
      // without showing anything; this rules that out.
      EXPECT_TRUE(db().cookPortCache.at({type, port}).valid.any()) << "realistic readings give valid values";
    }
  EXPECT_GE(expected, 5u);
  // Together with the lookups in the loop, the equal count shows that no other pair was cached.
  EXPECT_EQ(db().cookPortCache.size(), expected);
}
#endif

TEST_F(HolderTest, PortsAreCompletedWithPlaceholdersAndNamedByTheLibrary) {
  // The ports are listed out of order, and port 1 has a made-up sensor text. The stored name
  // follows the number: 122 gives the library's name, and 999 gives that of the unknown sensor.
  loadText(doc10("name=\"a\" type=\"LG4\"", ports("<Port number=\"1\" value=\"122\" sensor=\"anything\"/>"
                                                  "<Port number=\"3\" value=\"999\" sensor=\"mystery\"/>"
                                                  "<Port number=\"2\" value=\"255\" sensor=\"None\"/>")));
  EXPECT_EQ(db().getNumRows("ports"), 5);
  EXPECT_EQ(rowText(db().getPortDict(1), "sensorName"), "KT3 Moisture/Temp/EC");
  EXPECT_EQ(rowText(db().getPortDict(3), "sensorName"), sensorlib::unknownSensor().sensorName());
  // Ports the document does not list still get a row, with sensor number 0, so code that needs all
  // five port rows can run.
  for (int port : {4, 5}) {
    const Row row = db().getPortDict(port);
    EXPECT_EQ(rowInteger(row, "sensorID"), 0);
    EXPECT_EQ(rowText(row, "sensorName"), "UNKNOWN");
    EXPECT_EQ(rowText(row, "label"), "UNKNOWN");
  }
  // A number the library does not know cooks nothing.
  EXPECT_TRUE(db().getUsedOutputs(downloadPreferences()).outputs[2].empty());
}

TEST_F(HolderTest, BadInputLoadsWhatCanBeLoaded) {
  // Three of the eight lines are stored. A line with too few fields, one with a field too many and
  // a blank one are dropped, as is the negative time. In the line at 200 the unreadable fields
  // become 0. The second line at 100 is well formed but its time is taken, so the insert fails and
  // the first one stays.
  const std::string lines =
      "100,1,2,3,4,5\n"
      "broken line\n"
      "200,x,2.5,,4,5\n"
      "-5,1,1,1,1,1\n"
      "100,9,9,9,9,9\n"
      "300,1,2,3,4,5,6\n"
      "   \n"
      "400,1,2,3,4,5";
  loadText(doc10("name=\"a\" type=\"LG4C\"", ports("<Port number=\"7\" value=\"122\" sensor=\"KT3\"/>") + data("SI 3.0", lines)));
  EXPECT_THAT(rawRows(), ElementsAre(std::array<long long, 7>{100, 1, 2, 3, 4, 5, 100},
                                     std::array<long long, 7>{200, 0, 0, 0, 4, 5, 200},
                                     std::array<long long, 7>{400, 1, 2, 3, 4, 5, 400}));
  EXPECT_EQ(db().failedRawInserts(), 1);  // the repeated time 100
  // Five placeholders plus the row for port 7, which is stored though it lies outside the five;
  // the list of latest sensors covers ports 1 to 5 and so shows zeros.
  EXPECT_EQ(db().getNumRows("ports"), 6);
  EXPECT_THAT(db().getLatestSensorNums(), ElementsAre(0, 0, 0, 0, 0));
}

TEST_F(HolderTest, AMillionLineDataTextLoadsItsValidLines) {
  std::string lines;
  lines.reserve(8'000'000);
  // A valid line comes at i = 0, 100000 and so on up to 900000, which makes ten; the rest have two
  // fields. Time 0 counts as valid.
  for (int i = 0; i < 1'000'000; ++i) lines += (i % 100000 == 0) ? std::to_string(i) + ",1,2,3,4,5\n" : "x,y\n";
  auto holder = loadText(doc10("name=\"a\" type=\"LG4C\"", data("SI 3.0", lines)));
  ASSERT_TRUE(holder);
  // The short lines are gone before the database sees them: the holder itself keeps just ten.
  EXPECT_EQ(holder->dataLines()->size(), 10u);
  EXPECT_EQ(db().getNumRows("raw"), 10);
}

TEST_F(HolderTest, DocumentsThatCannotBeReadFail) {
  // Broken XML, a missing DOCTYPE and a missing Device throw, and so does a port number that is no
  // number.
  writeFile(temp / "notxml.lgx", "<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"1.0\"><Device>");
  EXPECT_THROW(GenerateLGXHolder((temp / "notxml.lgx").string()), LGXError);
  writeFile(temp / "nodoctype.lgx", "<AQVIO_Devices format=\"1.0\"><Device name=\"a\"/></AQVIO_Devices>");
  EXPECT_THROW(GenerateLGXHolder((temp / "nodoctype.lgx").string()), LGXError);
  writeFile(temp / "nodevice.lgx", "<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"1.0\"></AQVIO_Devices>");
  EXPECT_THROW(GenerateLGXHolder((temp / "nodevice.lgx").string()), LGXError);
  writeFile(temp / "badport.lgx", doc10("name=\"a\"", ports("<Port number=\"one\" value=\"122\"/>")));
  EXPECT_THROW(LGX10Holder((temp / "badport.lgx").string()), LGXError);
  writeFile(temp / "v3.lgx", "<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"3.0\"><Device/></AQVIO_Devices>");
  // An unknown format and a missing file give null here instead of an exception, so callers have
  // to check the pointer. Constructing the 1.0 holder directly on a missing file throws, because a
  // constructor cannot return null.
  EXPECT_EQ(GenerateLGXHolder((temp / "v3.lgx").string()), nullptr);
  EXPECT_EQ(GenerateLGXHolder((temp / "missing.lgx").string()), nullptr);
  try {
    LGX10Holder holder((temp / "missing.lgx").string());
    FAIL() << "a missing file must not give a holder";
  } catch (const LGXError& error) {
    EXPECT_STREQ(error.what(), "Invalid LGX File");
  }
}

TEST_F(HolderTest, ADocumentWithoutDataLoadsSettingsOnly) {
  auto holder = loadText(doc10("name=\"a\" type=\"LG4C\"", ports("<Port number=\"1\" value=\"122\"/>")));
  ASSERT_TRUE(holder);
  EXPECT_FALSE(holder->hasData());
  // Null, not an empty list: callers must ask hasData or check the pointer before using the lines.
  EXPECT_EQ(holder->dataLines(), nullptr);
  EXPECT_EQ(db().getNumRows("data"), 0);
  EXPECT_EQ(db().getNumRows("raw"), 0);
  EXPECT_EQ(db().getNumRows("ports"), 5);
}

TEST_F(HolderTest, RadioModesAreStoredAsModeNames) {
  // Numbers become mode names, with 7 and -1 both meaning Radio Off; a name already in words and
  // an empty text pass through. Any other word is refused, as the last check shows.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"7", "Radio Off"}, {"-1", "Radio Off"}, {"1", "Transmit Only"}, {"Two-way 24-hour", "Two-way 24-hour"}, {"", ""}};
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    reopen();
    // Empties the table so that the last row read below belongs to this case.
    db().clearTable("msradio");
    loadText(doc10("name=\"a\" type=\"LG4C\"", "<MSradio rmode=\"" + given + "\" rch=\"1\" rsch=\"2\" rver=\"x\"/>"));
    EXPECT_EQ(rowText(db().getDictionaryList("msradio").back(), "rmode"), stored);
  }
  EXPECT_THROW(loadText(doc10("name=\"a\" type=\"LG4C\"", "<MSradio rmode=\"loud\"/>")), LGXError);
}

TEST_F(HolderTest, ConstructionWithADatabaseReportsAFailedLoad) {
  writeFile(temp / "badmode.lgx", doc10("name=\"a\"", "<MSradio rmode=\"loud\"/>"));
  try {
    // Given a database, the constructor loads at once. The error of the load is replaced by a
    // general message that points to the log, so the cause is not in what().
    LGX10Holder holder((temp / "badmode.lgx").string(), &db());
    FAIL() << "the load must fail";
  } catch (const LGXError& error) {
    EXPECT_STREQ(error.what(), "Load Failed (See Log File for details)");
  }
}

TEST_F(HolderTest, RelayboxesWriteNoPortsAndThe10LoaderNoRecords) {
  const std::string records = data("SI 3.0", "100,1,2,3,4,5");
  // With trait 0 a Relaybox stores neither ports nor records, though the document has a valid
  // line.
  loadText(doc10("name=\"r\" type=\"Relaybox\"", "<Configuration trait=\"0\"/>" + records));
  EXPECT_EQ(db().getNumRows("ports"), 0);
  EXPECT_EQ(db().getNumRows("raw"), 0);

  reopen();
  db().clearTable("device");
  db().commit();
  // With trait 16392 the record is stored and the device is saved as LG4C, but there are still no
  // port rows, not even placeholders.
  loadText(doc10("name=\"r\" type=\"Relaybox\"", "<Configuration trait=\"16392\"/>" + data("SI 3.0", "200,1,2,3,4,5")));
  EXPECT_EQ(db().getNumRows("ports"), 0);
  EXPECT_EQ(db().getNumRows("raw"), 1);
  EXPECT_EQ(rowText(db().getLatestRow("device"), "type"), "LG4C");
}

TEST_F(HolderTest, StatusTimeIsTheLoadTime) {
  // The time 5 in the document is not used; the stored time must lie between two readings of the
  // clock around the load. A missing rssi is stored as 100.
  const long long before = orvakit::getOrvaSec();
  loadText(doc10("name=\"a\" type=\"LG4C\"", "<Status time=\"5\" batt=\"80\"/>"));
  const Row status = db().getLatestRow("status");
  EXPECT_GE(rowInteger(status, "time").value_or(0), before);
  EXPECT_LE(rowInteger(status, "time").value_or(0), orvakit::getOrvaSec());
  EXPECT_EQ(rowInteger(status, "batt"), 80);
  EXPECT_EQ(rowInteger(status, "rssi"), 100);
}

TEST_F(HolderTest, LoadingTheSameRecordsAgainKeepsTheStoredOnesAndCountsEachRepeat) {
  const std::string text = doc10("name=\"a\" type=\"LG4C\"", data("SI 3.0", "100,1,1,1,1,1\n200,2,2,2,2,2"));
  loadText(text);
  // The second load does not fail as a whole: it refuses both repeated times, reports them and
  // leaves the stored rows alone.
  const std::string output = stdoutOf([&] { loadText(text); });
  EXPECT_EQ(db().getNumRows("raw"), 2);
  EXPECT_EQ(db().failedRawInserts(), 2);
  EXPECT_THAT(output, HasSubstr("2 of the 2 inserts failed!"));
}

TEST_F(HolderTest, The20LoaderRebuildsTheVersionAndStoresSessionsAndReportModes) {
  struct Case {
    const char* type;
    long long ver;
    const char* version;
  };
  // The version text is rebuilt from the number, with a point after the first digit: 121 gives
  // 1.21, and 5 gives 5. with nothing behind the point. An empty type becomes Unknown.
  for (const Case& c : {Case{"LG4C", 121, "LG4 1.21"}, Case{"LG2", 5, "LG2 5."}, Case{"", 7, "Unknown 7."}}) {
    SCOPED_TRACE(c.version);
    freshDatabase();
    lgx::Lgx20Document doc;
    doc.device = {"n", c.type, "id-1", "", "", "", 0, c.ver};
    doc.configuration.trait = 0;
    // Two bits are set, and two columns below are expected to be 1: report mode itself and the
    // hour from 11 PM. The hour from 12 AM must stay 0.
    doc.configuration.reportMode = (1 << 24) | 1;
    doc.configuration.ports = {{1, 122, "KT3", 2.5}};
    doc.sessions = {{500, 11, 2}, {400, 12, 1}};
    doc.data = lgx::makeLgx20Data("SI 3.0", {{1000, {1, 2, 3, 4, 5}}}, 1);
    auto holder = GenerateLGXHolderFromString(lgx::writeLgx20(doc));
    // Settings and ports are already there before load, which just writes them to the database.
    // The serial number comes from the device's id.
    EXPECT_EQ(holder->text(), "LGXHolder(From String)");
    EXPECT_EQ(rowText(holder->settings["device"], "sn"), "id-1");
    EXPECT_EQ(rowText(holder->ports.front(), "label"), "KT3");
    holder->load(db());
    EXPECT_EQ(rowText(db().getLatestRow("device"), "version"), c.version);
    EXPECT_EQ(db().getNumRows("raw"), 1);
    const auto sessions = db().getDictionaryList("sessions", "timestamp");
    ASSERT_EQ(sessions.size(), 2u);
    // Sessions were given with 500 ahead of 400; sorted by timestamp, the one at 400 with rssi 12
    // comes first.
    EXPECT_EQ(rowInteger(sessions[0], "rssi"), 12);
    const Row cellradio = db().getLatestRow("cellradio");
    EXPECT_EQ(rowInteger(cellradio, "ReportModeEnabled"), 1);
    EXPECT_EQ(rowInteger(cellradio, "rt1100to1159PM"), 1);
    EXPECT_EQ(rowInteger(cellradio, "rt1200to1259AM"), 0);
  }
}

TEST(HolderRules, DataLinesFollowTheirLayout) {
  DataLine si1 = splitFields("1;,0,1,2,3,4,5,9");
  // checkValid changes the line it is given: the semicolon after the first field is removed, which
  // is why the line is a named variable and not a temporary.
  ASSERT_TRUE(LGXHolder::checkValid(si1, "SI 1.0"));
  EXPECT_EQ(si1[0], "1");
  DataLine shortLine = splitFields("1,2,3");
  EXPECT_FALSE(LGXHolder::checkValid(shortLine, "SI 3.0"));
  EXPECT_FALSE(LGXHolder::checkValid(shortLine, "IM 1.0"));
  // A layout the check does not know lets any line through; an unknown layout is turned away
  // later, when chop cuts the lines.
  EXPECT_TRUE(LGXHolder::checkValid(shortLine, "XY 9.9"));
  // Three fields are filled up to ten, so later steps can reach a field by its index even in a
  // short line.
  EXPECT_EQ(LGXHolder::formatData(shortLine).size(), 10u);
  EXPECT_EQ(intOrDefault("12"), 12);
  // Text that is no whole number gives the default. The default must itself be a whole number, or
  // the call throws even when the text is readable, as the next line shows.
  EXPECT_EQ(intOrDefault("1.5", Value(7LL)), 7);
  EXPECT_THROW(intOrDefault("1", Value(1.5)), LGXError);
}

TEST_F(HolderTest, SensorIdListHas255ForUnlistedPorts) {
  auto holder = loadText(doc10("name=\"a\"", ports("<Port number=\"2\" value=\"122\"/><Port number=\"9\" value=\"133\"/>")));
  // The list always has five entries. Unlisted ports read 255 here, whereas the database gets 0
  // for them, and port 9 has no place in the list.
  EXPECT_THAT(holder->getSensorIDList(), ElementsAre(255, 122, 255, 255, 255));
}

}  // namespace
}  // namespace lg4c::test
