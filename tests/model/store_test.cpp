/*
 * Checks how Model creates, upgrades, reads and changes its SQLite store, using real files in a
 * temporary folder. A test typically opens a Model, or first prepares an older file with rawSql,
 * and then compares three views of the result: what the model returns, what rawTexts finds in the
 * file, and what was logged. Tests about reopening release the first model before opening the same
 * file again, so that what they read comes from the file. Rows may also be added from outside
 * while a model is open, and its next read must see them.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/model.h"
#include "model/password_vault.h"
#include "orvakit/util/log.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs SQL on a store file with the plain SQLite API, as another program would.
void rawSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // SQLite expects the file name in UTF-8, and the cast is needed because u8string() yields
  // char8_t text. A failing ASSERT leaves just this helper; the calling test is marked as failed
  // but runs on.
  ASSERT_EQ(sqlite3_open(reinterpret_cast<const char*>(file.u8string().c_str()), &db), SQLITE_OK);
  char* error = nullptr;
  // One call runs all statements in the text, separated by semicolons, and stops at the first that
  // fails.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The values of the first column of a query, read with the plain SQLite API.
std::vector<std::string> rawTexts(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> texts;
  if (sqlite3_open(reinterpret_cast<const char*>(file.u8string().c_str()), &db) != SQLITE_OK) return texts;
  sqlite3_stmt* statement = nullptr;
  // SQL that does not compile leaves the list empty, which callers notice by its size. The column
  // text belongs to SQLite and is valid until the next step, so it is copied into a string at
  // once; the queries must therefore yield no NULL.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW)
      texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  // The statement has to go before the connection: sqlite3_close refuses to close while a
  // statement is still open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return texts;
}

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

class StoreTest : public test::IsolatedTest {
 protected:
  // The log goes into the test's own folder, where log() reads it. Both settings live outside the
  // fixture, so TearDown resets them for the tests that follow.
  void SetUp() override {
    orvakit::setReleaseBuild(true);
    orvakit::setDefaultLocation(temp / "default.log");
  }
  void TearDown() override {
    orvakit::setReleaseBuild(false);
    orvakit::setDefaultLocation("");
  }
  std::filesystem::path storeFile() const { return temp / "subscriptions.db"; }
  // An empty name selects the fixture's store file; other text is passed on unchanged, which lets
  // ":memory:" through. The configuration is a default one, so tests that need other limits build
  // their Model themselves.
  std::unique_ptr<Model> open(const std::string& file = "") {
    return std::make_unique<Model>(file.empty() ? storeFile().string() : file,
                                   Model::Services{orvakit::Config{}, nullptr, temp.path()});
  }
  std::string log() const { return test::readFile(temp / "default.log"); }
  // The ten values follow the column order of the subscription table, so the table must already
  // exist with its battery column: open a model first. The texts are pasted into the SQL as they
  // are and must not contain a single quote.
  void addRow(const std::string& deviceid, const std::string& server, int enabled, const std::string& password = "p") {
    rawSql(storeFile(), "INSERT INTO subscription VALUES (" + std::to_string(enabled) + ", '" + deviceid +
                            "', 'n', '', '" + password + "', '" + server + "', 0, 0, -1, 'N/A')");
  }
};

TEST_F(StoreTest, NewStoreHasThreeTablesAndTheDefaultPreferences) {
  // Taken before the store is created, so the timestamp of the default preferences can be equal or
  // later, but not earlier.
  const long long before = storeNow();
  auto model = open();
  EXPECT_EQ(count(log(), "ERROR"), 0u) << "a new store is no error";
  EXPECT_THAT(log(), HasSubstr("::Success Connecting to Database\n"));
  EXPECT_THAT(log(), HasSubstr("::DB Filename::" + storeFile().string() + "\n"));
  auto preferences = model->getPreferences();
  ASSERT_TRUE(preferences);
  EXPECT_EQ(preferences->columns(), (std::vector<std::string>{"timestamp", "userid", "autostart", "autodownload", "savedir"}));
  EXPECT_EQ(preferences->integer("userid", -1), 0);
  EXPECT_EQ(preferences->integer("autostart"), 1);
  EXPECT_EQ(preferences->integer("autodownload"), 1);
  EXPECT_EQ(preferences->get("savedir"), StoreValue(std::string()));
  EXPECT_GE(preferences->integer("timestamp"), before);
  model.reset();
  auto reopened = open();
  EXPECT_TRUE(reopened->getSubscriptions().empty());
  // Both openings wrote to the same log, so a zero here covers the two of them.
  EXPECT_EQ(count(log(), "ERROR"), 0u) << "a second opening finds every table";
}

TEST_F(StoreTest, OlderStoreGainsItsColumnsAndKeepsPlainPasswordsReadable) {
  // Two columns are absent on purpose, battery in subscription and zip in user, and both passwords
  // are stored as plain text.
  rawSql(storeFile(),
         "CREATE TABLE subscription (enabled INTEGER, deviceid TEXT, name TEXT, lastname TEXT, password TEXT, server TEXT, "
         "lasttime INTEGER, lastamount INTEGER, lastrid INTEGER, PRIMARY KEY (deviceid, server));"
         "CREATE TABLE preferences (timestamp INTEGER, userid INTEGER, autostart INTEGER, autodownload INTEGER, savedir TEXT);"
         "CREATE TABLE user (timestamp INTEGER, email TEXT, password TEXT, name TEXT, add1 TEXT, add2 TEXT, city TEXT, "
         "state TEXT, country TEXT, phone TEXT, mobile TEXT, company TEXT);"
         "INSERT INTO subscription VALUES (1, '4C000123', 'Old', '', 'plain-device-pw', 'https://a', 5, 3, 17);"
         "INSERT INTO user VALUES (1, 'old@example.org', 'plain-account-pw', 'N', '', '', '', '', 'US', '', '', 'C');");
  auto model = open();
  EXPECT_THAT(log(), HasSubstr("::ADDING ZIP COLUMN TO USER\n"));
  EXPECT_THAT(log(), HasSubstr("::ADDING BATTERY COLUMN TO SUBSCRIPTION\n"));
  const auto rows = model->getSubscriptions();
  ASSERT_EQ(rows.size(), 1u);
  // Added columns come last, after the ones the older store already had.
  EXPECT_EQ(rows[0].columns().back(), "battery");
  EXPECT_EQ(rows[0].text("password"), "plain-device-pw");
  EXPECT_EQ(rows[0].integer("lastrid"), 17);
  EXPECT_EQ(model->getUserConfig().columns().back(), "zip");
  EXPECT_EQ(model->getUserPass(), "plain-account-pw");

  // Read once, the passwords stored in clear are protected in the store, and still read the same.
  for (const char* table : {"subscription", "user"}) {
    // Reading past the model shows the stored form, since the model itself returns the readable
    // password. The calls to getSubscriptions and getUserPass above must come first, because
    // reading is what triggers the protection.
    const auto stored = rawTexts(storeFile(), std::string("SELECT password FROM ") + table);
    ASSERT_EQ(stored.size(), 1u) << table;
    EXPECT_TRUE(stored[0].starts_with(PasswordVault::kProtectedPrefix)) << table << ": " << stored[0];
  }
  // One line for the device password and one for the account password; a higher count would mean
  // that something was protected twice.
  EXPECT_EQ(count(log(), "::Protected a password stored in clear::"), 2u);

  model.reset();
  // The first log already holds the ADDING and Protected lines, so their absence on the second
  // opening can be shown only in a fresh file.
  orvakit::setDefaultLocation(temp / "second.log");
  auto reopened = open();
  EXPECT_THAT(test::readFile(temp / "second.log"), Not(HasSubstr("ADDING")));
  EXPECT_EQ(reopened->getSubscriptions()[0].text("password"), "plain-device-pw");
  EXPECT_EQ(reopened->getUserPass(), "plain-account-pw");
  EXPECT_THAT(test::readFile(temp / "second.log"), Not(HasSubstr("Protected a password")));
}

TEST_F(StoreTest, UnattendedSettingsAreAnAdditionThatOlderStoresStartWithout) {
  // A store of an earlier version: no schedule, notifications on, the configuration's limits.
  rawSql(storeFile(),
         "CREATE TABLE subscription (enabled INTEGER, deviceid TEXT, name TEXT, lastname TEXT, password TEXT, server TEXT, "
         "lasttime INTEGER, lastamount INTEGER, lastrid INTEGER, battery INTEGER, PRIMARY KEY (deviceid, server));"
         "CREATE TABLE preferences (timestamp INTEGER, userid INTEGER, autostart INTEGER, autodownload INTEGER, savedir TEXT);"
         "INSERT INTO preferences VALUES (1, 0, 1, 1, '');"
         "INSERT INTO subscription VALUES (1, '4C000123', 'Old', '', 'p', 'https://a', 5, 3, 17, 14);");
  orvakit::Config config;
  // The stored battery level of 14 lies below this limit of 30, which gives the warning expected
  // further down.
  config.health.batteryWarningPercent = 30;
  auto model = std::make_unique<Model>(storeFile().string(), Model::Services{config, nullptr, temp.path()});
  UnattendedSettings settings = model->unattendedSettings();
  EXPECT_EQ(settings.downloadEverySeconds, 0);
  EXPECT_TRUE(settings.notify);
  EXPECT_FALSE(settings.keepInTray);
  EXPECT_EQ(settings.limits, config.health);
  // The battery an earlier version stored stands until this version has seen an answer.
  const auto health = model->subscriptionHealth(0);
  ASSERT_EQ(health.size(), 1u);
  EXPECT_EQ(health[0].health, (Health{HealthState::Warning, "battery 14 %"}));

  // Stored, read back; a limit equal to the configuration's follows the configuration.
  settings = {900, false, true, config.health};
  // Two limits now differ from the configuration while the rest still equal it.
  settings.limits.failedCyclesCritical = 3;
  settings.limits.silentWarningHours = 2.5;
  ASSERT_TRUE(model->saveUnattendedSettings(settings));
  EXPECT_EQ(model->unattendedSettings(), settings);
  // Five names are stored: the schedule, the two switches and the two limits changed above. The
  // battery limit is absent because it equals the configuration's, and that absence lets it follow
  // a later change.
  EXPECT_EQ(rawTexts(storeFile(), "SELECT name FROM setting ORDER BY name"),
            (std::vector<std::string>{"download_every", "failed_cycles_critical", "keep_in_tray", "notify",
                                      "silent_warning_hours"}));
  model.reset();
  config.health.batteryWarningPercent = 25;
  model = std::make_unique<Model>(storeFile().string(), Model::Services{config, nullptr, temp.path()});
  // No battery limit was stored, so the new configuration's 25 replaces the earlier 30, while the
  // stored limit of 3 failed cycles stays.
  EXPECT_EQ(model->unattendedSettings().limits.batteryWarningPercent, 25);
  EXPECT_EQ(model->unattendedSettings().limits.failedCyclesCritical, 3);

  // The tables an earlier version knows are as they were.
  EXPECT_EQ(rawTexts(storeFile(), "SELECT name FROM pragma_table_info('subscription') ORDER BY cid").size(), 10u);
  // Ten and five are the column counts of the CREATE statements above; the new settings went into
  // the setting table instead.
  EXPECT_EQ(rawTexts(storeFile(), "SELECT name FROM pragma_table_info('preferences') ORDER BY cid").size(), 5u);
}

TEST_F(StoreTest, ANewStoreDownloadsEveryHour) {
  // This temporary model is gone at the end of the statement, so the last check opens an existing
  // file. An older store without the setting starts at 0 instead, as the test above shows.
  EXPECT_EQ(open()->unattendedSettings().downloadEverySeconds, kNewStoreDownloadEverySeconds);
  EXPECT_EQ(kNewStoreDownloadEverySeconds, 3600);
  EXPECT_EQ(open()->unattendedSettings().downloadEverySeconds, 3600) << "opened again, it keeps its setting";
}

TEST_F(StoreTest, MemoryStoreLeavesTheWorkingFolderAlone) {
  const auto before = std::filesystem::current_path();
  auto model = open(":memory:");
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_TRUE(model->getPreferences());
  // SQLite takes this name as a database in memory; a file called so would mean it had been
  // treated as a path.
  EXPECT_FALSE(std::filesystem::exists(temp / ":memory:"));
}

TEST_F(StoreTest, SubscriptionsAreSortedAndFiltered) {
  auto model = open();
  // The rows go in unsorted and after the model was opened, so the order must come from the
  // model's own reading.
  addRow("4C000300", "https://a", 0);
  addRow("4C000100", "https://b", 1);
  addRow("4C000100", "https://a", 1);
  addRow("4C000200", "https://a", 0);
  auto ids = [](const std::vector<StoreRow>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.text("deviceid") + "@" + row.text("server"));
    return result;
  };
  EXPECT_EQ(ids(model->getSubscriptions()).size(), 4u);
  // Two rows share this id, so the comparison stops after its eight characters and leaves the
  // server open.
  EXPECT_EQ(ids(model->getSubscriptions()).front().substr(0, 8), "4C000100");
  EXPECT_EQ(ids(model->getSubscriptions()).back(), "4C000300@https://a");
  EXPECT_EQ(model->getSubscriptions(true).size(), 2u);
  // The argument selects by the enabled flag: true gives the two active rows, false the two
  // inactive ones, and no argument gives all four.
  EXPECT_EQ(ids(model->getSubscriptions(false)), (std::vector<std::string>{"4C000200@https://a", "4C000300@https://a"}));
  EXPECT_TRUE(model->haveActiveSubscriptions());

  const StoreRow first = model->getSubscriptions(true).front();
  EXPECT_TRUE(model->subscribe(false, first));
  EXPECT_EQ(model->getSubscriptions(true).size(), 1u);
  // The middle value matches nothing in the row, yet the row goes: device id and server together
  // identify it.
  EXPECT_TRUE(model->deleteSubscription("4C000100", "ignored", "https://b"));
  EXPECT_TRUE(model->deleteSubscription("4C009999", "", "https://a")) << "deleting nothing still succeeds";
  // No row has this id and server. The call still reports success, and it must not create an
  // active subscription, or the next check would fail.
  EXPECT_TRUE(model->subscribe(true, StoreRow({"enabled", "deviceid", "name", "lastname", "password", "server"},
                                         {1LL, std::string("4C009999"), StoreValue{}, StoreValue{}, StoreValue{}, std::string("x")})));
  EXPECT_FALSE(model->haveActiveSubscriptions());
}

TEST_F(StoreTest, NewestPreferencesAndAccountRowsAndCredentials) {
  auto model = open();
  // The new store wrote default preferences with the current time, which would outrank both rows
  // below, so they are removed first. Of the two, timestamp 200 wins over 100, giving autostart 1.
  rawSql(storeFile(), "DELETE FROM preferences;"
                      "INSERT INTO preferences VALUES (100, 0, 0, 0, '');"
                      "INSERT INTO preferences VALUES (200, 0, 1, 0, '');");
  EXPECT_EQ(model->getPreferences()->integer("autostart"), 1);

  EXPECT_FALSE(model->getUserEmail());
  EXPECT_FALSE(model->getUserPass());
  // Without an account the credentials have no value, but the configuration is still a full row of
  // empty texts. Its fields exist and are not null, so the "?" defaults stay unused.
  const StoreRow none = model->getUserConfig();
  EXPECT_EQ(none.get("email", std::string("?")), StoreValue(std::string()));
  EXPECT_EQ(none.text("company", "?"), "");

  // The thirteen values include zip, the twelfth, before the company only by position in this
  // text; the row with timestamp 90 is the newer one and must supply both the address and the
  // password.
  rawSql(storeFile(), "INSERT INTO user VALUES (50, 'first@example.org', 'first-pw', 'F', '', '', '', '', '', '', '', '', 'C');"
                      "INSERT INTO user VALUES (90, 'second@example.org', 'second-pw', 'S', '', '', '', '', '', '', '', '', 'C');");
  EXPECT_EQ(model->getUserConfig().text("email"), "second@example.org");
  // Requests carry the account the dialog shows: after a change of password or address the
  // service no longer knows the first one.
  EXPECT_EQ(model->getUserEmail(), "second@example.org");
  EXPECT_EQ(model->getUserPass(), "second-pw");
}

TEST_F(StoreTest, RowFieldsFallBackToTheDefault) {
  const StoreRow row({"a", "b", "c"}, {StoreValue{}, 7LL, std::string("12")});
  // A null field counts as missing and gives the default, just as an unknown column does on the
  // next line.
  EXPECT_EQ(row.get("a", std::string("default")), StoreValue(std::string("default")));
  EXPECT_EQ(row.get("missing", 3LL), StoreValue(3LL));
  EXPECT_EQ(row.get("b"), StoreValue(7LL));
  EXPECT_EQ(row[1], StoreValue(7LL));
  // Text that holds a number can be read as one: "12" gives 12.
  EXPECT_EQ(row.integer("c"), 12);
  // Access by name in brackets has no default to fall back on, so an unknown column throws.
  EXPECT_THROW(row["missing"], std::out_of_range);
}

TEST_F(StoreTest, ProgressAndNameUpdates) {
  auto model = open();
  addRow("4C000100", "https://a", 1);
  const long long before = storeNow();
  // The row starts with amount 0, last record -1 and battery "N/A", so the figures checked below
  // can only come from this call.
  EXPECT_TRUE(model->updateSubscription({{}, "4C000100", "https://a", "", 288, 1001, "87"}));
  StoreRow row = model->getSubscriptions().front();
  EXPECT_GE(row.integer("lasttime"), before);
  EXPECT_EQ(row.integer("lastamount"), 288);
  EXPECT_EQ(row.integer("lastrid"), 1001);
  EXPECT_EQ(row.get("battery"), StoreValue(87LL)) << "numeric text is stored as a number";

  EXPECT_EQ(model->saveName({{}, "4C000100", "https://a", "n", 0, 0, ""}), "n");
  EXPECT_EQ(model->getSubscriptions().front().text("lastname"), "") << "same name: nothing changes";
  // A real change moves the former name into lastname, so "n" is expected there and "Renamed" in
  // name.
  EXPECT_EQ(model->saveName({{}, "4C000100", "https://a", "Renamed", 0, 0, ""}), "Renamed");
  row = model->getSubscriptions().front();
  EXPECT_EQ(row.text("name"), "Renamed");
  EXPECT_EQ(row.text("lastname"), "n");
}

TEST_F(StoreTest, FileThatIsNotADatabaseIsRefusedAndLeftAlone) {
  test::writeFile(storeFile(), "these are my notes, not a database\n");
  EXPECT_THROW(open(), StoreError);
  // Comparing the full text shows that the refused opening neither emptied the file nor wrote
  // tables into it.
  EXPECT_EQ(test::readFile(storeFile()), "these are my notes, not a database\n");
  EXPECT_THAT(log(), HasSubstr("::ERROR::SQLite::Exception::file is not a database"));
}

TEST_F(StoreTest, StoreLockedByAnotherProgramIsRefused) {
  // The model is released at once, leaving a complete store that no connection of this program
  // holds.
  open();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(reinterpret_cast<const char*>(storeFile().u8string().c_str()), &other), SQLITE_OK);
  // The transaction stays open on this second connection, and its lock with it, until the ROLLBACK
  // below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_THROW(open(), StoreError);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_THAT(log(), HasSubstr("database is locked"));
}

}  // namespace
}  // namespace lg4c
