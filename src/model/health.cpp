/*
 * Turns the facts known about a logger into one state with its reasons. Three independent judges,
 * for battery, silence and failed downloads, add findings to a shared list; assessHealth then
 * takes the worst state and joins the reasons of that state only. It reads no clock or store:
 * facts, limits and time come from the caller.
 */
#include "model/health.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace lg4c {

const char* healthStateName(HealthState state) {
  switch (state) {
    case HealthState::Warning: return "Warning";
    case HealthState::Critical: return "Critical";
    default: return "OK";
  }
}

namespace {

struct Finding {
  HealthState state;
  std::string reason;
};

std::string silenceReason(orvakit::OrvaSeconds newest) {
  return "no new records since " + orvakit::orvaFormat(newest, "%d %b %H:%M");
}

void judgeBattery(const LoggerFacts& facts, const orvakit::HealthLimits& limits, std::vector<Finding>& findings) {
  // An unknown battery level gives no finding, so it does not worsen the state.
  if (!facts.batteryPercent) return;
  const int battery = *facts.batteryPercent;
  const std::string reason = "battery " + std::to_string(battery) + " %";
  if (battery <= limits.batteryCriticalPercent)
    findings.push_back({HealthState::Critical, reason});
  else if (battery <= limits.batteryWarningPercent)
    findings.push_back({HealthState::Warning, reason});
}

void judgeSilence(const LoggerFacts& facts, const orvakit::HealthLimits& limits, orvakit::OrvaSeconds now,
                  std::vector<Finding>& findings) {
  if (!facts.newestRecord) return;
  const double silentSeconds = static_cast<double>(now - *facts.newestRecord);
  // The longer of two waits applies, so a slow logger is not warned about too early: 3 spacings of
  // 7200 seconds outlast a limit of 2 hours, 21600 against 7200. The critical limit is tested
  // first and ignores the spacing.
  const double warningAfter = std::max(static_cast<double>(limits.silentSpacings * facts.spacingSeconds),
                                       limits.silentWarningHours * 3600);
  if (silentSeconds >= limits.silentCriticalHours * 3600)
    findings.push_back({HealthState::Critical, silenceReason(*facts.newestRecord)});
  else if (silentSeconds > warningAfter)
    findings.push_back({HealthState::Warning, silenceReason(*facts.newestRecord)});
}

void judgeFailures(const LoggerFacts& facts, const orvakit::HealthLimits& limits, std::vector<Finding>& findings) {
  // A refused password is critical by itself, whatever the count, and can stand beside a finding
  // about failures in a row.
  if (facts.passwordRefused) findings.push_back({HealthState::Critical, "the service refuses the logger's password"});
  const std::string reason = std::to_string(facts.failedInARow) + " failed downloads in a row";
  if (facts.failedInARow >= limits.failedCyclesCritical)
    findings.push_back({HealthState::Critical, reason});
  else if (facts.failedInARow >= limits.failedCyclesWarning)
    findings.push_back({HealthState::Warning, reason});
}

}  // namespace

Health assessHealth(const LoggerFacts& facts, const orvakit::HealthLimits& limits, orvakit::OrvaSeconds now) {
  std::vector<Finding> findings;
  judgeBattery(facts, limits, findings);
  judgeSilence(facts, limits, now, findings);
  judgeFailures(facts, limits, findings);
  Health health;
  // Taking the maximum relies on the states being declared from best to worst.
  for (const Finding& finding : findings) health.state = std::max(health.state, finding.state);
  for (const Finding& finding : findings) {
    if (finding.state != health.state) continue;
    health.reason += (health.reason.empty() ? "" : "; ") + finding.reason;
  }
  return health;
}

std::optional<int> batteryPercentOf(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that is not negative: "85" gives 85, while "85 %", "-1" and
  // the "N/A" stored at enrollment give nothing. There is no upper bound.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace lg4c
