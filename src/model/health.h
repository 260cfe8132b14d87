#pragma once
// A logger's health: what the store knows of its recent downloads and records, judged against
// the limits of the configuration and the preferences. Pure: the caller gives the time.
#include <optional>
#include <string>

#include "orvakit/util/config.h"
#include "orvakit/util/orvasec.h"

namespace lg4c {

enum class HealthState { OK, Warning, Critical };

// "OK", "Warning", "Critical".
const char* healthStateName(HealthState state);

// What the store records of one subscription's downloads.
struct LoggerFacts {
  std::optional<long long> lastSuccessUnix;
  std::optional<long long> lastAttemptUnix;
  std::string lastFailure;  // why the last attempt failed; empty after a success
  int failedInARow = 0;     // failed cycles since the last success
  bool passwordRefused = false;
  std::optional<int> batteryPercent;
  std::optional<orvakit::OrvaSeconds> newestRecord;  // the logger's own (wall) clock
  long long spacingSeconds = 0;                      // between its records; 0: not known yet
};

struct Health {
  HealthState state = HealthState::OK;
  std::string reason;  // what made it so ("battery 9 %"); empty when OK
  bool operator==(const Health&) const = default;
};

// The worst state the facts call for at `now` (the local wall clock, as the loggers keep
// time); its reason names every cause of that state, in a fixed order.
Health assessHealth(const LoggerFacts& facts, const orvakit::HealthLimits& limits, orvakit::OrvaSeconds now);

// The battery text of a logger's status ("87") as a percentage; absent when it is no number.
std::optional<int> batteryPercentOf(const std::string& text);

}  // namespace lg4c
