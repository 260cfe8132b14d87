// Enrollment of subscriptions and registration of the account with the data service.
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "model/model.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/log.h"

namespace lg4c {

using orvakit::log0;

namespace {

// Start of the first download for the dialog's "Retrieve" choice.
long long retrievalStart(const std::string& retrieve, long long now) {
  // Times are in seconds: "Last Week" at 1000000 starts at 395200. The texts must match exactly;
  // an unknown choice starts at `now`, so older records are not asked for.
  if (retrieve == "Last Day") return now - 86400;
  if (retrieve == "Last Week") return now - 604800;
  if (retrieve == "All Data Points") return 0;
  return now;
}

ServiceVerdict verdictOf(const orvakit::ServiceResult& result, bool success) {
  return ServiceVerdict{result.body, result.status, result.headers, success, result.failure};
}

void publishVerdict(const std::string& topic, const orvakit::ServiceResult& result, bool success) {
  orvakit::bus().publish(topic, verdictOf(result, success));
}

// Each of these keys must be present before an account is stored, though its value may be empty.
const std::vector<std::string> kAccountKeys = {"email", "password", "name",    "add1",  "add2",   "city",
                                               "state", "zip",      "country", "phone", "mobile", "company"};
// Account record key -> account form field, for the fields sent only when not empty.
const std::vector<std::pair<std::string, std::string>> kOptionalAccountFields = {
    {"name", "name"},   {"add1", "street1"},     {"add2", "street2"}, {"city", "city"},
    {"state", "state"}, {"zip", "zip"},          {"country", "country"},
    {"phone", "phone"}, {"mobile", "mobile"},    {"company", "company"}};

// Accepts letters, digits and underscores with no leading digit. The casts to unsigned char are
// needed because the character functions are undefined for negative values.
bool isPlainIdentifier(const std::string& name) {
  return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// A missing key and an empty value look the same to the caller; where the difference matters, the
// code counts the key instead.
std::string valueOf(const RequestMap& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? "" : found->second;
}

}  // namespace

bool Model::addSubscription(const RequestMap& request) {
  return orvakit::gLog("addSubscription", [&] { return addSubscriptionChecked(request); });
}

// Sends the device's credentials to the script that downloads use, but with report "0" and with
// neither a time nor a record position.
orvakit::ServiceResult Model::enrollmentTest(const std::string& deviceid, const std::string& password,
                                             const std::string& server) {
  orvakit::FormFields form = accountFields();
  form.insert({{"deviceid", deviceid}, {"devicepass", password}, {"report", "0"}});
  return orvakit::callScriptSSL(server, kDataScript, form, {.debug = true, .timeout = config().requestTimeoutSeconds});
}

bool Model::addSubscriptionChecked(const RequestMap& request) {
  const orvakit::ServiceResult result =
      enrollmentTest(valueOf(request, "deviceid"), valueOf(request, "password"), valueOf(request, "server"));

  // Stays empty for status 204, which is accepted without a name. Status 200 must bring the name
  // header, and any other status ends the enrollment.
  std::string name;
  if (result.status == 200) {
    auto header = result.headers.find("name");
    if (header == result.headers.end())
      throw ModelError("the service accepted the device but sent no \"name\" header");
    name = header->second;
  } else if (result.status != 204) {
    publishVerdict("AddLG4CSubscriptionResult", result, false);
    return false;
  }
  // Only presence is checked, so the at() calls below cannot throw. "name" is required as well,
  // although the name stored is the one the service sent.
  for (const char* key : {"deviceid", "name", "password", "server", "retrieve"}) {
    if (!request.count(key)) {
      publishVerdict("AddLG4CSubscriptionResult", result, false);
      return false;
    }
  }
  try {
    std::lock_guard lock(storeMutex_);  // the vault's key too
    // The lastrid of -1 makes the first download ask by time, starting at the lasttime worked out
    // from the "retrieve" choice. Later downloads continue by record position.
    execute("INSERT INTO subscription (enabled, deviceid, name, lastname, password, server, lasttime, lastamount, "
            "lastrid, battery) VALUES (1, ?, ?, '', ?, ?, ?, 0, -1, 'N/A')",
            {request.at("deviceid"), name, vault_.protect(request.at("password")), request.at("server"),
             retrievalStart(request.at("retrieve"), storeNow())});
  } catch (const SQLite::Exception& error) {
    // Only a key that already exists becomes the refusal shown to the user; other database errors
    // pass on unchanged. In both cases no verdict is published.
    if (error.getExtendedErrorCode() == SQLITE_CONSTRAINT_PRIMARYKEY || error.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE)
      throw DuplicateSubscription("Device ID already exists in subscription listing.");
    throw;
  }
  publishVerdict("AddLG4CSubscriptionResult", result, true);
  return true;
}

ServiceVerdict Model::changeDevicePassword(const std::string& deviceid, const std::string& server,
                                           const std::string& password) {
  return orvakit::gLog("changeDevicePassword", [&] {
    // Checked before the service is asked, so an unknown subscription costs no request.
    if (query("SELECT 1 FROM subscription WHERE deviceid = ? AND server = ?", {deviceid, server}).empty())
      throw NoSuchSubscription("No subscription " + deviceid + " on " + orvakit::endpointHost(server) + ".");
    const orvakit::ServiceResult result = enrollmentTest(deviceid, password, server);
    // The stored password changes only once the service has accepted the new one; otherwise the
    // old one stays and the verdict carries the answer.
    const bool accepted = result.status == 200 || result.status == 204;
    if (accepted)
      execute("UPDATE subscription SET password = ? WHERE deviceid = ? AND server = ?",
              {vault_.protect(password), deviceid, server});
    return verdictOf(result, accepted);
  });
}

bool Model::saveUserConfig(const RequestMap& account) {
  return orvakit::gLog("saveUserConfig", [&] { return saveUserConfigChecked(account); });
}

// Registers the account at both endpoints with the same form, but only the default endpoint's
// answer decides whether it is stored. The result is true only when the service accepted it and
// the row was inserted.
bool Model::saveUserConfigChecked(const RequestMap& account) {
  orvakit::FormFields form = {{"email", valueOf(account, "email")}, {"userpass", valueOf(account, "password")}};
  // Empty optional fields are left out of the form, while the e-mail address and the password are
  // sent even when empty.
  for (const auto& [key, field] : kOptionalAccountFields)
    if (!valueOf(account, key).empty()) form[field] = valueOf(account, key);

  const orvakit::ScriptOptions options{.timeout = config().requestTimeoutSeconds};
  orvakit::callScriptSSL(config().testEndpoint.url, kAccountScript, form, options);  // its answer is not used
  const orvakit::ServiceResult result = orvakit::callScriptSSL(config().defaultEndpoint.url, kAccountScript, form, options);
  bool saved = false;
  if (result.status == 201 || result.status == 202) {
    // An incomplete account is not stored even though the service accepted it; the verdict then
    // carries the service's answer with success false.
    const bool complete =
        std::all_of(kAccountKeys.begin(), kAccountKeys.end(), [&](const auto& key) { return account.count(key) > 0; });
    saved = complete && insertUser(account);
  }
  publishVerdict("SaveUserConfigResult", result, saved);
  return saved;
}

// Inserts by the table's actual column order: a store upgraded late has `zip` last.
bool Model::insertUser(const RequestMap& account) {
  try {
    const auto columns = columnNames("user");
    std::string names, marks;
    std::vector<StoreValue> values;
    std::lock_guard lock(storeMutex_);  // the vault's key too
    for (const auto& column : columns) {
      if (!isPlainIdentifier(column)) continue;  // a name we did not make never reaches SQL text
      // Names, marks and values grow together, so the nth mark binds the nth column: email and zip
      // give "email", "zip" and ?, ?. A skipped column adds to none of them.
      names += (names.empty() ? "\"" : ", \"") + column + "\"";
      marks += marks.empty() ? "?" : ", ?";
      // The time comes from the store's clock and the password is protected first. A column the
      // account has no key for gets empty text.
      if (column == "timestamp")
        values.emplace_back(storeNow());
      else if (column == "password")
        values.emplace_back(vault_.protect(valueOf(account, column)));
      else
        values.emplace_back(valueOf(account, column));
    }
    execute("INSERT INTO user (" + names + ") VALUES (" + marks + ")", values);
    return true;
  } catch (const std::exception& error) {
    // Any failure here becomes false, so the caller still publishes a verdict.
    log0({"DATABASE ERROR", error.what()});
    return false;
  }
}

}  // namespace lg4c
