// The stand-in data service answers as the real one does; the program's tests rely on it.
#include <pugixml.hpp>

#include <set>

#include <algorithm>
#include <map>
#include <numeric>

#include "../net/net_test_fixture.h"
#include "orvakit/lgx/lgx_format.h"
#include "orvakit/platform/folders.h"
#include "orvakit/platform/process.h"
#include "sensorlib/sensors.h"
#include "standin/raw_readings.h"

namespace orvakit {
namespace {

using lg4c::test::StandIn;
using ::testing::HasSubstr;

class StandInTest : public NetTest {
 protected:
  // A fresh service starts for each test, since the test framework builds the fixture anew.
  // Accounts and faults from one test cannot reach the next. The fixed clock keeps the number of
  // records the same on each run.
  StandIn service{{"server", kTestDevices, {"--now", "3600"}}};

  pugi::xml_document download(const FormFields& changes) {
    FormFields form = downloadForm();
    for (const auto& [key, value] : changes) form[key] = value;
    // The default form carries a start time. It is taken out unless the caller asked for one, so
    // that a request by record id is not also limited by time.
    if (!changes.count("time")) form.erase("time");
    pugi::xml_document document;
    const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", form);
    EXPECT_EQ(result.status, 200);
    // pugixml drops the document type by default; the extra flag keeps it in the tree.
    EXPECT_TRUE(document.load_string(result.body.c_str(), pugi::parse_default | pugi::parse_doctype));
    return document;
  }
};

TEST_F(StandInTest, DownloadsFromATimeOrARecordId) {
  struct Case {
    FormFields form;
    const char* scans;  // nullptr: no Data element
    const char* rid;
  };
  // Twelve records exist, one every five minutes. The second time is 1500 seconds after the first,
  // which skips five records and leaves 7. Asking from id 10 gives 10, 11 and 12, while 13 is past
  // the newest.
  const std::vector<Case> cases = {
      {{{"time", "946684800"}}, "12", "12"},  // from the first record on
      {{{"time", "946686300"}}, "7", "12"},   // from 00:25, the sixth record
      {{{"mrid", "10"}}, "3", "12"},
      {{{"mrid", "13"}}, nullptr, nullptr},  // nothing new
  };
  for (const Case& c : cases) {
    const auto document = download(c.form);
    const auto device = document.child("AQVIO_Devices").child("Device");
    EXPECT_STREQ(device.attribute("id").value(), "4C000123");
    // The device reports its status whether or not there are new records.
    EXPECT_FALSE(device.child("Status").attribute("batt").empty());
    const auto data = device.child("Data");
    if (!c.scans) {
      // With nothing new the element is left out altogether. pugixml then returns a null node, for
      // which empty() is true.
      EXPECT_TRUE(data.empty());
      continue;
    }
    EXPECT_STREQ(data.attribute("scans").value(), c.scans);
    EXPECT_STREQ(data.attribute("rid").value(), c.rid);
  }
}

TEST_F(StandInTest, PortsNameTheirSensorsAndCarryTheirReadings) {
  const auto document = download({{"time", "946684800"}});
  const auto device = document.child("AQVIO_Devices").child("Device");
  std::vector<std::string> names;
  for (auto port : device.child("Configuration").child("Measurement").child("Ports").children("Port"))
    names.push_back(port.attribute("sensor").value());
  EXPECT_EQ(names, (std::vector<std::string>{"KT3 Moisture/Temp/EC", "None Selected", "None Selected", "None Selected",
                                             "None Selected"}));
  const auto data = device.child("Data");
  // The program's own parser decodes the text, so the test also shows that the service writes what
  // the program can read.
  const auto records = lgx::parseDataText(data.attribute("datatype").value(), data.child_value());
  ASSERT_EQ(records.size(), 12u);
  for (long index = 0; index < 12; ++index) {
    const auto& channels = records[static_cast<size_t>(index)].channels;
    // Channel 0 belongs to port 1, whose sensor is number 122, and records count from 0 in time
    // order. A port without a sensor reads 0.
    EXPECT_EQ(channels[0], standin::rawReading(122, 1, index)) << index;
    EXPECT_EQ(channels[1], 0) << index;
  }
}

// The loggers' clock moves on while the service runs: records appear, a draining battery drops.
TEST_F(StandInTest, ItsClockMovesOnWhileItRuns) {
  auto latest = [&](const std::string& mrid) {
    const auto document = download({{"deviceid", "4C000555"}, {"devicepass", "Many-Records-5"}, {"mrid", mrid}});
    const auto data = document.child("AQVIO_Devices").child("Device").child("Data");
    return std::make_pair(std::string(data.attribute("scans").value()), std::string(data.attribute("rid").value()));
  };
  auto battery = [&] {
    const auto document = download({{"deviceid", "4C000777"}, {"devicepass", "Draining-Secret-7"}, {"mrid", "1"}});
    return std::string(document.child("AQVIO_Devices").child("Device").child("Status").attribute("batt").value());
  };
  EXPECT_EQ(service.advanceClock(0), 3600);
  EXPECT_EQ(latest("1"), std::make_pair(std::string("13"), std::string("13")));
  EXPECT_EQ(battery(), "29");  // an hour of 24 points a day
  EXPECT_EQ(service.advanceClock(7200), 10800);
  EXPECT_EQ(latest("14"), std::make_pair(std::string("24"), std::string("37"))) << "the records of the two hours";
  EXPECT_EQ(battery(), "27");
  service.advanceClock(2 * 86400);
  EXPECT_EQ(battery(), "0") << "an empty battery stays at 0";
  for (const char* refused : {"-60", "soon"})
    EXPECT_THAT(lg4c::test::httpGet(service.httpPort, std::string("/standin/clock?advance=") + refused),
                ::testing::StartsWith("advance: "));
  EXPECT_EQ(service.advanceClock(0), 10800 + 2 * 86400) << "a refused move leaves the clock";
}

TEST_F(StandInTest, WrongAccountOrDeviceIsRefused) {
  // An unknown device answers 400 and a wrong account password 401, so a client can tell the two
  // apart.
  EXPECT_EQ(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm("Dev1ce-Secret-42", "4C000000")).status, 400);
  FormFields form = downloadForm();
  form["userpass"] = "not-the-password";
  EXPECT_EQ(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", form).status, 401);
}

TEST_F(StandInTest, AccountRegistration) {
  struct Case {
    std::string email, password;
    int status;
  };
  // The order matters because the cases share one service. Both refused passwords must leave no
  // account behind, or the third case could not answer 201 for a new one. Repeating it gives 202,
  // and another password for the same account 401. The last account exists from the start.
  for (const Case& c : {Case{"new@example.org", "abc", 400}, Case{"new@example.org", "has blank", 401},
                        Case{"new@example.org", "Good-Pass-1", 201}, Case{"new@example.org", "Good-Pass-1", 202},
                        Case{"new@example.org", "Other-Pass-2", 401}, Case{"grower@example.org", "Acc0unt-Secret-77", 202}}) {
    const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/userid.cgi",
                                               {{"email", c.email}, {"userpass", c.password}, {"name", "A Grower"}});
    EXPECT_EQ(result.status, c.status) << c.email << " " << c.password;
  }
  // A registered account may download.
  FormFields form = downloadForm();
  form["email"] = "new@example.org";
  form["userpass"] = "Good-Pass-1";
  EXPECT_EQ(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", form).status, 200);
  // The stored account must not hold the password in readable form.
  EXPECT_THAT(lg4c::test::readFile(service.stateFolder() / "accounts.tsv"), ::testing::Not(HasSubstr("Good-Pass-1")));
}

TEST_F(StandInTest, BrokenDocuments) {
  // A fault stays in force until another is set. This one still answers 200, so a client that
  // looks only at the status would take the broken text for a document.
  service.setFault("malformed");
  pugi::xml_document document;
  ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
  EXPECT_EQ(result.status, 200);
  EXPECT_FALSE(document.load_string(result.body.c_str()));
  service.setFault("no-device");
  result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
  ASSERT_TRUE(document.load_string(result.body.c_str(), pugi::parse_default | pugi::parse_doctype));
  // The second document parses well but names no device, a case that a check for valid XML alone
  // would miss.
  EXPECT_TRUE(document.child("AQVIO_Devices").child("Device").empty());
}

TEST_F(StandInTest, WebSiteServesVersionsAndKeepsFeedback) {
  EXPECT_THAT(lg4c::test::httpGet(service.httpPort, "/versionfinder/LG4CDownloaderUtility.txt"),
              ::testing::StartsWith("1.4.617 http://"));
  lg4c::test::writeFile(temp / "note.txt", "attached text");
  // The form is posted by curl, a program of the build machine.
  if (orvakit::platform::isWindows()) GTEST_SKIP() << "under Wine a Linux program (curl) starts only detached, without its output";
  const auto posted = lg4c::test::runCommand("curl -s -F Name=Grower -F Comments='It works' -F note.txt=@" +
                                             (temp / "note.txt").string() + " http://" + service.siteHost() +
                                             "/php-bin/app_feedback.php");
  EXPECT_EQ(posted.output, "Script Completed");
  // Each accepted form gets a numbered folder, counted from 1. In parts.txt the last column is the
  // length: 6 for Grower, 8 for the comment and 13 for the attached text. Plain fields leave file
  // name and type empty.
  const std::string kept = lg4c::test::readFile(service.stateFolder() / "feedback" / "1" / "fields.txt");
  EXPECT_THAT(kept, HasSubstr("Name: Grower\n"));
  EXPECT_THAT(kept, HasSubstr("Comments: It works\n"));
  EXPECT_EQ(lg4c::test::readFile(service.stateFolder() / "feedback" / "1" / "file-note.txt"), "attached text");
  // The parts in the order they were sent, with their file names and content types.
  EXPECT_EQ(lg4c::test::readFile(service.stateFolder() / "feedback" / "1" / "parts.txt"),
            "Name\t\t\t6\nComments\t\t\t8\nnote.txt\tnote.txt\ttext/plain\t13\n");
  // The script answers the fault modes too, and keeps nothing then.
  service.setFault("500");
  // The body is thrown away and curl prints just the status code, so the output can be compared as
  // a whole.
  const auto refused = lg4c::test::runCommand("curl -s -o /dev/null -w '%{http_code}' -F Name=Grower http://" +
                                              service.siteHost() + "/php-bin/app_feedback.php");
  EXPECT_EQ(refused.output, "500");
  // The first form took number 1, so a refused one that was kept after all would appear as 2.
  EXPECT_FALSE(std::filesystem::exists(service.stateFolder() / "feedback" / "2"));
}

TEST(StandInProgram, HelpListsEveryOption) {
  const auto help = lg4c::test::runCommand(std::string(LG4C_STANDIN) + " --help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--cert", "--key", "--https-port", "--http-port", "--devices", "--state", "--now", "--fault",
                             "--slow-seconds", "--lifetime", "redirect-http", "no-device", "/standin/clock?advance="})
    EXPECT_THAT(help.output, HasSubstr(option));
}

TEST(StandInProgram, StopsWhenItsLifetimeEnds) {
  const auto certificates = lg4c::test::testCertificates();
  // Port 0 lets the system choose free ports, so parallel runs do not collide. runCommand returns
  // when the program ends, so the short lifetime is also what lets this test finish.
  const auto run = lg4c::test::runCommand(std::string(LG4C_STANDIN) + " --cert " + (certificates / "server.crt").string() +
                                          " --key " + (certificates / "server.key").string() +
                                          " --https-port 0 --http-port 0 --lifetime 0.2");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.output, HasSubstr("ready https="));
}

// Starting and ending a stand-in as the tests and the benchmarks do.
TEST(StandInLaunch, AProgramThatCannotStartOrEndsBeforeItIsReadyFails) {
  lg4c::test::TempFolder temp;
  // Two failures are covered: a program that does not exist, and one that starts but ends over an
  // unknown option before it reports ready. Both must throw instead of waiting on.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{(temp / "no-such-program").string()}, {LG4C_STANDIN, "--no-such-option"}})
    EXPECT_THROW(standin::startUntilReady(words), std::runtime_error) << words.back();
}

TEST(StandInLaunch, AStoppedOrKilledServiceIsGoneAndItsPortsAreClosed) {
  const auto certificates = lg4c::test::testCertificates();
  for (const bool withoutWarning : {false, true}) {
    lg4c::test::TempFolder temp;
    standin::RunningStandIn service = standin::startStandIn(
        {LG4C_STANDIN, "--cert", (certificates / "server.crt").string(), "--key", (certificates / "server.key").string(),
         "--https-port", "0", "--http-port", "0", "--state", temp.path().string()});
    // The answer shows that the service is up, with no downloads counted yet. Without it, the
    // failing request at the end would prove little.
    EXPECT_EQ(std::stoi(lg4c::test::httpGet(service.httpPort, "/standin/requests?path=/bin/lgx.cgi")), 0);
    // The number has to be taken now, since the process object gives -1 once it has been stopped.
    const long id = service.process.id();
    withoutWarning ? service.process.kill() : service.process.stop();
    EXPECT_EQ(service.process.id(), -1);
    EXPECT_FALSE(platform::processAlive(id)) << "killed: " << withoutWarning;
    // The request must fail to connect, which shows that the port was closed along with the
    // process.
    EXPECT_THROW(lg4c::test::httpGet(service.httpPort, "/standin/requests?path=/bin/lgx.cgi"), std::runtime_error);
  }
}

// The stand-in's raw values, cooked by the sensor library as the program will cook them.
class StandInReadings : public ::testing::Test {
 protected:
  // Both maps are filled from the same rows, so entry i of a type's values belongs to entry i of
  // its flags.
  struct Column {
    std::map<sensorlib::TypeId, std::vector<double>> values;
    std::map<sensorlib::TypeId, std::vector<int>> valid;
  };

  // The readings of `count` records from `first`, leaving out the occasional glitch.
  static sensorlib::RawColumn readings(int sensorNumber, int port, long first, long count) {
    // The result can be shorter than count, and after a dropped glitch an index no longer equals
    // the record number. Tests that need the number read the raw values themselves.
    std::vector<std::int64_t> kept;
    for (long i = first; i < first + count; ++i)
      if (!standin::isGlitch(sensorNumber, port, i)) kept.push_back(standin::rawReading(sensorNumber, port, i));
    // The map only views the vector's memory; converting it to the return type copies the values
    // before the vector goes away.
    return Eigen::Map<sensorlib::RawColumn>(kept.data(), static_cast<Eigen::Index>(kept.size()));
  }

  static Column cook(int sensorNumber, const sensorlib::RawColumn& raw, const sensorlib::AllCoefs& coefs = {}) {
    sensorlib::RawData data(raw.size(), 2);
    // Each row is a time and a reading, 300 seconds apart. The times follow the position in the
    // column, so a dropped glitch leaves no gap.
    for (Eigen::Index i = 0; i < raw.size(); ++i) data.row(i) << 300 * i, raw(i);
    Column column;
    // Cooking works on a clone, so whatever it changes stays out of the model that other calls
    // share.
    for (const auto& row : sensorlib::getSensor(sensorNumber).clone()->cook(2, data, coefs)) {
      column.values[row.type].push_back(row.data);
      column.valid[row.type].push_back(row.valid);
    }
    return column;
  }
};

TEST_F(StandInReadings, EveryModelStaysInsideItsValidRanges) {
  // Two days late in the second year: counters have grown and the season has turned.
  const long first = 600 * standin::kRecordsPerDay, count = 2 * standin::kRecordsPerDay;
  for (const sensorlib::Sensor* model : sensorlib::sensors()) {
    const int number = *model->sensorNum();
    const std::string name = model->sensorName();
    const sensorlib::RawColumn raw = readings(number, 3, first, count);
    // Number 255 must read zero throughout. It has no moving reading and would fail the checks
    // below.
    if (number == 255) {
      EXPECT_TRUE((raw == 0).all()) << name;
      continue;
    }
    EXPECT_GT(raw.maxCoeff(), raw.minCoeff()) << name << ": a reading that never moves";
    // A range may lack either bound. The extreme then stands in for it and is compared with
    // itself, so the open side passes.
    const auto inside = [&](const auto& values, const sensorlib::FieldRange& range, const std::string& what) {
      EXPECT_GE(values.minCoeff(), range.min.value_or(values.minCoeff())) << what;
      EXPECT_LE(values.maxCoeff(), range.max.value_or(values.maxCoeff())) << what;
    };
    inside(raw, model->rawValid(), name);
    const auto sliced = model->getSliced(raw);
    // A raw value can pack several fields, each with its own range or none. The loop ends at the
    // shorter of the two lists.
    for (size_t i = 0; i < model->slicedValid().size() && i < sliced.size(); ++i) {
      if (model->slicedValid()[i]) inside(sliced[i], *model->slicedValid()[i], name + " field " + std::to_string(i));
    }
    const Column cooked = cook(number, raw);
    EXPECT_FALSE(cooked.valid.empty()) << name;
    for (const auto& [type, flags] : cooked.valid)
      EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), raw.size()) << name << " " << sensorlib::dataType(type).name;
  }
}

TEST_F(StandInReadings, ModelsCookToPlausibleMeasurements) {
  using namespace sensorlib;
  // The bounds catch values that are valid for the sensor but absurd for a field. The swing
  // catches a curve that is too flat to look like weather.
  struct Case {
    int sensor;
    TypeId type;
    double low, high;  // every value of a week
    double swing;      // at least this much between the lowest and highest value of a day
  };
  const std::vector<Case> cases = {
      {122, TEMPC, 5, 35, 4},          {122, DIELECTPERM, 8, 30, 1}, {122, VOLWATER, 0.1, 0.45, 0.02},
      {122, EC, 0.05, 3, 0.2},         {251, TEMPC, 5, 35, 4},       {187, MILLRAIN, 0, 2, 0},
  };
  const long week = 7 * standin::kRecordsPerDay;
  for (const Case& c : cases) {
    const std::string what = getSensor(c.sensor).sensorName() + " " + dataType(c.type).name;
    const auto values = cook(c.sensor, readings(c.sensor, 1, 0, week), {{VOLWATER, std::string("mineral")}}).values[c.type];
    // Up to 20 readings of the week may be missing, because glitches are left out before cooking.
    ASSERT_GE(values.size(), static_cast<size_t>(week) - 20) << what;
    EXPECT_GE(*std::min_element(values.begin(), values.end()), c.low) << what;
    EXPECT_LE(*std::max_element(values.begin(), values.end()), c.high) << what;
    // The first day is taken by count, so a dropped glitch lets it reach slightly into the second.
    // Rain asks for a swing of 0 because a day may be dry.
    const auto [dayLow, dayHigh] = std::minmax_element(values.begin(), values.begin() + standin::kRecordsPerDay);
    EXPECT_GE(*dayHigh - *dayLow, c.swing) << what;
  }
}

TEST_F(StandInReadings, NowAndThenAReadingIsOutOfRangeAndCooksInvalid) {
  const long days = 10, count = days * standin::kRecordsPerDay;
  sensorlib::RawColumn raw(count);
  std::vector<long> glitches;
  for (long i = 0; i < count; ++i) {
    // Glitches stay in here, so position i is still record i and the two sets can be compared.
    raw(i) = standin::rawReading(122, 1, i);
    if (standin::isGlitch(122, 1, i)) glitches.push_back(i);
  }
  EXPECT_GE(glitches.size(), 1u) << "ten days without a single bad reading";
  EXPECT_LE(glitches.size(), 10u) << "a bad reading is the exception";
  // Some measurement of the sensor is invalid at exactly the glitches, and nowhere else.
  std::set<long> invalid;
  // A bad raw value need not spoil each measurement, so the invalid positions of all types are
  // merged into one set.
  for (const auto& [type, flags] : cook(122, raw).valid)
    for (size_t i = 0; i < flags.size(); ++i)
      if (!flags[i]) invalid.insert(static_cast<long>(i));
  EXPECT_EQ(invalid, std::set<long>(glitches.begin(), glitches.end()));
  EXPECT_TRUE(std::none_of(glitches.begin(), glitches.end(), [](long i) { return standin::isGlitch(187, 1, i); }))
      << "counters never glitch";
}

TEST_F(StandInReadings, RainGaugeCountsTipsOnSomeDaysOnly) {
  const long week = 7 * standin::kRecordsPerDay;
  const sensorlib::RawColumn counts = readings(187, 2, 0, 4 * week);
  // A tip counter may stand still but not fall, since a drop would upset the rain worked out from
  // it.
  for (Eigen::Index i = 1; i < counts.size(); ++i) ASSERT_GE(counts(i), counts(i - 1)) << "the counter went back at " << i;
  const auto rain = cook(187, counts).values[sensorlib::MILLRAIN];
  std::vector<double> daily(28, 0.0);
  // Counters have no glitches, so there is one value per record and i divided by the records of a
  // day stays within 0 to 27. A dropped reading would move rain to the wrong day.
  for (size_t i = 0; i < rain.size(); ++i) daily[i / standin::kRecordsPerDay] += rain[i];
  const double total = std::accumulate(daily.begin(), daily.end(), 0.0);
  EXPECT_GT(total, 10.0);  // four weeks: a few centimetres, not nothing and not a flood
  EXPECT_LT(total, 100.0);
  // More than 7 of the 28 days must be dry. Comparing with exactly 0.0 works because such a day
  // adds up nothing but zeros.
  EXPECT_GT(std::count(daily.begin(), daily.end(), 0.0), 7) << "it rains every day";
}

}  // namespace
}  // namespace orvakit
