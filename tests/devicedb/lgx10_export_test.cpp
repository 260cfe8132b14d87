// Export of a device database as a 1.0 document, checked as text and read back by the 1.0 reader.
#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

#include "devicedb/lgx10_export.h"
#include "devicedb/lgx_holder.h"
#include "export_fixtures.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/orvasec.h"

namespace lg4c::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

fs::path lgxFixture(const std::string& name) { return fs::path(LG4C_TEST_DATA_DIR) / "lgx" / name; }

// Default-constructed, so it holds no value; inserting it stores NULL.
const Field kNull;

// Adds a filled database and a checked reading of the written file to the export fixture; the
// tests write to out() in the temporary folder.
class LgxExportTest : public ExportTest {
 protected:
  // The written document with line feeds only, once every line is seen to end as the system's
  // text files do (CR LF on Windows).
  std::string documentText() {
    const std::string text = readFile(out());
    std::string lineFeeds;
    // Drops each CR and then rebuilds the system's line ends from the result. A stray CR, or a
    // line ending the wrong way, makes the rebuilt text differ from the file.
    for (const char c : text)
      if (c != '\r') lineFeeds += c;
    EXPECT_EQ(text, orvakit::platform::withSystemLineEnds(lineFeeds)) << "line ends";
    return lineFeeds;
  }

  // A logger with every exported table filled, some values NULL or "None".
  void fillDatabase() {
    auto& d = db();
    // This older row must not reach the document: the device row with timestamp 10 is the latest.
    // The name of that row holds &, <, > and quotes, which the writer has to escape.
    d.insert("device", {{"name", V("old")}, {"timestamp", V(5)}});
    d.insert("device", {{"name", V("A & B <\"1\">")}, {"type", V("LG4C")}, {"sn", V("4200042")}, {"tn", V(3)},
                        {"ver", V(121)}, {"version", V("LG4 1.21")}, {"old_name", kNull}, {"id", V("dev-1")},
                        {"timestamp", V(10)}});
    // The text None stands for no error and comes out as an empty attribute, just like the NULL
    // old_name above.
    d.insert("status", {{"time", V(700)}, {"batt", V(87)}, {"rssi", V(17)}, {"error", V("None")}, {"fwOK", V(1)},
                        {"timestamp", V(10)}});
    d.insert("measurement", {{"wake", V(60)}, {"padc", V(1)}, {"timestamp", V(10)}});
    d.insert("msradio", {{"rmode", V("Two-way 24-hour")}, {"rch", V(3)}, {"rsch", V(1)}, {"rver", V("2.1")},
                         {"timestamp", V(10)}});
    // The stored layout SI 1.0 is not what the document names: records are written with their
    // times in seconds, so the tag says SI 3.0.
    d.insert("data", {{"datatype", V("SI 1.0")}, {"scans", V(2)}, {"start", V(100)}, {"stop", V(200)}, {"rid", V(7)},
                      {"timestamp", V(10)}});
    // 47 degrees 20 minutes North gives 47 + 20 / 60 = 47.3333333333. The empty longitude minute
    // and the NULL second count as 0, which leaves 10.0.
    d.insert("location", {{"latitude_degree", V(47)}, {"latitude_minute", V("20")}, {"latitude_second", V("0")},
                          {"latitude_hemisphere", V("North")}, {"longitude_degree", V(10)}, {"longitude_minute", V("")},
                          {"longitude_second", kNull}, {"longitude_hemisphere", V("East")}});
    // Gives 1 + 8 + 16384 = 16393 in the document; the NULL trait adds nothing.
    d.insert("trait", {{"hasMaxStream", V(1)}, {"has35VExcitation", V(0)}, {"hasPCBTestButton", kNull},
                       {"hasGSMRadio", V(1)}, {"valid", V(1)}, {"timestamp", V(10)}});
    const std::array<std::pair<int, const char*>, kPortCount> sensors{
        {{122, "KT3 Moisture/Temp/EC"}, {255, "None Selected"}, {251, "TPX Temperature"}, {0, "UNKNOWN"}, {255, "None Selected"}}};
    for (int port = 1; port <= kPortCount; ++port)
      d.insertPort(Row{{"portNum", V(port)}, {"sensorID", V(sensors[port - 1].first)},
                       {"sensorName", V(sensors[port - 1].second)}},
                   10);
    // A second row for port 1 with another sensor. The expected document still shows sensor 122
    // for this port.
    d.insertPort(Row{{"portNum", V(1)}, {"sensorID", V(120)}, {"sensorName", V("KT2 Moisture/Temp")}}, 20);
    // Inserted out of time order, with display times in the other order.
    ASSERT_TRUE(d.insertRawData({{200, 1, 2, 3, 4, 5, 100}, {100, 6, 7, 8, 9, 10, 200}}));
  }
  fs::path out() const { return temp / "out.lgx"; }
};

TEST_F(LgxExportTest, TheDocumentIsIndentedWithSortedAttributesAndEveryRecord) {
  fillDatabase();
  // The document carries the time of the export, so the clock is read before and after it and the
  // written time must lie between the two readings.
  const long long before = orvakit::getOrvaSec();
  const std::string trace = stdoutOf([&] { pushToLgx10(db(), out()); });
  const long long after = orvakit::getOrvaSec();
  std::string text = documentText();

  std::smatch created, time;
  // The pattern itself contains a closing parenthesis followed by a quote, which would end a plain
  // raw string; the delimiter re prevents that.
  ASSERT_TRUE(std::regex_search(text, created, std::regex(R"re(created="(\d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d)")re")));
  ASSERT_TRUE(std::regex_search(text, time, std::regex(R"re(Configuration time="(\d+)")re")));
  EXPECT_GE(std::stoll(time[1]), before);
  EXPECT_LE(std::stoll(time[1]), after);
  // Both times change from run to run and are replaced by # so the rest can be compared literally.
  // The matches point into text, so their strings have to be taken before the assignment replaces
  // it; they must not be used afterwards.
  text = std::regex_replace(text, std::regex(created[1].str() + "|" + time[1].str()), "#");

  // Attributes stand in alphabetical order. Records are sorted by time, not display time: time 100
  // comes first although its display time 200 is the later one, and the display time itself is not
  // written.
  EXPECT_EQ(text,
            "<!DOCTYPE Plotwell_XML_Data>\n"
            "<AQVIO_Devices created=\"#\" creator=\"Plotwell 3.XX\" format=\"1.0\">\n"
            "\t<Device name=\"A &amp; B &lt;&quot;1&quot;&gt;\" old_name=\"\" sn=\"4200042\" tn=\"3\" type=\"LG4C\" "
            "ver=\"121\" version=\"LG4 1.21\">\n"
            "\t\t<Configuration time=\"#\" trait=\"16393\">\n"
            "\t\t\t<Measurement padc=\"1\" wake=\"60\">\n"
            "\t\t\t\t<Ports>\n"
            "\t\t\t\t\t<Port number=\"1\" sensor=\"KT3 Moisture/Temp/EC\" value=\"122\"/>\n"
            "\t\t\t\t\t<Port number=\"2\" sensor=\"None Selected\" value=\"255\"/>\n"
            "\t\t\t\t\t<Port number=\"3\" sensor=\"TPX Temperature\" value=\"251\"/>\n"
            "\t\t\t\t\t<Port number=\"4\" sensor=\"UNKNOWN\" value=\"0\"/>\n"
            "\t\t\t\t\t<Port number=\"5\" sensor=\"None Selected\" value=\"255\"/>\n"
            "\t\t\t\t</Ports>\n"
            "\t\t\t</Measurement>\n"
            "\t\t\t<Telemetry>\n"
            "\t\t\t\t<MSradio rch=\"3\" rmode=\"Two-way 24-hour\" rsch=\"1\" rver=\"2.1\"/>\n"
            "\t\t\t</Telemetry>\n"
            "\t\t\t<Location lat=\"47.3333333333\" lon=\"10.0\"/>\n"
            "\t\t</Configuration>\n"
            "\t\t<Status batt=\"87\" error=\"\" fwOK=\"1\" rssi=\"17\" time=\"700\"/>\n"
            "\t\t<Data datatype=\"SI 3.0\" rid=\"7\" scans=\"2\" start=\"100\" stop=\"200\">\n"
            "\t\t\t100, 6, 7, 8, 9, 10\n"
            "\t\t\t200, 1, 2, 3, 4, 5\n"
            "\t\t</Data>\n"
            "\t</Device>\n"
            "</AQVIO_Devices>\n");
  EXPECT_THAT(trace, HasSubstr("**************************\n* Start Push To LGX 1.0  *\n**************************\n"));
  EXPECT_THAT(trace, HasSubstr("**************************\n** End Push To LGX 1.0 **\n**************************\n"));
}

TEST_F(LgxExportTest, EmptyTablesGiveEmptyAttributesAndNoRecordsAnEmptyDataTag) {
  // Port rows and a trait row are the minimum an export needs; without them it throws, as the
  // failure test below shows. The device, status and data tables stay empty here.
  for (int port = 1; port <= kPortCount; ++port) db().insertPort(Row{{"portNum", V(port)}, {"sensorID", V(255)}}, 1);
  db().insert("trait", {{"valid", V(1)}, {"timestamp", V(1)}});
  // 47 degrees 30 minutes gives 47.5 without a second stored, and 122 degrees 15 minutes West
  // gives -122.25, since West turns the sign.
  db().insert("location", {{"latitude_degree", V(47)}, {"latitude_minute", V("30")}, {"latitude_hemisphere", V("North")},
                           {"longitude_degree", V(122)}, {"longitude_minute", V("15")}, {"longitude_second", V("0")},
                           {"longitude_hemisphere", V("West")}});
  db().commit();
  pushToLgx10(db(), out());
  const std::string text = documentText();
  EXPECT_THAT(text, HasSubstr("\t<Device name=\"\" old_name=\"\" sn=\"\" tn=\"\" type=\"\" ver=\"\" version=\"\">\n"));
  EXPECT_THAT(text, HasSubstr(" trait=\"16384\">\n"));
  EXPECT_THAT(text, HasSubstr("\t\t\t<Location lat=\"47.5\" lon=\"-122.25\"/>\n"));
  EXPECT_THAT(text, HasSubstr("\t\t<Status batt=\"\" error=\"\" fwOK=\"\" rssi=\"\" time=\"\"/>\n"));
  // With no records the Data element closes itself instead of holding an empty block of text.
  EXPECT_THAT(text, HasSubstr("\t\t<Data datatype=\"SI 3.0\" rid=\"\" scans=\"\" start=\"\" stop=\"\"/>\n\t</Device>\n"));
}

TEST_F(LgxExportTest, TheTraitIntegerSumsTheStoredTraitsOfTheLatestRow) {
  // No trait row exists yet, and that is an error, unlike a row full of NULL, which gives 0.
  EXPECT_THROW(buildTraitInteger(db()), DatabaseError);
  struct Case {
    std::array<Field, 5> traits;  // hasMaxStream, has35VExcitation, hasPCBTestButton, hasGSMRadio, valid
    long long trait;
  };
  // The five traits weigh 1, 2, 4, 8 and 16384 in the order of the array. A trait counts once when
  // it is not zero, whatever its value: 2 adds 1 and -1 adds 16384, together 16385.
  const std::vector<Case> cases{
      {{V(1), V(0), V(0), V(1), V(1)}, 16384 + 9},
      {{V(0), V(0), V(0), V(0), V(0)}, 0},
      {{kNull, kNull, kNull, kNull, kNull}, 0},
      {{V(0), V(1), V(1), V(0), V(0)}, 6},
      {{V(2), V(0), V(0), V(0), V(-1)}, 16385},
  };
  // Rises with each case so that the row just inserted is the latest; with equal timestamps an
  // earlier case could be read again.
  long long timestamp = 0;
  for (const Case& c : cases) {
    db().insert("trait", {{"hasMaxStream", c.traits[0]}, {"has35VExcitation", c.traits[1]},
                          {"hasPCBTestButton", c.traits[2]}, {"hasGSMRadio", c.traits[3]}, {"valid", c.traits[4]},
                          {"timestamp", V(++timestamp)}});
    EXPECT_EQ(buildTraitInteger(db()), c.trait) << "case " << timestamp;
  }
}

// What the 1.0 reader stored from a document, for comparing two loads.
struct Loaded {
  std::map<std::string, std::string> device;
  std::vector<std::pair<long long, long long>> ports;  // port number, sensor number
  std::vector<std::string> sensorNames;                // of ports with a known sensor
  RawMatrix records;
  long long trait;
  Row location;
  // The row counts are compared first because Eigen cannot compare arrays of different sizes
  // element by element; && stops before that happens.
  bool operator==(const Loaded& other) const {
    return device == other.device && ports == other.ports && sensorNames == other.sensorNames &&
           records.rows() == other.records.rows() && (records == other.records).all() && trait == other.trait &&
           location == other.location;
  }
};

// Reads the tables back through the database's own getters, so two loads are compared by what was
// stored, not by the text of their documents.
Loaded loaded(CookAndProcessDB& db) {
  Loaded out;
  const Row device = db.getLatestRow("device");
  for (const char* column : {"name", "type", "sn", "tn", "ver", "version", "old_name"})
    out.device[column] = rowText(device, column);
  for (int port = 1; port <= kPortCount; ++port) {
    const Row row = db.getPortDict(port);
    // A missing number becomes -1, so an absent value differs from a stored 0.
    out.ports.emplace_back(rowInteger(row, "portNum").value_or(-1), rowInteger(row, "sensorID").value_or(-1));
    // Sensor number 0 marks a port without a known sensor; its name is left out of the comparison.
    if (rowInteger(row, "sensorID").value_or(0) != 0) out.sensorNames.push_back(rowText(row, "sensorName"));
  }
  out.records = db.getRawTableData();
  out.trait = buildTraitInteger(db);
  // Throws when no location row exists, so both fixtures have to bring a location.
  out.location = db.getDictionaryList("location").at(0);
  return out;
}

TEST_F(LgxExportTest, AnExportedDocumentReadsBackIntoTheSameLogger) {
  // The second fixture stores its records in a day-and-minute layout and has a name that needs
  // escaping.
  for (const char* fixture : {"typical_10.lgx", "tricky_10.lgx"}) {
    SCOPED_TRACE(fixture);
    freshDatabase();
    auto original = GenerateLGXHolder(lgxFixture(fixture).string());
    ASSERT_TRUE(original);
    original->load(db());
    const Loaded before = loaded(db());
    // Without records before the export the comparison would pass while showing nothing about
    // them.
    ASSERT_GT(before.records.rows(), 0);

    pushToLgx10(db(), out());
    // The database is emptied before reading back, so what is compared afterwards can come from
    // the exported file alone.
    freshDatabase();
    auto exported = GenerateLGXHolder(out().string());
    ASSERT_TRUE(exported);
    exported->load(db());
    const Loaded after = loaded(db());
    // The first three parts are compared singly so a failure names the part; the whole comparison
    // after them covers records, trait and location.
    EXPECT_EQ(after.device, before.device);
    EXPECT_EQ(after.ports, before.ports);
    EXPECT_EQ(after.sensorNames, before.sensorNames);
    EXPECT_TRUE(after == before) << "records, traits or location differ";
  }
}

TEST_F(LgxExportTest, FailuresLeaveTheTargetAsItWas) {
  // The earlier content stands in for a good export; each failing call below must leave it
  // untouched. The steps build on one another: each adds what the last export lacked, so the next
  // one gets as far as the next fault.
  writeFile(out(), "previous");
  // No trait row.
  for (int port = 1; port <= kPortCount - 1; ++port) db().insertPort(Row{{"portNum", V(port)}, {"sensorID", V(255)}}, 1);
  EXPECT_THROW(pushToLgx10(db(), out()), DatabaseError);
  // No row for port 5.
  db().insert("trait", {{"valid", V(1)}, {"timestamp", V(1)}});
  db().commit();
  EXPECT_THROW(pushToLgx10(db(), out()), DatabaseError);
  // A character outside ASCII.
  db().insertPort(Row{{"portNum", V(5)}, {"sensorID", V(255)}}, 1);
  db().insert("device", {{"name", V("Caf\u00e9")}, {"timestamp", V(1)}});
  db().commit();
  EXPECT_ANY_THROW(pushToLgx10(db(), out()));
  EXPECT_EQ(readFile(out()), "previous");
  // A missing target folder is an error and is not created on the way.
  EXPECT_ANY_THROW(pushToLgx10(db(), temp / "missing" / "x.lgx"));
  EXPECT_FALSE(fs::exists(temp / "missing"));

  // Timestamp 2 makes this the latest device row, so the name that could not be written no longer
  // counts.
  db().insert("device", {{"name", V("North Field")}, {"timestamp", V(2)}});
  db().commit();
  const fs::path folder = temp / "work";
  fs::create_directories(folder);
  WorkingFolder working(folder);
  // Takes no path: the file lands in the working folder set just above and is named after the
  // device.
  pushToLgx(db());
  EXPECT_THAT(readFile(folder / "North Field.lgx"), HasSubstr("<Device name=\"North Field\""));
  EXPECT_THAT(readFile(folder / "North Field.lgx"), HasSubstr("<Data datatype=\"SI 3.0\" rid=\"\" scans=\"\" start=\"\" stop=\"\"/>"));
}

}  // namespace
}  // namespace lg4c::test
