#pragma once
// `status [--json]`: every logger's health for a monitoring system or a script. The exit code
// follows the monitoring convention: 0 all well, 1 a warning, 2 a critical state, 3 unknown
// (no store, no account).
#include <ostream>
#include <string>
#include <vector>

#include "orvakit/util/config.h"

namespace lg4c {

inline constexpr int kStatusOK = 0;
inline constexpr int kStatusWarning = 1;
inline constexpr int kStatusCritical = 2;
inline constexpr int kStatusUnknown = 3;

int runStatus(const orvakit::Config& config, const std::vector<std::string>& arguments, std::ostream& out,
              std::ostream& err);

}  // namespace lg4c
