/*
 * Opens the SQLite store and carries the model's reads and writes of subscriptions, preferences
 * and accounts. Opening runs in a fixed order: connect, add columns an older store lacks, create
 * absent tables, then write default preferences if there are none. After that the SQL goes through
 * query() and execute(), which lock the store and bind values as parameters. Passwords handed out
 * pass through revealPassword(), which opens them and seals one still kept in clear. Some methods
 * turn an exception into false or nothing through storeFailed(); the others let it reach the
 * caller.
 */
#include "model/model.h"
#include "model/service_messages.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "orvakit/util/log.h"

namespace lg4c {

using orvakit::log0;

namespace {

// How long SQLite waits for another connection's lock before a call fails as busy.
constexpr int kBusyTimeoutMs = 2000;

// Run at every opening, so each statement must leave an existing table alone. For the same reason
// a column added here does not reach older stores by itself; makeTables() has to add it too.
// subscribe() relies on the column order of subscription.
const char* kCreateTables = R"(
CREATE TABLE IF NOT EXISTS subscription (
  enabled INTEGER, deviceid TEXT, name TEXT, lastname TEXT, password TEXT, server TEXT,
  lasttime INTEGER, lastamount INTEGER, lastrid INTEGER, battery INTEGER,
  PRIMARY KEY (deviceid, server));
CREATE TABLE IF NOT EXISTS preferences (
  timestamp INTEGER, userid INTEGER, autostart INTEGER, autodownload INTEGER, savedir TEXT);
CREATE TABLE IF NOT EXISTS user (
  timestamp INTEGER, email TEXT, password TEXT, name TEXT, add1 TEXT, add2 TEXT, city TEXT,
  state TEXT, zip TEXT, country TEXT, phone TEXT, mobile TEXT, company TEXT);
CREATE TABLE IF NOT EXISTS setting (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS health (
  deviceid TEXT, server TEXT, lastattempt INTEGER, lastsuccess INTEGER, lastfailure TEXT, failures INTEGER,
  refused INTEGER, battery INTEGER, newestrecordorva INTEGER, spacing INTEGER, announced TEXT, reason TEXT,
  PRIMARY KEY (deviceid, server));
)";

void bind(SQLite::Statement& statement, const std::vector<StoreValue>& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    // SQLite numbers its parameters from 1, so parameters[0] goes to the first question mark.
    const int index = static_cast<int>(i + 1);
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          // An empty variant is bound as NULL. The cast below picks the 64-bit overload on
          // platforms where int64_t is long and not long long.
          if constexpr (std::is_same_v<T, std::monostate>)
            statement.bind(index);
          else if constexpr (std::is_same_v<T, long long>)
            statement.bind(index, static_cast<int64_t>(value));
          else
            statement.bind(index, value);
        },
        parameters[i]);
  }
}

StoreValue columnValue(const SQLite::Column& column) {
  switch (column.getType()) {
    case SQLITE_INTEGER: return static_cast<long long>(column.getInt64());
    case SQLITE_FLOAT: return column.getDouble();
    case SQLITE_NULL: return std::monostate{};
    // Text, and blobs too, come back as a string.
    default: return column.getString();
  }
}

}  // namespace

// Whole seconds, so two rows written in quick succession can carry the same stamp; queries for the
// newest row therefore also order by rowid.
long long storeNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The vault takes its folder from services_, not from the parameter, which has been moved from by
// then. This needs services_ to stay declared before vault_ in the class.
Model::Model(const std::string& storeFile, Services services)
    : storeFile_(storeFile), services_(std::move(services)), vault_(services_.keyFolder) {
  getDBFile();
  // No preferences row is the mark of a new store, so this test must come before anything writes
  // one.
  if (!getPreferences()) {
    savePreferences();
    // A new store downloads by itself; one made by an earlier version keeps its ways.
    saveSetting("download_every", std::to_string(kNewStoreDownloadEverySeconds));
  }
}

void Model::getDBFile() {
  try {
    db_ = std::make_unique<SQLite::Database>(storeFile_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    // SQLite opens lazily: read the header now, so that a file that is not a database or is
    // locked by another program fails here, before anything is written to it.
    db_->exec("PRAGMA schema_version");
  } catch (const SQLite::Exception& error) {
    // Drops a connection that opened but failed the header read.
    db_.reset();
    log0({"DB Filename", storeFile_});
    log0({"ERROR", "SQLite::Exception", error.what()});
    throw StoreError("The subscription store " + storeFile_ + " cannot be opened: " + error.what());
  }
  log0("Success Connecting to Database");
  log0({"DB Filename", storeFile_});
  makeTables();
}

// Brings a table of an older store up to date. A failure is logged and not thrown, so the opening
// goes on to the table creation.
void Model::addMissingColumn(const std::string& table, const std::string& column, const std::string& type,
                             const std::string& notice) {
  std::vector<std::string> names;
  try {
    if (!db_->tableExists(table)) return;  // a new store: the table is made whole below
    // Preparing the statement is enough to learn the column names; no row is read. It is finalised
    // at the end of this block, before the table is altered.
    SQLite::Statement all(*db_, "SELECT * FROM " + table);
    for (int i = 0; i < all.getColumnCount(); ++i) names.push_back(all.getColumnName(i));
  } catch (const SQLite::Exception& error) {
    log0({"ERROR IN DATABASE", error.what()});
    return;
  }
  if (std::find(names.begin(), names.end(), column) != names.end()) return;
  log0(notice);
  try {
    // SQLite appends the new column at the end, so the positions of the existing ones do not
    // shift.
    db_->exec("ALTER TABLE " + table + " ADD COLUMN " + column + " " + type);
  } catch (const SQLite::Exception& error) {
    log0({"ERROR IN DATABASE", error.what()});
  }
}

// The columns come first because CREATE TABLE IF NOT EXISTS skips a table that exists, whatever
// columns it has.
void Model::makeTables() {
  addMissingColumn("user", "zip", "TEXT", "ADDING ZIP COLUMN TO USER");
  addMissingColumn("subscription", "battery", "INTEGER", "ADDING BATTERY COLUMN TO SUBSCRIPTION");
  db_->exec(kCreateTables);  // a failure here ends the opening
}

// Copies the whole result out under the lock, so no statement stays open once the caller has its
// rows. SQLite errors pass to the caller.
std::vector<StoreRow> Model::query(const std::string& sql, const std::vector<StoreValue>& parameters) {
  std::lock_guard lock(storeMutex_);
  SQLite::Statement statement(*db_, sql);
  bind(statement, parameters);
  std::vector<std::string> names;
  for (int i = 0; i < statement.getColumnCount(); ++i) names.push_back(statement.getColumnName(i));
  std::vector<StoreRow> rows;
  while (statement.executeStep()) {
    std::vector<StoreValue> values;
    for (int i = 0; i < statement.getColumnCount(); ++i) values.push_back(columnValue(statement.getColumn(i)));
    rows.emplace_back(names, std::move(values));
  }
  return rows;
}

void Model::execute(const std::string& sql, const std::vector<StoreValue>& parameters) {
  std::lock_guard lock(storeMutex_);
  SQLite::Statement statement(*db_, sql);
  bind(statement, parameters);
  statement.exec();
}

std::vector<std::string> Model::columnNames(const std::string& table) {
  std::vector<std::string> names;
  for (const StoreRow& info : query("PRAGMA table_info(" + table + ")")) names.push_back(info.text("name"));
  return names;
}

// Passwords leave the store in clear; one that cannot be opened reads as NULL with the reason.
// One that an older version stored in clear is protected in the store on this first use.
StoreRow Model::revealPassword(StoreRow row, const char* table) {
  const StoreValue stored = row.get("password");
  const auto* text = std::get_if<std::string>(&stored);
  // A password that is not text, such as NULL, is returned as it is, with no problem noted.
  if (!text) return row;
  std::string problem;
  // Covers the vault's cached key as well as the store. protectStoredPassword() locks again
  // through execute(), which is why the mutex is recursive.
  std::lock_guard lock(storeMutex_);
  if (auto clear = vault_.reveal(*text, problem)) {
    // An empty password is left as it is and not sealed.
    if (!PasswordVault::isProtected(*text) && !text->empty()) protectStoredPassword(table, *text);
    row.set("password", *clear);
  } else {
    row.set("password", std::monostate{});
    row.setProblem("password", problem);
  }
  return row;
}

void Model::protectStoredPassword(const char* table, const std::string& clear) {
  try {
    // Rows are found by the clear text itself, so one call seals every row of the table with that
    // same password. In subscription, two loggers sharing a password are both done at once.
    execute(std::string("UPDATE ") + table + " SET password = ? WHERE password = ?", {vault_.protect(clear), clear});
    log0({"Protected a password stored in clear", table});
  } catch (const std::exception& error) {
    log0({"ERROR", "protecting a password stored in clear", table, error.what()});  // it stays readable
  }
}

bool Model::savePreferences(const Preferences& preferences) {
  try {
    // Adds a row and leaves the earlier ones; getPreferences() reads the newest.
    execute("INSERT INTO preferences (timestamp, userid, autostart, autodownload, savedir) VALUES (?, ?, ?, ?, ?)",
            {storeNow(), preferences.userid, preferences.autostart, preferences.autodownload, preferences.savedir});
    return true;
  } catch (const std::exception&) {
    storeFailed("savePreferences");
    return false;
  }
}

std::optional<StoreRow> Model::getPreferences() {
  // The rowid settles equal stamps: of two rows saved in the same second with rowids 7 and 8, row
  // 8 is taken.
  auto rows = query("SELECT * FROM preferences ORDER BY timestamp DESC, rowid DESC LIMIT 1");
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// Without a value for enabled, both enabled and disabled subscriptions are returned. Passwords
// come out in clear, or as NULL with a problem noted on the row.
std::vector<StoreRow> Model::getSubscriptions(std::optional<bool> enabled) {
  std::vector<StoreRow> rows = enabled ? query("SELECT * FROM subscription WHERE enabled = ? ORDER BY deviceid ASC",
                                          {static_cast<long long>(*enabled ? 1 : 0)})
                                  : query("SELECT * FROM subscription ORDER BY deviceid ASC");
  for (StoreRow& row : rows) row = revealPassword(std::move(row), "subscription");
  return rows;
}

bool Model::haveActiveSubscriptions() {
  return !query("SELECT 1 FROM subscription WHERE enabled = 1 LIMIT 1").empty();
}

// The row must have the column order of SELECT * on subscription: index 1 is deviceid and index 5
// is server. True means the statement ran, even if it matched no row.
bool Model::subscribe(bool flag, const StoreRow& subscription) {
  try {
    execute("UPDATE subscription SET enabled = ? WHERE deviceid = ? AND server = ?",
            {static_cast<long long>(flag ? 1 : 0), subscription[1], subscription[5]});
    return true;
  } catch (const std::exception&) {
    storeFailed("subscribe");
    return false;
  }
}

// Device id and server together are the key, so the name plays no part.
bool Model::deleteSubscription(const std::string& deviceid, const std::string& /*name*/, const std::string& server) {
  try {
    execute("DELETE FROM subscription WHERE deviceid = ? AND server = ?", {deviceid, server});
    // Otherwise the same logger, subscribed again later, would meet its old health record.
    execute("DELETE FROM health WHERE deviceid = ? AND server = ?", {deviceid, server});
    return true;
  } catch (const std::exception&) {
    storeFailed("deleteSubscription");
    return false;
  }
}

StoreRow Model::getUserConfig() {
  auto rows = query("SELECT * FROM user ORDER BY timestamp DESC, rowid DESC LIMIT 1");
  if (!rows.empty()) return revealPassword(rows.front(), "user");
  // No account yet: every field reads as empty text.
  const auto names = columnNames("user");
  return StoreRow(names, std::vector<StoreValue>(names.size(), std::string()));
}

std::optional<Model::RequestAccount> Model::requestAccount() {
  // The newest registration is the account in use (a changed password, another address); an
  // older one serves only while the newest password cannot be read with the current key.
  const auto rows = query("SELECT email, password FROM user ORDER BY timestamp DESC, rowid DESC");
  if (rows.empty()) return std::nullopt;
  RequestAccount newest{rows.front().text("email"), std::nullopt, ""};
  // Iterates by reference because the address comparisons below tell whether a row is the newest.
  for (const StoreRow& stored : rows) {
    const StoreRow row = revealPassword(stored, "user");
    const auto* password = std::get_if<std::string>(&row["password"]);
    if (password) {
      if (&stored != &rows.front()) log0({"ERROR", "account password", newest.problem, "using an earlier registration"});
      // The e-mail is taken from the same row as the password, so the pair belongs together. The
      // problem is still that of the newest row, and stays empty if the newest row was readable.
      return RequestAccount{row.text("email"), *password, newest.problem};
    }
    if (&stored == &rows.front()) newest.problem = row.problem("password");
  }
  // No password could be read: the caller gets the newest e-mail, no password and the newest row's
  // reason.
  log0({"ERROR", "account password", newest.problem});
  return newest;
}

orvakit::FormFields Model::accountFields() {
  const std::optional<RequestAccount> account = requestAccount();
  if (!account) throw NoAccount(registerAccountFirst(services_.surface));
  if (!account->password)
    throw UnreadableAccountPassword("The account password stored for " + account->email + " cannot be read (" +
                                    account->problem +
                                    "). Register the account again with the same e-mail address and password.");
  return {{"email", account->email}, {"userpass", *account->password}};
}

// Nothing means either no account or a failed read; only the failed read sets lastStoreFailure().
std::optional<std::string> Model::getUserEmail() {
  try {
    const auto account = requestAccount();
    return account ? std::optional(account->email) : std::nullopt;
  } catch (const std::exception&) {
    storeFailed("getUserEmail");
    return std::nullopt;
  }
}

std::optional<std::string> Model::getUserPass() {
  try {
    const auto account = requestAccount();
    // Also absent when there is an account but none of its stored passwords can be read.
    return account ? account->password : std::nullopt;
  } catch (const std::exception&) {
    storeFailed("getUserPass");
    return std::nullopt;
  }
}

// Answers true or throws; it does not go through storeFailed().
bool Model::updateSubscription(const ProgressRecord& progress) {
  // The battery is bound as text, but the column's INTEGER affinity stores "87" as the number 87.
  execute("UPDATE subscription SET lasttime = ?, lastamount = ?, lastrid = ?, battery = ? WHERE deviceid = ? AND server = ?",
          {storeNow(), progress.scans, progress.lastrid, progress.battery, progress.deviceid, progress.server});
  return true;
}

std::string Model::saveName(const ProgressRecord& progress) {
  auto rows = query("SELECT name FROM subscription WHERE deviceid = ? AND server = ?", {progress.deviceid, progress.server});
  const std::string current = rows.empty() ? "" : rows.front().text("name");
  // On a change the old name moves to lastname: "Tank A" renamed to "Tank B" leaves name "Tank B"
  // and lastname "Tank A". An unchanged name writes nothing, so lastname is kept.
  if (progress.name != current) {
    execute("UPDATE subscription SET name = ?, lastname = ? WHERE deviceid = ? AND server = ?",
            {progress.name, current, progress.deviceid, progress.server});
  }
  return progress.name;
}

namespace {
// One per thread, so a failure in the download cycle does not replace the one the window is about
// to show. Success does not clear it; read it only after an operation has reported failure.
thread_local std::string lastFailure;
}  // namespace

// Call it only from inside a catch block, as it describes the exception being handled.
void Model::storeFailed(std::string_view operation) {
  lastFailure = orvakit::describeCurrentException().second;
  log0({"ERROR", std::string(operation), lastFailure});
}

std::string Model::lastStoreFailure() { return lastFailure; }

void Model::displayMessage(const std::string& message, const std::string& caption, int style) const {
  // Without a callback the message is dropped.
  if (services_.displayMessage) services_.displayMessage(message, caption, style);
}

}  // namespace lg4c
