#pragma once
// Local time facts that differ between operating systems.
#include <ctime>

namespace orvakit::platform {

// Seconds to add to UTC to get local standard time (no daylight-saving shift).
long standardUtcOffsetSeconds();
// Broken-down local wall-clock time of a UTC instant, daylight saving included.
std::tm localTime(std::time_t instant);
// Broken-down UTC time of an instant.
std::tm utcTime(std::time_t instant);

}  // namespace orvakit::platform
