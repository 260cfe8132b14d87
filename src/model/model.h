#pragma once
// The subscription model: the store of subscriptions, preferences and account records (one
// SQLite file), the enrollment of subscriptions and the registration of the account, and the
// download cycle.
#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "model/errors.h"
#include "model/health.h"
#include "model/password_vault.h"
#include "model/store_row.h"
#include "orvakit/net/service_client.h"
#include "orvakit/util/config.h"
#include "orvakit/util/log.h"

namespace lg4c {

struct Preferences {
  long long userid = 0;
  long long autostart = 1;
  long long autodownload = 1;
  std::string savedir;
};
inline const Preferences defaultPrefs{};

// What a download brought for one subscription, handed to the store: the download form and
// what the answer said.
struct ProgressRecord {
  orvakit::FormFields form;
  std::string deviceid;
  std::string server;
  std::string name;
  long long scans = 0;
  long long lastrid = -1;
  std::string battery;
  // The newest record the answer brought (the logger's clock) and the spacing of its records;
  // 0 when the answer brought fewer records than tell them.
  orvakit::OrvaSeconds newestRecord = 0;
  long long spacingSeconds = 0;
};

// The outcome of an enrollment test or an account registration, as published on the bus:
// the service result triple of the deciding request and the success flag.
struct ServiceVerdict {
  std::string body;
  int status = 500;
  orvakit::net::Headers headers;
  bool success = false;
  orvakit::net::Failure failure{};  // why no answer came (status 500), or why it broke off
};

using RequestMap = std::map<std::string, std::string>;

// The answer of one subscription's request: the document (absent when the request failed or
// the answer was unusable, empty when there was nothing to save) and the progress it reports,
// with the service's status and, when no answer came, why.
struct DownloadAnswer {
  std::optional<std::string> body;
  ProgressRecord progress;
  int status = 0;
  orvakit::net::Failure failure{};
};

// What a cycle did for one subscription, for whoever reports the cycle.
struct SubscriptionOutcome {
  std::string deviceid;
  std::string server;
  long long scans = 0;
  std::string document{};  // saved file name in the Auto Import folder
  std::string workbook{};  // workbook file name beside it
  std::string failure{};   // why nothing was saved; empty on success
  // How the failure came: a passing one (no answer, 500, 503, an answer cut off) is worth
  // another try soon; a refusal is the service rejecting the logger's or the account's password.
  bool passing = false;
  bool refused = false;
  std::string battery{};  // the logger's status in the answer, when one came
  orvakit::OrvaSeconds newestRecord = 0;
  long long spacingSeconds = 0;
};

// The settings of unattended work, kept in the store beside the preferences.
struct UnattendedSettings {
  long long downloadEverySeconds = 0;  // 0: no scheduled downloads
  bool notify = true;                  // desktop notifications when a logger's health changes
  bool keepInTray = false;             // closing the window hides it in the tray
  orvakit::HealthLimits limits;
  bool operator==(const UnattendedSettings&) const = default;
};
// "Download every" for a store made by this version.
inline constexpr long long kNewStoreDownloadEverySeconds = 3600;

// One subscription's health now, and the facts it was judged on.
struct SubscriptionHealth {
  std::string deviceid;
  std::string server;
  std::string name;
  bool enabled = true;
  LoggerFacts facts;
  Health health;
  std::optional<Health> announced;  // the state last announced to the user
};

// How a download cycle goes, told to its owner in order, on the cycle's own thread (a window
// hands the calls over to its thread; the model knows no window).
class CycleObserver {
 public:
  virtual ~CycleObserver() = default;
  // The enabled subscriptions the cycle goes through, in that order, before the first request.
  virtual void cycleStarted(const std::vector<StoreRow>& /*subscriptions*/) {}
  // Subscription `index` of that list is being downloaded now.
  virtual void subscriptionStarted(size_t /*index*/) {}
  virtual void subscriptionDone(const SubscriptionOutcome& /*outcome*/) {}
  // A warning for the user (an endpoint down, an unreadable account password). With an
  // observer the cycle's warnings come here instead of the model's displayMessage.
  virtual void cycleMessage(const std::string& /*message*/, const std::string& /*caption*/, int /*style*/) {}
};
// Where a message is read: remedies name commands on the command line, menu items in the window.
enum class MessageSurface { CommandLine, Window };

// Style of a message: a warning with one OK button, centred on the window.
inline constexpr int kWarningStyle = 1;

inline constexpr const char* kDataScript = "/bin/lgx.cgi";
inline constexpr const char* kAccountScript = "/bin/userid.cgi";

class Model {
 public:
  // What the model needs from its owner.
  struct Services {
    orvakit::Config config;
    // Shows a message to the user (modal in the window, printed when headless).
    using DisplayMessage = std::function<void(const std::string& message, const std::string& caption, int style)>;
    DisplayMessage displayMessage;
    std::filesystem::path keyFolder;  // where the password key file lives
    // Told what the cycle did for each subscription (the headless runner prints it).
    std::function<void(const SubscriptionOutcome&)> onOutcome{};
    MessageSurface surface = MessageSurface::Window;  // how messages name their remedies
  };

  // Opens (or creates) the store and writes the default preferences into a new one.
  Model(const std::string& storeFile, Services services);

  // The store's operations may be called from two threads (a window's and its cycle's).
  // The writes that answer false log why; lastStoreFailure() gives it to the caller.
  bool savePreferences(const Preferences& preferences = defaultPrefs);
  std::optional<StoreRow> getPreferences();
  std::vector<StoreRow> getSubscriptions(std::optional<bool> enabled = std::nullopt);
  bool haveActiveSubscriptions();
  bool subscribe(bool flag, const StoreRow& subscription);
  bool deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server);
  StoreRow getUserConfig();
  // The account that requests carry: the newest row whose password can be read, the account
  // the account dialog shows. Absent without an account row.
  std::optional<std::string> getUserEmail();
  std::optional<std::string> getUserPass();
  // Why the last store operation of this thread that answered false or nothing failed.
  static std::string lastStoreFailure();
  bool updateSubscription(const ProgressRecord& progress);

  // Unattended work: the settings (the configuration's health limits unless the store has its
  // own), and each subscription's health judged at `now` (the local wall clock).
  UnattendedSettings unattendedSettings();
  bool saveUnattendedSettings(const UnattendedSettings& settings);
  std::vector<SubscriptionHealth> subscriptionHealth(orvakit::OrvaSeconds now);
  // The subscriptions whose health differs from the state last announced; that state is now
  // stored as announced. A first judgement that finds all well is no change.
  std::vector<SubscriptionHealth> takeHealthChanges(orvakit::OrvaSeconds now);
  std::string saveName(const ProgressRecord& progress);

  // Tests the device against the service and stores it; publishes "AddLG4CSubscriptionResult".
  // Fails with DuplicateSubscription when the device id and endpoint are already subscribed.
  bool addSubscription(const RequestMap& request);
  // Registers the account with the service and stores it; publishes "SaveUserConfigResult".
  bool saveUserConfig(const RequestMap& account);
  // Checks a logger's new password with the service (as an enrollment test does) and stores it
  // when the service accepts it. Fails with NoSuchSubscription or NoAccount.
  ServiceVerdict changeDevicePassword(const std::string& deviceid, const std::string& server, const std::string& password);

  // One download cycle over the enabled subscriptions: (flag of the last attempt, new scans).
  // A stop request ends it before the next subscription (or the next request); the document and
  // progress of the one in progress are always finished first.
  std::pair<bool, long long> downloadSubscriptions(CycleObserver* observer = nullptr, std::stop_token stop = {});
  // The same cycle over these subscriptions alone (one logger downloaded now).
  // `retry`: a retry soon after a failed cycle, whose failures do not count as another cycle's.
  std::pair<bool, long long> downloadSubscriptions(const std::vector<StoreRow>& subscriptions, CycleObserver* observer,
                                                   std::stop_token stop = {}, bool retry = false);
  DownloadAnswer downloadSubscription(const StoreRow& subscription);
  // Turns a saved document that brought scans into a workbook beside it; returns its name.
  std::string processNewScans(const std::string& fileName);
  // The one road of processing for a download's document and a document the user opened: the
  // workbook beside it, and its path. Failures pass to the caller. Callable from any thread.
  std::filesystem::path processSavedDocument(const std::filesystem::path& document);

  const std::string& storeFile() const { return storeFile_; }
  const orvakit::Config& config() const { return services_.config; }
  void displayMessage(const std::string& message, const std::string& caption, int style) const;

  // The status of the last failed request of a cycle (500 or 503, else 0). A public field
  // because the cycle's callers and the window read it by this name after each request.
  int HTTPCode = 0;

 private:
  void getDBFile();
  void makeTables();
  std::optional<std::string> setting(const std::string& name);
  void saveSetting(const std::string& name, const std::string& value);
  void recordAttempt(const SubscriptionOutcome& outcome, bool retry);
  void addMissingColumn(const std::string& table, const std::string& column, const std::string& type,
                        const std::string& notice);
  std::vector<StoreRow> query(const std::string& sql, const std::vector<StoreValue>& parameters = {});
  void execute(const std::string& sql, const std::vector<StoreValue>& parameters = {});
  std::vector<std::string> columnNames(const std::string& table);
  // `table`: the row's table, where a password stored in clear is protected.
  StoreRow revealPassword(StoreRow row, const char* table);
  void protectStoredPassword(const char* table, const std::string& clear);
  struct RequestAccount {
    std::string email;
    std::optional<std::string> password;  // absent when no row's password can be read
    std::string problem;                  // why the newest row's password cannot be read
  };
  std::optional<RequestAccount> requestAccount();
  // "email" and "userpass" of the account requests carry. Fails with NoAccount without an
  // account, and with UnreadableAccountPassword when no stored account password can be read.
  orvakit::FormFields accountFields();
  // Asks the service whether the device id and password pair is valid ("report" 0).
  orvakit::ServiceResult enrollmentTest(const std::string& deviceid, const std::string& password, const std::string& server);
  bool addSubscriptionChecked(const RequestMap& request);
  bool saveUserConfigChecked(const RequestMap& account);
  bool insertUser(const RequestMap& account);
  // Reads name, battery, next record id and scans from a document; false when it is unusable.
  static bool readAnswer(const std::string& body, const StoreRow& subscription, ProgressRecord& progress);
  // Logs a failed store operation and keeps its reason for lastStoreFailure().
  void storeFailed(std::string_view operation);
  struct Cycle {
    std::vector<std::string> failedEndpoints;
    bool flag = true;
    long long amount = 0;
    CycleObserver* observer = nullptr;
    std::stop_token stop;
    bool retry = false;
  };
  void reportFailedEndpoint(const std::string& endpoint, const DownloadAnswer& answer, const Cycle& cycle);
  void cycleMessage(const Cycle& cycle, const std::string& message);
  void downloadOne(const StoreRow& subscription, Cycle& cycle);
  void downloadAndSave(const StoreRow& subscription, Cycle& cycle, SubscriptionOutcome& outcome);
  void report(const SubscriptionOutcome& outcome, const Cycle& cycle);
  // "default" or "test": the endpoint as the command line's --server names it.
  std::string serverChoiceOf(const std::string& server) const;

  std::string storeFile_;
  Services services_;
  PasswordVault vault_;
  std::unique_ptr<SQLite::Database> db_;
  // One thread at a time in the store and the vault's key.
  mutable std::recursive_mutex storeMutex_;
};

// Seconds since 1970-01-01 UTC now: the store's own time stamps.
long long storeNow();

}  // namespace lg4c
