// Enrollment, account registration and passwords at rest, against the stand-in service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/model.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/log.h"
#include "support/standin.h"
#include "support/system.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kDevices = R"(
[[account]]
email = "grower@example.org"
password = "Acc0unt-Secret-77"

[[device]]
id = "4C000123"
password = "Dev1ce-Secret-42"
name = "North Field"

[[device]]
id = "4C000999"
password = "Nameless-Secret-9"
)";

class EnrollmentTest : public test::IsolatedTest {
 protected:
  void SetUp() override {
    // These three settings live outside the fixture object, so TearDown puts them back for the
    // next test. The certificate file has to be in place before storeAccount(), which already
    // talks to both endpoints.
    orvakit::setReleaseBuild(true);
    orvakit::setDefaultLocation(temp / "default.log");
    orvakit::setCaBundleFile(test::testCertificates() / "ca.crt");
    config.defaultEndpoint.url = service.endpoint();
    config.testEndpoint.url = "https://localhost:" + std::to_string(testService.httpsPort);
    // The third service is the folder where password.key appears; tests look for it beside the
    // store.
    model = std::make_unique<Model>((temp / "subscriptions.db").string(), Model::Services{config, nullptr, temp.path()});
    storeAccount();
  }
  void TearDown() override {
    orvakit::setCaBundleFile({});
    orvakit::setReleaseBuild(false);
    orvakit::setDefaultLocation("");
  }

  // A failed ASSERT leaves only this helper, but as it counts as fatal during SetUp, GoogleTest
  // then skips the test body.
  void storeAccount() {
    ASSERT_TRUE(model->saveUserConfig(account()));
  }
  static RequestMap account() {
    return {{"email", "grower@example.org"}, {"password", "Acc0unt-Secret-77"}, {"name", "A Grower"},
            {"add1", ""}, {"add2", ""}, {"city", "Logan"}, {"state", "UT"}, {"zip", "84321"},
            {"country", "USA"}, {"phone", ""}, {"mobile", ""}, {"company", "Farm"}};
  }
  // The name is left empty, so a name found in the stored row came from the service's answer.
  static RequestMap request(const std::string& deviceid, const std::string& password, const std::string& server,
                            const std::string& retrieve = "All Data Points") {
    return {{"deviceid", deviceid}, {"name", ""}, {"password", password}, {"server", server}, {"retrieve", retrieve}};
  }
  // Runs an operation and returns what it published on `topic`.
  template <class F>
  std::vector<ServiceVerdict> published(const std::string& topic, F operation) {
    std::vector<ServiceVerdict> verdicts;
    // The listener needs a name to live through operation(); an unnamed temporary would be gone
    // before anything is published. Verdicts are read right after the call, so they must arrive
    // before it returns. A payload of another type makes any_cast throw.
    auto listener = orvakit::bus().subscribe(topic, [&](const std::any& p) { verdicts.push_back(std::any_cast<ServiceVerdict>(p)); });
    operation();
    return verdicts;
  }
  // Reads the raw file past the Model, which would hand back passwords already revealed.
  std::string storeBytes() const { return test::readFile(temp / "subscriptions.db"); }

  // The services are declared before the model, so they are destroyed after it and outlive its
  // last use of them.
  test::StandIn service{{"server", kDevices, {}}};
  test::StandIn testService{{"server", kDevices, {}}};
  orvakit::Config config;
  std::unique_ptr<Model> model;
};

TEST_F(EnrollmentTest, AcceptedDeviceIsStoredWithItsRetrievalWindow) {
  struct Case {
    std::string retrieve;
    long long back;  // seconds before now; -1: from the first record (0)
  };
  // A text that is none of the known choices, such as "Odd", gives a window that starts now.
  const std::vector<Case> cases = {{"Last Day", 86400}, {"Last Week", 604800}, {"All Data Points", -1}, {"Odd", 0}};
  for (const Case& c : cases) {
    // Removes the row of the previous case; without this the second pass would throw
    // DuplicateSubscription. On the first pass there is nothing to delete.
    model->deleteSubscription("4C000123", "", service.endpoint());
    // Taken before the call, so the stored time may be slightly later; the tolerance of 2 seconds
    // covers that. For "Last Day" and a clock at 1000000, lasttime must lie within 2 of 913600.
    const long long before = storeNow();
    std::vector<ServiceVerdict> verdicts = published("AddLG4CSubscriptionResult", [&] {
      EXPECT_TRUE(model->addSubscription(request("4C000123", "Dev1ce-Secret-42", service.endpoint(), c.retrieve)));
    });
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(verdicts[0].success);
    EXPECT_EQ(verdicts[0].status, 200);
    const StoreRow row = model->getSubscriptions().front();
    EXPECT_EQ(row.integer("enabled"), 1);
    EXPECT_EQ(row.text("name"), "North Field");
    EXPECT_EQ(row.text("password"), "Dev1ce-Secret-42");
    EXPECT_EQ(row.integer("lastrid"), -1);
    EXPECT_EQ(row.integer("lastamount"), 0);
    EXPECT_EQ(row.get("battery"), StoreValue(std::string("N/A")));
    if (c.back < 0) {
      EXPECT_EQ(row.integer("lasttime"), 0) << c.retrieve;
    } else {
      EXPECT_NEAR(static_cast<double>(row.integer("lasttime")), static_cast<double>(before - c.back), 2.0) << c.retrieve;
    }
  }
}

TEST_F(EnrollmentTest, DeviceWithoutANameIsStoredWithAnEmptyName) {
  EXPECT_TRUE(model->addSubscription(request("4C000999", "Nameless-Secret-9", service.endpoint())));
  // The "?" differs from the expected empty text, so a fallback cannot pass for a stored empty
  // name.
  EXPECT_EQ(model->getSubscriptions().front().text("name", "?"), "");
}

TEST_F(EnrollmentTest, RefusedTestsStoreNothing) {
  struct Case {
    std::string fault;
    std::string password;
    int status;
  };
  for (const Case& c : {Case{"none", "Wrong-Password", 401}, Case{"503", "Dev1ce-Secret-42", 503},
                        Case{"500", "Dev1ce-Secret-42", 500}}) {
    // A fault stays set until the next call, so each case sets its own. With "none" the service
    // answers normally and the wrong password alone brings the 401.
    service.setFault(c.fault);
    const auto verdicts = published("AddLG4CSubscriptionResult", [&] {
      EXPECT_FALSE(model->addSubscription(request("4C000123", c.password, service.endpoint())));
    });
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].status, c.status);
    EXPECT_FALSE(verdicts[0].success);
    EXPECT_TRUE(model->getSubscriptions().empty());
  }
}

TEST_F(EnrollmentTest, RequestMissingAKeyIsNotStored) {
  RequestMap incomplete = request("4C000123", "Dev1ce-Secret-42", service.endpoint());
  incomplete.erase("retrieve");
  // An incomplete request is refused with a verdict, not an exception, so a listener still hears
  // of the failure.
  const auto verdicts = published("AddLG4CSubscriptionResult", [&] { EXPECT_FALSE(model->addSubscription(incomplete)); });
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_FALSE(verdicts[0].success);
  EXPECT_TRUE(model->getSubscriptions().empty());
}

TEST_F(EnrollmentTest, SameDeviceTwiceOnOneEndpointIsADuplicateOnTwoItIsFine) {
  ASSERT_TRUE(model->addSubscription(request("4C000123", "Dev1ce-Secret-42", service.endpoint())));
  std::vector<ServiceVerdict> verdicts;
  EXPECT_THROW(verdicts = published("AddLG4CSubscriptionResult", [&] {
                 model->addSubscription(request("4C000123", "Dev1ce-Secret-42", service.endpoint()));
               }),
               DuplicateSubscription);
  EXPECT_TRUE(verdicts.empty()) << "a duplicate publishes nothing";
  EXPECT_THAT(test::readFile(temp / "default.log"), HasSubstr("::REFUSED::addSubscription::lg4c::DuplicateSubscription"));
  // A subscription is identified by device and endpoint together, so the same id on the other
  // endpoint makes a second row.
  EXPECT_TRUE(model->addSubscription(request("4C000123", "Dev1ce-Secret-42", config.testEndpoint.url)));
  EXPECT_EQ(model->getSubscriptions().size(), 2u);
}

TEST_F(EnrollmentTest, AccountGoesToBothEndpointsAndTheDefaultOneDecides) {
  // The single request on each side is the save made in SetUp.
  EXPECT_EQ(testService.requestCount("/bin/userid.cgi"), 1);
  EXPECT_EQ(service.requestCount("/bin/userid.cgi"), 1);
  const std::string sent = service.requestLog();
  EXPECT_THAT(sent, HasSubstr("city=Logan"));
  EXPECT_THAT(sent, Not(HasSubstr("street1"))) << "empty address lines are not sent";
  EXPECT_THAT(sent, Not(HasSubstr("mobile")));

  // Only the test endpoint fails here: the save still succeeds and reports the default endpoint's
  // 202.
  testService.setFault("500");
  const auto verdicts = published("SaveUserConfigResult", [&] { EXPECT_TRUE(model->saveUserConfig(account())); });
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].status, 202);
  EXPECT_TRUE(verdicts[0].success);

  // The test endpoint still answers 500, so both fail now, and the verdict carries the default
  // endpoint's 503.
  service.setFault("503");
  const auto refused = published("SaveUserConfigResult", [&] { EXPECT_FALSE(model->saveUserConfig(account())); });
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].status, 503);
}

TEST_F(EnrollmentTest, RefusedAccountsAreNotStored) {
  struct Case {
    std::string password;
    int status;
  };
  for (const Case& c : {Case{"short", 400}, Case{"Another-Pass-1", 401}}) {
    RequestMap record = account();
    record["password"] = c.password;
    const auto verdicts = published("SaveUserConfigResult", [&] { EXPECT_FALSE(model->saveUserConfig(record)); });
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].status, c.status);
  }
  // The row saved in SetUp must survive both refusals unchanged.
  EXPECT_EQ(model->getUserConfig().text("password"), "Acc0unt-Secret-77");
}

TEST_F(EnrollmentTest, AccountIsWrittenByColumnNameWhenZipStandsLast) {
  auto store = std::make_unique<Model>((temp / "late.db").string(), Model::Services{config, nullptr, temp.path()});
  // A store whose user table gained zip late.
  {
    // The Model above must come first: this open mode does not create a file, and DROP TABLE needs
    // the table to exist. The block closes this connection before the store writes.
    SQLite::Database raw((temp / "late.db").string(), SQLite::OPEN_READWRITE);
    raw.exec("DROP TABLE user; CREATE TABLE user (timestamp INTEGER, email TEXT, password TEXT, name TEXT, add1 TEXT, "
             "add2 TEXT, city TEXT, state TEXT, country TEXT, phone TEXT, mobile TEXT, company TEXT, zip TEXT)");
  }
  ASSERT_TRUE(store->saveUserConfig(account()));
  const StoreRow row = store->getUserConfig();
  // Shows that the save kept the altered table. Written by position in the order of account(),
  // "84321" would land in country, "USA" in phone and "Farm" in zip.
  EXPECT_EQ(row.columns().back(), "zip");
  EXPECT_EQ(row.text("zip"), "84321");
  EXPECT_EQ(row.text("company"), "Farm");
  EXPECT_EQ(row.text("country"), "USA");
}

TEST_F(EnrollmentTest, StoreAndLogHoldNoClearPassword) {
  ASSERT_TRUE(model->addSubscription(request("4C000123", "Dev1ce-Secret-42", service.endpoint())));
  // SQLite's rollback journal can hold earlier page contents, so it is searched along with the
  // store.
  const std::string bytes = storeBytes() + test::readFile(temp / "subscriptions.db-journal");
  EXPECT_THAT(bytes, Not(HasSubstr("Dev1ce-Secret-42")));
  EXPECT_THAT(bytes, Not(HasSubstr("Acc0unt-Secret-77")));
  // Proves that a sealed password was written, so the two checks before it do not pass merely
  // because nothing was stored.
  EXPECT_THAT(bytes, HasSubstr(PasswordVault::kProtectedPrefix));
  const std::string log = test::readFile(temp / "default.log");
  EXPECT_THAT(log, Not(HasSubstr("Dev1ce-Secret-42")));
  EXPECT_THAT(log, Not(HasSubstr("Acc0unt-Secret-77")));

  ASSERT_TRUE(std::filesystem::exists(temp / "password.key"));
  // Mode 0600, read and write for the owner alone, can be checked only where files carry
  // permission bits.
  if (test::system::filesHavePermissionBits()) {
    EXPECT_EQ(std::filesystem::status(temp / "password.key").permissions(), std::filesystem::perms(0600));
  }
}

TEST_F(EnrollmentTest, LostKeyGivesAClearErrorNeverAWrongPassword) {
  ASSERT_TRUE(model->addSubscription(request("4C000123", "Dev1ce-Secret-42", service.endpoint())));
  std::filesystem::remove(temp / "password.key");
  // A second Model on the same store and folder has to work from what is on disk, where the key is
  // now gone. The row still loads; its password is an empty value and the problem text names the
  // key file.
  Model reopened((temp / "subscriptions.db").string(), Model::Services{config, nullptr, temp.path()});
  const auto rows = reopened.getSubscriptions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].get("password"), StoreValue{});
  EXPECT_THAT(rows[0].problem("password"), HasSubstr("password.key"));
  EXPECT_FALSE(reopened.getUserPass());
}

TEST(PasswordVault, ProtectsRevealsAndTellsPlainValuesApart) {
  test::TempFolder folder;
  PasswordVault vault(folder.path());
  const std::string sealed = vault.protect("Dev1ce-Secret-42");
  EXPECT_TRUE(PasswordVault::isProtected(sealed));
  EXPECT_NE(sealed, vault.protect("Dev1ce-Secret-42")) << "a fresh nonce every time";
  std::string problem;
  EXPECT_EQ(vault.reveal(sealed, problem), "Dev1ce-Secret-42");
  // A value without the protected form comes back unchanged, so passwords stored in clear remain
  // readable.
  EXPECT_EQ(vault.reveal("plain-old-pw", problem), "plain-old-pw");

  std::string tampered = sealed;
  // Picks a letter that differs from the present one, so the text is sure to change. Altered text
  // must give no result and a reason, not a wrong password.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(vault.reveal(tampered, problem));
  EXPECT_FALSE(problem.empty());

  test::TempFolder otherFolder;
  PasswordVault other(otherFolder.path());
  other.protect("x");  // makes its own key
  // The sealed text is intact here, only the key differs, and the problem text must say so.
  EXPECT_FALSE(other.reveal(sealed, problem));
  EXPECT_THAT(problem, HasSubstr("another key"));
}

}  // namespace
}  // namespace lg4c
