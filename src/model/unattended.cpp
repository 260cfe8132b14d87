// The store's part of unattended work: the settings beside the preferences, and what each
// subscription's downloads tell of its logger's health.
#include <SQLiteCpp/Transaction.h>

#include <charconv>

#include "model/model.h"
#include "orvakit/util/log.h"

namespace lg4c {

using orvakit::log0;

namespace {

constexpr const char* kDownloadEvery = "download_every";
constexpr const char* kNotify = "notify";
constexpr const char* kKeepInTray = "keep_in_tray";

// The limits as settings: name, and the field as a whole number or a number of hours.
struct LimitSetting {
  const char* name;
  // Exactly one of the two member pointers is set in each row of the table. Readers test whole
  // first and otherwise use hours, so a row with neither would go through a null member pointer.
  int orvakit::HealthLimits::*whole = nullptr;
  double orvakit::HealthLimits::*hours = nullptr;
};
const LimitSetting kLimitSettings[] = {
    {"battery_warning", &orvakit::HealthLimits::batteryWarningPercent},
    {"battery_critical", &orvakit::HealthLimits::batteryCriticalPercent},
    {"silent_spacings", &orvakit::HealthLimits::silentSpacings},
    {"silent_warning_hours", nullptr, &orvakit::HealthLimits::silentWarningHours},
    {"silent_critical_hours", nullptr, &orvakit::HealthLimits::silentCriticalHours},
    {"failed_cycles_warning", &orvakit::HealthLimits::failedCyclesWarning},
    {"failed_cycles_critical", &orvakit::HealthLimits::failedCyclesCritical},
};

// Accepts a text only when all of it is a number: "24" and "1.5" read, while "24h", " 24" and an
// empty text give nothing. Callers thus treat an unreadable setting like a missing one.
std::optional<double> numberOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::string limitText(const orvakit::HealthLimits& limits, const LimitSetting& setting) {
  if (setting.whole) return std::to_string(limits.*setting.whole);
  std::string text(32, ' ');
  // Without a precision, to_chars writes the shortest text that reads back to the same double,
  // such as 1.5 or 24, and 32 characters are enough for it.
  auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), limits.*setting.hours);
  text.resize(static_cast<size_t>(end - text.data()));
  return text;
}

// Reverses healthStateName by trying three states. A text that matches none of them counts as
// never announced, so changing those names would make stored states look new.
std::optional<Health> announcedOf(const StoreRow& row) {
  const std::string state = row.text("announced");
  for (HealthState candidate : {HealthState::OK, HealthState::Warning, HealthState::Critical})
    if (state == healthStateName(candidate)) return Health{candidate, row.text("reason")};
  return std::nullopt;
}

LoggerFacts factsOf(const StoreRow& row) {
  LoggerFacts facts;
  // Only positive times are copied. A subscription without a health row has NULL here, which reads
  // as 0 and leaves the fact at its initial value.
  if (row.integer("lastsuccess", 0) > 0) facts.lastSuccessUnix = row.integer("lastsuccess");
  if (row.integer("lastattempt", 0) > 0) facts.lastAttemptUnix = row.integer("lastattempt");
  facts.lastFailure = row.text("lastfailure");
  facts.failedInARow = static_cast<int>(row.integer("failures", 0));
  facts.passwordRefused = row.integer("refused", 0) != 0;
  facts.batteryPercent = batteryPercentOf(row.text("battery"));
  if (row.integer("newestrecordorva", 0) > 0) facts.newestRecord = row.integer("newestrecordorva");
  facts.spacingSeconds = row.integer("spacing", 0);
  return facts;
}

}  // namespace

std::optional<std::string> Model::setting(const std::string& name) {
  const auto rows = query("SELECT value FROM setting WHERE name = ?", {name});
  if (rows.empty()) return std::nullopt;
  return rows.front().text("value");
}

void Model::saveSetting(const std::string& name, const std::string& value) {
  execute("INSERT OR REPLACE INTO setting (name, value) VALUES (?, ?)", {name, value});
}

// Starts from the configuration's limits and lays the stored ones over them, so a partly filled
// table is enough. Missing or unreadable values give downloadEverySeconds 0, notify on and
// keepInTray off.
UnattendedSettings Model::unattendedSettings() {
  UnattendedSettings settings;
  settings.limits = config().health;
  settings.downloadEverySeconds = static_cast<long long>(numberOf(setting(kDownloadEvery)).value_or(0));
  settings.notify = numberOf(setting(kNotify)).value_or(1) != 0;
  settings.keepInTray = numberOf(setting(kKeepInTray)).value_or(0) != 0;
  for (const LimitSetting& limit : kLimitSettings) {
    const auto value = numberOf(setting(limit.name));
    if (!value) continue;
    if (limit.whole)
      settings.limits.*limit.whole = static_cast<int>(*value);
    else
      settings.limits.*limit.hours = *value;
  }
  return settings;
}

bool Model::saveUnattendedSettings(const UnattendedSettings& settings) {
  try {
    std::lock_guard lock(storeMutex_);
    // The settings change together: an exception before the commit destroys the transaction, which
    // rolls back the writes already made. The lock is released too before the handler calls
    // storeFailed.
    SQLite::Transaction transaction(*db_);
    saveSetting(kDownloadEvery, std::to_string(settings.downloadEverySeconds));
    saveSetting(kNotify, settings.notify ? "1" : "0");
    saveSetting(kKeepInTray, settings.keepInTray ? "1" : "0");
    // A limit equal to the configuration's is not stored, so the configuration still governs it.
    for (const LimitSetting& limit : kLimitSettings) {
      // Comparing texts lets one loop handle whole numbers and hours. With a configured limit of
      // 20, saving 20 deletes the row and saving 25 stores "25"; if the configuration later moves
      // to 30, only the deleted one follows it.
      if (limitText(settings.limits, limit) == limitText(config().health, limit))
        execute("DELETE FROM setting WHERE name = ?", {std::string(limit.name)});
      else
        saveSetting(limit.name, limitText(settings.limits, limit));
    }
    transaction.commit();
    return true;
  } catch (const std::exception&) {
    storeFailed("saveUnattendedSettings");
    return false;
  }
}

// Counts failed cycles, not failed attempts: with failures at 2, a failed cycle makes 3, its
// failed retry leaves 3 and a success returns to 0. A failure leaves lastsuccess alone.
void Model::recordAttempt(const SubscriptionOutcome& outcome, bool retry) {
  const long long now = storeNow();
  std::lock_guard lock(storeMutex_);
  // The updates below change nothing without a row, so one is made first; an existing row keeps
  // its counters.
  execute("INSERT OR IGNORE INTO health (deviceid, server, failures, refused) VALUES (?, ?, 0, 0)",
          {outcome.deviceid, outcome.server});
  // Done before the outcome is judged, so a battery reading from a failed attempt is kept as well.
  if (!outcome.battery.empty())
    execute("UPDATE health SET battery = ? WHERE deviceid = ? AND server = ?",
            {outcome.battery, outcome.deviceid, outcome.server});
  if (outcome.failure.empty()) {
    execute("UPDATE health SET lastattempt = ?, lastsuccess = ?, lastfailure = '', failures = 0, refused = 0 "
            "WHERE deviceid = ? AND server = ?",
            {now, now, outcome.deviceid, outcome.server});
    // A success that brought no record time or spacing keeps the earlier values instead of
    // overwriting them with 0.
    if (outcome.newestRecord > 0)
      execute("UPDATE health SET newestrecordorva = ? WHERE deviceid = ? AND server = ?",
              {static_cast<long long>(outcome.newestRecord), outcome.deviceid, outcome.server});
    if (outcome.spacingSeconds > 0)
      execute("UPDATE health SET spacing = ? WHERE deviceid = ? AND server = ?",
              {outcome.spacingSeconds, outcome.deviceid, outcome.server});
    return;
  }
  // A retry soon after a failed cycle is part of that cycle's failure, not another one.
  execute("UPDATE health SET lastattempt = ?, lastfailure = ?, failures = failures + ?, refused = ? "
          "WHERE deviceid = ? AND server = ?",
          {now, outcome.failure, static_cast<long long>(retry ? 0 : 1), static_cast<long long>(outcome.refused ? 1 : 0),
           outcome.deviceid, outcome.server});
}

// Assesses the stored facts afresh and writes nothing. The left join keeps subscriptions that have
// no health row yet, with NULL in the health columns. Disabled ones are included with their flag.
std::vector<SubscriptionHealth> Model::subscriptionHealth(orvakit::OrvaSeconds now) {
  const orvakit::HealthLimits limits = unattendedSettings().limits;
  // The subscription's own battery column stands in until this version has seen an answer.
  const auto rows = query(
      "SELECT s.deviceid, s.server, s.name, s.enabled, COALESCE(h.battery, s.battery) AS battery, h.lastattempt, h.lastsuccess, "
      "h.lastfailure, h.failures, h.refused, h.newestrecordorva, h.spacing, h.announced, h.reason "
      "FROM subscription s LEFT JOIN health h ON h.deviceid = s.deviceid AND h.server = s.server "
      "ORDER BY s.deviceid ASC");
  std::vector<SubscriptionHealth> all;
  for (const StoreRow& row : rows) {
    const LoggerFacts facts = factsOf(row);
    SubscriptionHealth entry{row.text("deviceid"), row.text("server"), row.text("name"), row.integer("enabled") != 0, facts,
                             assessHealth(facts, limits, now), announcedOf(row)};
    all.push_back(std::move(entry));
  }
  return all;
}

// Returns the subscriptions whose state differs from the one last announced and records the new
// state, so a change is reported once. A first OK is recorded silently, while Critical to OK is
// returned. A new reason within the same state is neither stored nor returned.
std::vector<SubscriptionHealth> Model::takeHealthChanges(orvakit::OrvaSeconds now) {
  std::lock_guard lock(storeMutex_);
  std::vector<SubscriptionHealth> changes;
  for (SubscriptionHealth& entry : subscriptionHealth(now)) {
    const bool firstAndWell = !entry.announced && entry.health.state == HealthState::OK;
    if (entry.announced && entry.announced->state == entry.health.state) continue;
    try {
      execute("INSERT OR IGNORE INTO health (deviceid, server, failures, refused) VALUES (?, ?, 0, 0)",
              {entry.deviceid, entry.server});
      execute("UPDATE health SET announced = ?, reason = ? WHERE deviceid = ? AND server = ?",
              {std::string(healthStateName(entry.health.state)), entry.health.reason, entry.deviceid, entry.server});
    } catch (const std::exception&) {
      storeFailed("takeHealthChanges");
      continue;  // not recorded as announced: it is announced next time
    }
    if (!firstAndWell) changes.push_back(std::move(entry));
  }
  return changes;
}

}  // namespace lg4c
