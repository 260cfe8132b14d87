// The download cycle end to end against the stand-in service.
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stop_token>

#include "model/model.h"
#include "sensorlib/registry.h"
#include "standin/raw_readings.h"
#include "table/xls_readback.h"
#include "orvakit/util/log.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/paths.h"
#include "support/standin.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Loggers on a fixed clock: "--now 7200" is two hours of five-minute records (25 records).
constexpr const char* kDevices = R"(
[[account]]
email = "grower@example.org"
password = "Acc0unt-Secret-77"

[[device]]
id = "4C000101"
password = "Dev1ce-Secret-42"
name = "North Field"
start = 0
sensors = [122, 255, 255, 255, 255]

[[device]]
id = "4C000102"
password = "Dev1ce-Secret-43"
name = "Greenhouse"
start = 0
sensors = [251, 255, 255, 255, 255]

[[device]]
id = "4C000104"
password = "Dev1ce-Secret-45"
name = "Low Battery"
start = 0
battery = 9
sensors = [122, 255, 255, 255, 255]

[[device]]
id = "4C000105"
password = "Dev1ce-Secret-46"
name = "Gone Quiet"
start = 0
max_records = 3
sensors = [122, 255, 255, 255, 255]

[[device]]
id = "4C000103"
password = "Dev1ce-Secret-44"
name = "Not started yet"
start = 999999999

# Broken loggers: the service answers each of them with a document the program cannot use.
[[device]]
id = "4C000097"
password = "Dev1ce-Secret-97"
name = "Bad sensor number"
sensors = [122, 255, 255, 255, 255]
fault = "unreadable-port"

[[device]]
id = "4C000098"
password = "Dev1ce-Secret-98"
name = "No device id"
sensors = [122, 255, 255, 255, 255]
fault = "no-device-id"

[[device]]
id = "4C000099"
password = "Dev1ce-Secret-99"
name = "Broken off"
fault = "malformed"
)";

// One call of the model's displayMessage callback, without its integer argument.
struct Message {
  std::string text, caption;
};

class DownloadCycleTest : public test::IsolatedTest {
 protected:
  void SetUp() override {
    // These setters change settings of the whole process, not of this model, which is why TearDown
    // puts values back for the tests that run afterwards.
    orvakit::setReleaseBuild(true);
    orvakit::setDefaultLocation(temp / "default.log");
    orvakit::setCaBundleFile(test::testCertificates() / "ca.crt");
    orvakit::setDefaultConnectionTimeout(1.0);
    config.defaultEndpoint.url = service.endpoint();
    config.testEndpoint.url = "https://localhost:" + std::to_string(testService.httpsPort);
    config.endpointProbeHost = service.siteHost();
    config.supportEmail = "help@example.org";
    model = open();
    // The account comes first because requests to the service carry its email and password.
    ASSERT_TRUE(model->saveUserConfig(account()));
  }
  void TearDown() override {
    orvakit::setCaBundleFile({});
    orvakit::setReleaseBuild(false);
    orvakit::setDefaultLocation("");
  }
  // Opens a model on the same database file, so calling it again acts like a restart of the
  // program: subscriptions survive, and changes made to config since the last call take effect.
  std::unique_ptr<Model> open() {
    Model::Services services{config, nullptr, temp.path(), nullptr};
    services.displayMessage = [this](const std::string& text, const std::string& caption, int) {
      messages.push_back({text, caption});
    };
    services.onOutcome = [this](const SubscriptionOutcome& outcome) { outcomes.push_back(outcome); };
    return std::make_unique<Model>((temp / "subscriptions.db").string(), services);
  }
  static RequestMap account() {
    return {{"email", "grower@example.org"}, {"password", "Acc0unt-Secret-77"}, {"name", "N"}, {"add1", ""},
            {"add2", ""}, {"city", ""}, {"state", ""}, {"zip", ""}, {"country", ""}, {"phone", ""},
            {"mobile", ""}, {"company", "C"}};
  }
  // Adding a subscription sends an enrollment request, so tests call this while the service still
  // answers properly and set a fault afterwards. An ASSERT that fails in here leaves this helper,
  // not the calling test.
  void subscribe(const std::string& id, const std::string& password, const std::string& server) {
    ASSERT_TRUE(model->addSubscription(
        {{"deviceid", id}, {"name", ""}, {"password", password}, {"server", server}, {"retrieve", "All Data Points"}}));
  }
  StoreRow subscription(const std::string& id, const std::string& server) {
    for (const StoreRow& row : model->getSubscriptions())
      if (row.text("deviceid") == id && row.text("server") == server) return row;
    throw std::runtime_error("no subscription " + id);
  }
  std::vector<std::string> importedFiles() const {
    std::vector<std::string> names;
    // A cycle that saved nothing may not have created the folder, and iterating over a missing one
    // would throw.
    if (!fs::exists(orvakit::autoImportFolder())) return names;
    for (const auto& entry : fs::directory_iterator(orvakit::autoImportFolder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string log() const { return test::readFile(temp / "default.log"); }

  test::StandIn service{{"server", kDevices, {"--now", "7200"}}};
  test::StandIn testService{{"server", kDevices, {"--now", "7200"}}};
  orvakit::Config config;
  std::unique_ptr<Model> model;
  std::vector<Message> messages;
  std::vector<SubscriptionOutcome> outcomes;
};

TEST_F(DownloadCycleTest, FirstAskByTimeThenByRecordIdAndSaveBesideAWorkbook) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  lg4c::test::captureConsole();
  const auto [flag, amount] = model->downloadSubscriptions();
  const std::string printed = lg4c::test::capturedConsole();
  EXPECT_TRUE(flag);
  EXPECT_EQ(amount, 25);
  // With no record id stored yet, the request goes by time and starts at 0. The log shows the
  // logger's password masked.
  EXPECT_THAT(service.requestLog(), HasSubstr("deviceid=4C000101 devicepass=****** email=grower@example.org report=1 time=0"));
  ASSERT_EQ(outcomes.size(), 1u);
  // The colon between host and port is not allowed in Windows file names and is saved as an
  // underscore.
  const std::string host = std::string(test::kServiceHost) + "_" + std::to_string(service.httpsPort);
  EXPECT_THAT(outcomes[0].document,
              ::testing::AllOf(::testing::StartsWith("4C000101-"), ::testing::EndsWith("-" + host + ".lgx")));
  // Cuts the four characters of ".lgx", so document and workbook have to share one stem.
  EXPECT_EQ(outcomes[0].workbook, outcomes[0].document.substr(0, outcomes[0].document.size() - 4) + ".xls");
  EXPECT_EQ(importedFiles(), (std::vector<std::string>{outcomes[0].document, outcomes[0].workbook}));
  EXPECT_THAT(printed, HasSubstr("saved: True\nfilename: " + outcomes[0].document + "\n"));

  const StoreRow row = subscription("4C000101", service.endpoint());
  // The stored number is what the next request sends as mrid, as the second cycle below shows.
  EXPECT_EQ(row.integer("lastrid"), 26);
  EXPECT_EQ(row.integer("lastamount"), 25);
  EXPECT_EQ(row.text("battery"), "87");

  const auto second = model->downloadSubscriptions();
  EXPECT_EQ(second.second, 0) << "nothing new on a fixed clock";
  EXPECT_THAT(service.requestLog(), HasSubstr("mrid=26"));
  // A request goes either by record id or by time; sending both would leave it open where the
  // answer starts.
  EXPECT_THAT(service.requestLog(), Not(HasSubstr("mrid=26 time")));
}

TEST_F(DownloadCycleTest, WorkbookHoldsWhatTheSensorLibraryMakesOfTheServicesReadings) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  model->downloadSubscriptions();
  ASSERT_EQ(outcomes.size(), 1u);
  // Stands after the download and its check, so those still run on a machine that cannot read
  // workbooks.
  LG4C_SKIP_WITHOUT_WORKBOOK_READER();
  const test::XlsBook book = test::readXls(orvakit::autoImportFolder() / outcomes[0].workbook);
  const test::XlsSheet& processed = book.sheet("Processed");
  // Cells come back as JSON text, so the expected strings are wrapped the same way. Row 1 holds
  // the record count, and the records start at row 3.
  EXPECT_EQ(processed.value(1, 0), test::json("25 records"));

  // The service's raw values for port 1 (KT3), cooked here by the library itself.
  constexpr int kSensor = 122;
  sensorlib::RawColumn raw(25);
  for (long k = 0; k < 25; ++k) raw(k) = standin::rawReading(kSensor, 1, k);
  const std::vector<std::pair<int, sensorlib::TypeId>> columns = {
      {1, sensorlib::PERVOLWATER}, {2, sensorlib::TEMPC}, {3, sensorlib::EC}};
  for (const auto& [column, type] : columns) {
    auto sensor = sensorlib::getSensor(kSensor).clone();
    // The volumetric water content needs a choice of calibration. The comparison holds only while
    // this one, "mineral", is also what the download cycle uses for a new subscription.
    const sensorlib::CookResult cooked =
        sensor->cookThrough(type, raw, {{sensorlib::VOLWATER, std::string("mineral")}});
    for (long k = 0; k < 25; ++k) {
      // A reading the sensor marks as invalid is shown as "***" in the workbook, not as a number.
      const std::string expected =
          cooked.valid(k) ? sensorlib::formatCooked(sensorlib::pyFormat(type, kSensor), cooked.values(k)) : "***";
      EXPECT_EQ(processed.value(3 + static_cast<int>(k), column), test::json(expected))
          << sensorlib::dataType(type).name << " record " << k;
    }
  }
  // The second sheet holds the raw numbers before any cooking, so these are compared as numbers
  // and not as formatted text.
  const test::XlsSheet& unprocessed = book.sheet("Unprocessed");
  for (long k = 0; k < 25; ++k)
    EXPECT_DOUBLE_EQ(std::stod(unprocessed.value(3 + static_cast<int>(k), 1)), static_cast<double>(raw(k))) << k;
}

TEST_F(DownloadCycleTest, AnswerWithoutDataIsSavedButNotProcessed) {
  // This logger starts at 999999999, long after the service's clock of 7200, so it has no records
  // to give.
  subscribe("4C000103", "Dev1ce-Secret-44", service.endpoint());
  const long long before = storeNow();
  const auto [flag, amount] = model->downloadSubscriptions();
  EXPECT_TRUE(flag);
  EXPECT_EQ(amount, 0);
  const auto files = importedFiles();
  ASSERT_EQ(files.size(), 1u) << "the document, no workbook";
  EXPECT_THAT(files[0], ::testing::EndsWith(".lgx"));
  const StoreRow row = subscription("4C000103", service.endpoint());
  // The record id stays at -1 because no record came, yet the time of the cycle is stored: an
  // empty answer counts as a success. The value taken before the cycle shows that lasttime was
  // written by this cycle.
  EXPECT_EQ(row.integer("lastrid"), -1);
  EXPECT_GE(row.integer("lasttime"), before);
  EXPECT_EQ(row.integer("lastamount"), 0);
}

TEST_F(DownloadCycleTest, MaintenanceShowsOneMessageAndSkipsTheEndpoint) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  subscribe("4C000102", "Dev1ce-Secret-43", service.endpoint());
  subscribe("4C000102", "Dev1ce-Secret-43", config.testEndpoint.url);
  service.setFault("503");
  // Subscribing has already sent requests to the same address, so the test counts from here and
  // not from zero.
  const int before = service.requestCount("/bin/lgx.cgi");
  const auto [flag, amount] = model->downloadSubscriptions();
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi") - before, 1) << "the second subscription is not requested";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Warning");
  EXPECT_EQ(messages[0].text, service.endpoint() + " is down for scheduled maintenance. Please try again later.");
  EXPECT_THAT(log(), HasSubstr("::CONNECTION ERROR::SCHEDULED MAINTENANCE::" + service.endpoint()));
  EXPECT_EQ(amount, 25) << "the other endpoint is still downloaded";
  // The flag is no summary of the cycle: it is true here although one endpoint failed, because the
  // last row belongs to the working one.
  EXPECT_TRUE(flag) << "the flag is the outcome of the last subscription attempted";
  EXPECT_EQ(subscription("4C000101", service.endpoint()).integer("lastrid"), -1);
  ASSERT_EQ(outcomes.size(), 3u) << "one line for every subscription, the skipped one included";
  const std::string host = orvakit::endpointHost(service.endpoint());
  EXPECT_EQ(outcomes[0].failure, host + " is down for scheduled maintenance; try again later");
  // The device's two rows come in the order of their servers' addresses, here of their ports.
  const auto failureOf = [&](const std::string& server) {
    // The search starts at the second outcome because the first is that of 4C000101, checked
    // above. Ports differ between runs, so the two rows of 4C000102 are found by server and not by
    // position.
    const auto found = std::find_if(outcomes.begin() + 1, outcomes.end(), [&](const SubscriptionOutcome& outcome) {
      return outcome.deviceid == "4C000102" && outcome.server == server;
    });
    return found == outcomes.end() ? std::string("no outcome") : found->failure;
  };
  EXPECT_EQ(failureOf(service.endpoint()), "skipped: " + host + " failed earlier in this cycle");
  EXPECT_EQ(failureOf(config.testEndpoint.url), "");
}

// What an owner hears of a cycle, in order, and a stop it asks for as the first subscription ends.
struct RecordingObserver : CycleObserver {
  std::vector<std::string> heard;
  // Null means that no stop is asked for. The source belongs to the test and has to outlive the
  // cycle.
  std::stop_source* stopAfterFirst = nullptr;
  void cycleStarted(const std::vector<StoreRow>& subscriptions) override {
    heard.push_back("started " + std::to_string(subscriptions.size()));
  }
  void subscriptionStarted(size_t index) override { heard.push_back("downloading " + std::to_string(index)); }
  void subscriptionDone(const SubscriptionOutcome& outcome) override {
    heard.push_back("done " + outcome.deviceid + (outcome.failure.empty() ? "" : " failed"));
    // The request is made from inside the callback, after one subscription has ended and before
    // the next begins, so the test needs no second thread and no timing.
    if (stopAfterFirst) stopAfterFirst->request_stop();
  }
  void cycleMessage(const std::string& message, const std::string&, int) override { heard.push_back("message " + message); }
};

TEST_F(DownloadCycleTest, TheObserverHearsTheCycleInOrderAndAStopWaitsForTheSubscriptionInProgress) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  subscribe("4C000102", "Dev1ce-Secret-43", service.endpoint());
  RecordingObserver observer;
  model->downloadSubscriptions(&observer);
  // The index counts from 0 in the rows handed to cycleStarted, and each subscription ends before
  // the next one starts.
  EXPECT_EQ(observer.heard, (std::vector<std::string>{"started 2", "downloading 0", "done 4C000101", "downloading 1",
                                                      "done 4C000102"}));

  // A stop asked for while the first is downloaded: it is saved and recorded; the second waits.
  subscribe("4C000101", "Dev1ce-Secret-42", config.testEndpoint.url);
  subscribe("4C000102", "Dev1ce-Secret-43", config.testEndpoint.url);
  // Switches off the two rows at the first service without deleting them, so the next cycle has
  // just the two rows at the other one.
  for (const StoreRow& row : model->getSubscriptions())
    if (row.text("server") == service.endpoint()) model->subscribe(false, row);
  const int before = testService.requestCount("/bin/lgx.cgi");
  std::stop_source stop;
  RecordingObserver stopping;
  stopping.stopAfterFirst = &stop;
  const auto [flag, amount] = model->downloadSubscriptions(&stopping, stop.get_token());
  // There is no "downloading 1" here: the stop is looked at before a subscription starts, not
  // during a download.
  EXPECT_EQ(stopping.heard, (std::vector<std::string>{"started 2", "downloading 0", "done 4C000101"}));
  EXPECT_EQ(amount, 25);
  EXPECT_EQ(testService.requestCount("/bin/lgx.cgi") - before, 1);
  EXPECT_EQ(subscription("4C000101", config.testEndpoint.url).integer("lastamount"), 25);
  // The untouched id means that the next cycle still asks for this logger's records from the
  // beginning.
  EXPECT_EQ(subscription("4C000102", config.testEndpoint.url).integer("lastrid", -1), -1);
  EXPECT_THAT(log(), HasSubstr("Download cycle stopped::1 subscriptions left for the next one"));

  // With an observer, the cycle's warnings go to it, not to the model's message callback.
  testService.setFault("503");
  // Leaves 4C000102 active at both services. The first still answers, and the other gives the
  // warning this test waits for.
  for (const StoreRow& row : model->getSubscriptions()) model->subscribe(row.text("deviceid") == "4C000102", row);
  RecordingObserver warned;
  messages.clear();
  model->downloadSubscriptions(&warned);
  EXPECT_TRUE(messages.empty());
  EXPECT_THAT(warned.heard, ::testing::Contains(HasSubstr("message " + config.testEndpoint.url + " is down for scheduled")));
  testService.setFault("none");
}

// The box says what failed: an answer of 500 is the service's failure; an endpoint that does not
// answer at all is told apart by the probe: the service, or this computer's connection.
TEST_F(DownloadCycleTest, FailedEndpointIsExplainedByWhatFailed) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  // An answer with status 500 proves that the service was reached, so the message blames the
  // service and does not mention this computer's connection.
  service.setFault("500");
  model->downloadSubscriptions();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, service.endpoint() +
                                  " is down unexpectedly (status 500). Please try again later; if this persists, contact "
                                  "Orvane at help@example.org.");
  EXPECT_THAT(log(), HasSubstr("::CONNECTION ERROR::UNKNOWN ERROR::" + service.endpoint() + "::" + messages[0].text));

  messages.clear();
  config.requestTimeoutSeconds = 1;
  // Nothing listens on this port, so the probe fails as it would without a connection. The model
  // is opened again to take over the shorter time limit and the new probe host.
  config.endpointProbeHost = "127.0.0.1:" + std::to_string(test::closedPortNumber());
  model = open();
  service.setFault("slow", 20);
  const auto [flag, amount] = model->downloadSubscriptions();
  EXPECT_FALSE(flag);
  ASSERT_EQ(messages.size(), 1u);
  const std::string host = orvakit::endpointHost(service.endpoint());
  EXPECT_EQ(messages[0].text, host + " did not answer in time (time-out), and " + config.endpointProbeHost +
                                  " cannot be reached either: this computer's Internet connection appears to be down. "
                                  "Please check it and try again.");
  // The log entry differs from the one for an answered error: it names the missing connection
  // instead of a status.
  EXPECT_THAT(log(), HasSubstr("::CONNECTION ERROR::No internet access::Cannot reach " + service.endpoint()));
}

TEST_F(DownloadCycleTest, UnusableAnswersSaveNothingAndShowNothingWhileTheOtherEndpointDownloads) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  subscribe("4C000102", "Dev1ce-Secret-43", config.testEndpoint.url);
  // The order matters for the count below. The other endpoint's 25 records arrive in the first
  // round, "malformed"; in the later rounds it has nothing new and gives 0.
  for (const char* fault : {"malformed", "no-device", "drop"}) {
    service.setFault(fault);
    outcomes.clear();
    const auto [flag, amount] = model->downloadSubscriptions();
    EXPECT_EQ(amount, std::string(fault) == "malformed" ? 25 : 0) << "the other endpoint's records, once";
    EXPECT_TRUE(messages.empty()) << fault;
    EXPECT_EQ(subscription("4C000101", service.endpoint()).integer("lastrid"), -1) << fault;
    ASSERT_EQ(outcomes.size(), 2u) << fault;
    // Outcomes follow the device ids, so 4C000101 at the broken service is first and 4C000102 at
    // the working one second.
    EXPECT_FALSE(outcomes[0].failure.empty()) << fault;
    EXPECT_TRUE(outcomes[1].failure.empty()) << fault;
  }
  EXPECT_EQ(subscription("4C000102", config.testEndpoint.url).integer("lastrid"), 26);
  // An answer that cannot be used must not leave a document behind, so the folder holds files of
  // the working logger alone.
  for (const auto& name : importedFiles()) EXPECT_THAT(name, ::testing::StartsWith("4C000102-"));
}

TEST_F(DownloadCycleTest, ServiceThatDoesNotAnswerInTimeIsAFailedEndpoint) {
  config.requestTimeoutSeconds = 1;
  model = open();
  // Subscribes after reopening but before the fault is set, so the enrollment requests are
  // answered within the one-second limit.
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  subscribe("4C000102", "Dev1ce-Secret-43", config.testEndpoint.url);
  service.setFault("slow", 20);
  const auto [flag, amount] = model->downloadSubscriptions();
  ASSERT_EQ(messages.size(), 1u);
  const std::string host = orvakit::endpointHost(service.endpoint());
  // The probe host still answers in this test, and that turns the same time-out into a failure of
  // the service rather than of the connection.
  EXPECT_EQ(messages[0].text, "The Internet can be reached, but " + host +
                                  " did not answer in time (time-out): the service may be down. Please try again "
                                  "later; if this persists, contact Orvane at help@example.org.");
  EXPECT_EQ(amount, 25) << "the other endpoint is still downloaded";
  EXPECT_EQ(subscription("4C000101", service.endpoint()).integer("lastrid"), -1);
  ASSERT_EQ(outcomes.size(), 2u);
  // The outcome carries a shorter text than the message box, without the result of the probe.
  EXPECT_EQ(outcomes[0].failure, host + " did not answer in time (time-out); try again later");
}

TEST_F(DownloadCycleTest, DocumentThatCannotBeSavedRecordsNoProgress) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  // A regular file at the folder's path makes creating the folder fail, on any platform and
  // without changing permissions.
  test::writeFile(orvakit::autoImportFolder(), "a file where the folder should be");
  lg4c::test::captureConsole();
  const auto [flag, amount] = model->downloadSubscriptions();
  EXPECT_THAT(lg4c::test::capturedConsole(), HasSubstr("saved: False"));
  EXPECT_FALSE(flag);
  EXPECT_EQ(amount, 0);
  const StoreRow row = subscription("4C000101", service.endpoint());
  // Recording progress here would lose data: the next request would start after records that were
  // never saved. With -1 and 0 the same records are asked for again.
  EXPECT_EQ(row.integer("lastrid"), -1);
  EXPECT_EQ(row.integer("lasttime"), 0);
  // The name was left empty when subscribing, so it came from the service and does not depend on
  // the save.
  EXPECT_EQ(row.text("name"), "North Field");
}

TEST_F(DownloadCycleTest, ABrokenLoggerFailsAloneAndIsAskedAgainWhileTheOthersDownload) {
  // In device-id order the broken loggers come first: none of them may stop the cycle.
  for (const char* id : {"4C000097", "4C000098", "4C000099"})
    subscribe(id, std::string("Dev1ce-Secret-") + (id + 6), service.endpoint());
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  subscribe("4C000102", "Dev1ce-Secret-43", service.endpoint());
  const auto [flag, amount] = model->downloadSubscriptions();

  // What a logger should leave after the first cycle. A document may stay although the
  // subscription failed, because saving comes before processing.
  struct Expected {
    const char* id;
    const char* failure;  // empty: downloaded
    bool documentStays;
  };
  const std::vector<Expected> expected = {
      {"4C000097", "processing failed: Invalid Port value: 'x122'", true},
      {"4C000098", "the document is unusable: Device has no attribute \"id\"", false},
      {"4C000099", "the service's answer is not a usable data document", false},
      {"4C000101", "", true},
      {"4C000102", "", true},
  };
  ASSERT_EQ(outcomes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(outcomes[i].deviceid, expected[i].id);
    EXPECT_EQ(outcomes[i].failure, expected[i].failure) << expected[i].id;
    // Only 4C000097 fails with a document on disk: its text converts, and the port number is
    // refused later, during processing. The other two fail before anything is saved.
    EXPECT_EQ(!outcomes[i].document.empty(), expected[i].documentStays) << expected[i].id;
    if (!outcomes[i].document.empty()) {
      EXPECT_TRUE(fs::exists(orvakit::autoImportFolder() / outcomes[i].document));
    }
    // A failed logger keeps -1 even when its document was saved, so its records are requested
    // again.
    EXPECT_EQ(subscription(expected[i].id, service.endpoint()).integer("lastrid"), *expected[i].failure ? -1 : 26)
        << expected[i].id << ": progress is recorded only for what was saved and processed";
  }
  // Two working loggers with 25 records each; the broken ones add nothing.
  EXPECT_EQ(amount, 50);
  EXPECT_TRUE(messages.empty());
  for (const char* logged : {"::ERROR::downloadSubscription::lg4c::LGXError::Invalid Port value: 'x122'",
                             "::ERROR::downloadSubscription::orvakit::lgx::LgxConversionError::", "*****Begin Stack Trace*****"})
    EXPECT_THAT(log(), HasSubstr(logged));

  service.setFault("none");
  outcomes.clear();
  model->downloadSubscriptions();
  const std::string requests = service.requestLog();
  // One match for each of the two cycles: the second request is the same as the first because no
  // progress was stored.
  EXPECT_EQ(test::countOf(requests, "deviceid=4C000097 devicepass=****** email=grower@example.org report=1 time=0"), 2)
      << "the next cycle asks for the broken logger's records again";
  // The working logger goes on from its stored id and is not slowed down or reset by the broken
  // ones.
  EXPECT_THAT(requests, HasSubstr("deviceid=4C000101 devicepass=****** email=grower@example.org mrid=26"));
}

TEST_F(DownloadCycleTest, LeftoversOfAKilledRunAreRemovedAndThoseOfARunningOneKept) {
  subscribe("4C000103", "Dev1ce-Secret-44", service.endpoint());
  const fs::path autoImport = orvakit::autoImportFolder();
  fs::create_directories(autoImport);
  const long dead = test::idOfAnEndedProcess();
  const long running = service.processId();
  const std::vector<fs::path> deadOnes = {
      orvakit::platform::temporaryFolder() / ("lg4c-processing-" + std::to_string(dead) + "-a1b2c3.db"),
      orvakit::platform::temporaryFolder() / ("lg4c-processing-" + std::to_string(dead) + "-a1b2c3.db-journal"),
      autoImport / (".lg4c-" + std::to_string(dead) + "-x9y8z7")};
  // Besides the files of a running process, two names must survive that have no process id in
  // them: one that merely begins like a temporary file, and a finished document.
  const std::vector<fs::path> kept = {
      orvakit::platform::temporaryFolder() / ("lg4c-processing-" + std::to_string(running) + "-a1b2c3.db"),
      autoImport / (".lg4c-" + std::to_string(running) + "-x9y8z7"), autoImport / ".lg4c-notes",
      autoImport / "4C000001-1-host.lgx"};
  for (const auto& file : deadOnes) test::writeFile(file, "half");
  for (const auto& file : kept) test::writeFile(file, "in use");
  // The clean-up is part of a download cycle. This logger has no records, so the cycle creates no
  // processing database of its own that could blur the check.
  model->downloadSubscriptions();
  for (const auto& file : deadOnes) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_THAT(log(), HasSubstr("Removed a leftover of a stopped run"));
}

TEST_F(DownloadCycleTest, AnAccountPasswordThatCannotBeReadIsNeverSent) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  // The key is lost: the stored passwords cannot be opened any more.
  fs::remove(temp / "password.key");
  // A new model is needed because the one already open may still hold what it read with the old
  // key.
  model = open();
  // Taken after the earlier enrollment, so that any later request, for data or for enrollment,
  // would change the count.
  const int before = service.requestCount("/bin/lgx.cgi");
  const auto [flag, amount] = model->downloadSubscriptions();
  EXPECT_FALSE(flag);
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), before) << "no request without the account's password";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0].text, HasSubstr("The account password stored for grower@example.org cannot be read"));
  EXPECT_THAT(messages[0].text, HasSubstr("Register the account again"));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].failure, "the account password cannot be read");
  // The exception comes before any request, so the unreadable password is not replaced by an empty
  // or damaged one.
  EXPECT_THROW(model->addSubscription({{"deviceid", "4C000102"}, {"name", ""}, {"password", "Dev1ce-Secret-43"},
                                       {"server", service.endpoint()}, {"retrieve", "All Data Points"}}),
               UnreadableAccountPassword);
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), before) << "nor an enrollment test";

  // Registering again gives a row this key can read; the device is subscribed again too.
  ASSERT_TRUE(model->saveUserConfig(account()));
  // The logger's password was stored under the lost key as well, so saving the account alone would
  // not be enough: the row is deleted and added again.
  ASSERT_TRUE(model->deleteSubscription("4C000101", "", service.endpoint()));
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  messages.clear();
  // Reads the password back through the store, which shows that the new row can be opened.
  EXPECT_EQ(model->getUserPass(), "Acc0unt-Secret-77");
  EXPECT_EQ(model->downloadSubscriptions().second, 25);
  EXPECT_TRUE(messages.empty()) << "the stand-in accepted the account's password";
}

// Each cycle leaves what it learnt of every logger's health in the store; the states are
// announced once per change.
TEST_F(DownloadCycleTest, HealthOfEachLoggerFromWhatTheCyclesFound) {
  subscribe("4C000101", "Dev1ce-Secret-42", service.endpoint());
  subscribe("4C000104", "Dev1ce-Secret-45", service.endpoint());
  subscribe("4C000105", "Dev1ce-Secret-46", service.endpoint());
  subscribe("4C000102", "Dev1ce-Secret-43", config.testEndpoint.url);
  subscribe("4C000103", "Dev1ce-Secret-44", service.endpoint());
  // The stored password of 4C000103 is no longer the logger's: the service refuses it.
  sqlite3* db = nullptr;
  // Adding a subscription would try the password at the service, so the wrong one is written
  // straight into the database, after the enrollment has succeeded.
  ASSERT_EQ(sqlite3_open((temp / "subscriptions.db").string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE subscription SET password = 'Wrong-Secret-1' WHERE deviceid = '4C000103'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Set after subscribing, so 4C000102 is enrolled but none of its downloads succeeds.
  testService.setFault("500");

  UnattendedSettings settings = model->unattendedSettings();
  // 4C000105 stops after three records, at 0, 300 and 600. At 7260 its newest is 6660 seconds old,
  // more than this hour, whereas that of 4C000101 is 60 seconds old.
  settings.limits.silentWarningHours = 1;  // the stand-in's history is two hours long
  ASSERT_TRUE(model->saveUnattendedSettings(settings));
  model->downloadSubscriptions();
  // A retry repeats the failed download without counting as a cycle of its own; otherwise
  // failedInARow would be 3 below.
  model->downloadSubscriptions(model->getSubscriptions(true), nullptr, {}, /*retry=*/true);
  model->downloadSubscriptions();

  const orvakit::OrvaSeconds now = 7200 + 60;  // the stand-in's clock, a minute on
  std::map<std::string, SubscriptionHealth> health;
  for (SubscriptionHealth& entry : model->subscriptionHealth(now)) health[entry.deviceid] = entry;
  ASSERT_EQ(health.size(), 5u);
  EXPECT_EQ(health["4C000101"].health, (Health{HealthState::OK, ""}));
  EXPECT_EQ(health["4C000101"].facts.batteryPercent, 87);
  EXPECT_EQ(health["4C000101"].facts.newestRecord, 7200);
  EXPECT_EQ(health["4C000101"].facts.spacingSeconds, 300);
  EXPECT_EQ(health["4C000101"].name, "North Field");
  EXPECT_EQ(health["4C000104"].health, (Health{HealthState::Critical, "battery 9 %"}));
  // The date is that of the newest record: 600 seconds is ten minutes past midnight on the first
  // day.
  EXPECT_EQ(health["4C000105"].health, (Health{HealthState::Warning, "no new records since 01 Jan 00:10"}));
  // The failing endpoint: two cycles and a retry between them are two failed cycles.
  EXPECT_EQ(health["4C000102"].facts.failedInARow, 2);
  EXPECT_THAT(health["4C000102"].facts.lastFailure, HasSubstr("status 500"));
  // An empty value means that no download has ever succeeded, which is different from a success
  // long ago.
  EXPECT_FALSE(health["4C000102"].facts.lastSuccessUnix);
  EXPECT_EQ(health["4C000102"].health, (Health{HealthState::Warning, "2 failed downloads in a row"}));
  // A refused password is critical at once, without waiting for several failures in a row.
  EXPECT_TRUE(health["4C000103"].facts.passwordRefused);
  EXPECT_EQ(health["4C000103"].health, (Health{HealthState::Critical, "the service refuses the logger's password"}));

  // Announced once: the changes from unknown, then nothing until a state changes.
  std::vector<std::string> changed;
  // Taking the changes also marks them as announced, which is why the same call below returns
  // nothing. The entries come in the order of the device ids.
  for (const auto& entry : model->takeHealthChanges(now)) changed.push_back(entry.deviceid);
  EXPECT_EQ(changed, (std::vector<std::string>{"4C000102", "4C000103", "4C000104", "4C000105"}))
      << "a logger found well at once is no change";
  EXPECT_TRUE(model->takeHealthChanges(now).empty());
  testService.setFault("none");
  model->downloadSubscriptions();
  // The states of the other three bad loggers are unchanged and stay silent. The recovery is
  // announced because a warning was announced before it.
  const auto recovered = model->takeHealthChanges(now);
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].deviceid, "4C000102");
  EXPECT_EQ(recovered[0].health.state, HealthState::OK);
  ASSERT_TRUE(recovered[0].announced);
  EXPECT_EQ(recovered[0].announced->state, HealthState::Warning) << "the state announced before";

  // A deleted subscription leaves no health behind for a later one of the same logger.
  ASSERT_TRUE(model->deleteSubscription("4C000104", "", service.endpoint()));
  subscribe("4C000104", "Dev1ce-Secret-45", service.endpoint());
  for (const auto& entry : model->subscriptionHealth(now)) {
    if (entry.deviceid == "4C000104") {
      // The health is stored apart from what the user enters, so deleting has to remove it too; an
      // old announcement would otherwise hide the first one for the new subscription.
      EXPECT_FALSE(entry.announced);
    }
  }
}

}  // namespace
}  // namespace lg4c
