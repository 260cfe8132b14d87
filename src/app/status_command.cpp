/*
 * Reports the health of the subscriptions as text or JSON, with an exit code that a monitoring job
 * can act on. runStatus first makes sure that a store and an account exist, then takes one health
 * list from the model, reduces it to the worst enabled state and prints it through printLine or
 * printJson. Where no state can be told, unknown() prints the reason and supplies the exit code.
 * Warnings and usage errors go to `err`, so that the JSON on `out` stays parseable.
 */
#include "app/status_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/startup.h"
#include "app/store_commands.h"
#include "model/model.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/orvasec.h"

namespace lg4c {

namespace {

int exitCodeOf(HealthState state) {
  switch (state) {
    case HealthState::Warning: return kStatusWarning;
    case HealthState::Critical: return kStatusCritical;
    default: return kStatusOK;
  }
}

std::string upper(std::string text) {
  // The cast to unsigned char is required: std::toupper is undefined for negative values other
  // than EOF, and bytes of UTF-8 text can be negative as plain char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Returns the text with its surrounding quotes, so callers must not add their own.
std::string jsonText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

// A store time as UTC ("2026-12-15T11:55:00Z"); a logger's time as its own clock shows it.
std::string isoUtc(long long unixSeconds) {
  // Adding DeltaEpoch moves Unix seconds to the epoch orvaFormat counts from.
  return orvakit::orvaFormat(static_cast<orvakit::OrvaSeconds>(unixSeconds + orvakit::DeltaEpoch), "%Y-%m-%dT%H:%M:%SZ");
}

std::string newestRecordText(const LoggerFacts& facts) {
  return facts.newestRecord ? orvakit::orvaFormat(*facts.newestRecord, "%d %b %Y %H:%M") : "none";
}

// A disabled subscription shows DISABLED in place of its state, in line with runStatus leaving it
// out of the overall state.
void printLine(const Model& model, const SubscriptionHealth& entry, std::ostream& out) {
  out << (entry.enabled ? upper(healthStateName(entry.health.state)) : "DISABLED") << "  " << entry.deviceid << "  "
      << (entry.name.empty() ? "(no name yet)" : entry.name) << "  " << endpointLabel(model, entry.server);
  if (!entry.health.reason.empty()) out << ": " << entry.health.reason;
  out << " | last download: " << localTimeText(entry.facts.lastSuccessUnix.value_or(0))
      << ", newest record: " << newestRecordText(entry.facts) << ", battery: "
      << (entry.facts.batteryPercent ? std::to_string(*entry.facts.batteryPercent) + " %" : "unknown");
  if (!entry.facts.lastFailure.empty()) out << ", last failure: " << entry.facts.lastFailure;
  out << "\n";
}

// Absent times and battery values are written as null, while an empty name, reason or last failure
// stays an empty string. The newest record has no Z because it is the logger's own clock, not UTC.
void printJson(const Model& model, const std::vector<SubscriptionHealth>& all, HealthState overall, std::ostream& out) {
  out << "{\"state\": " << jsonText(healthStateName(overall)) << ", \"subscriptions\": [";
  for (size_t i = 0; i < all.size(); ++i) {
    const SubscriptionHealth& entry = all[i];
    const LoggerFacts& facts = entry.facts;
    out << (i ? ", " : "") << "{\"deviceid\": " << jsonText(entry.deviceid) << ", \"name\": " << jsonText(entry.name)
        << ", \"endpoint\": " << jsonText(endpointLabel(model, entry.server))
        << ", \"enabled\": " << (entry.enabled ? "true" : "false")
        << ", \"state\": " << jsonText(healthStateName(entry.health.state))
        << ", \"reason\": " << jsonText(entry.health.reason)
        << ", \"last_download\": " << (facts.lastSuccessUnix ? jsonText(isoUtc(*facts.lastSuccessUnix)) : "null")
        << ", \"newest_record\": "
        << (facts.newestRecord ? jsonText(orvakit::orvaFormat(*facts.newestRecord, "%Y-%m-%dT%H:%M:%S")) : "null")
        << ", \"battery\": " << (facts.batteryPercent ? std::to_string(*facts.batteryPercent) : "null")
        << ", \"failed_in_a_row\": " << facts.failedInARow
        << ", \"last_failure\": " << jsonText(facts.lastFailure) << "}";
  }
  out << "]}\n";
}

// The JSON keeps the "state" and "subscriptions" keys of printJson, so a reader can handle both
// answers alike.
int unknown(bool json, const std::string& why, std::ostream& out) {
  if (json)
    out << "{\"state\": \"Unknown\", \"reason\": " << jsonText(why) << ", \"subscriptions\": []}\n";
  else
    out << "UNKNOWN: " << why << "\n";
  return kStatusUnknown;
}

}  // namespace

int runStatus(const orvakit::Config& config, const std::vector<std::string>& arguments, std::ostream& out,
              std::ostream& err) {
  const bool json = arguments.size() == 1 && arguments[0] == "--json";
  if (!arguments.empty() && !json) {
    err << "status: usage: lg4c-downloader status [--json]\n";
    return kStatusUnknown;
  }
  // Asking for the status never makes a store.
  const std::filesystem::path store = orvakit::applicationFolder() / "subscriptions.db";
  // Must come before startLog and openStore, since both create the application folder.
  if (!std::filesystem::exists(store)) return unknown(json, "there is no subscription store at " + store.string(), out);
  startLog(config.logLevel);
  std::string warning;
  Model::Services services;
  services.surface = MessageSurface::CommandLine;
  const auto model = openStore(config, std::move(services), warning);
  if (!warning.empty()) err << "Warning: " << warning << "\n";
  if (!model->getUserEmail()) return unknown(json, "no account is registered", out);

  const std::vector<SubscriptionHealth> all = model->subscriptionHealth(orvakit::getOrvaSec());
  // std::max relies on the enumerators being ordered from OK up to the worst. With OK, Warning and
  // a disabled Critical the result is Warning; with no enabled entry it stays OK.
  HealthState overall = HealthState::OK;
  for (const SubscriptionHealth& entry : all)
    if (entry.enabled) overall = std::max(overall, entry.health.state);
  if (json) {
    printJson(*model, all, overall, out);
  } else if (all.empty()) {
    out << "OK: no subscriptions\n";
  } else {
    for (const SubscriptionHealth& entry : all) printLine(*model, entry, out);
  }
  return exitCodeOf(overall);
}

}  // namespace lg4c
