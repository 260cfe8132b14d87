#include "orvakit/platform/clock.h"

#include <time.h>

namespace orvakit::platform {

long standardUtcOffsetSeconds() {
  tzset();
  return -timezone;  // `timezone` holds seconds west of UTC, standard time
}

std::tm localTime(std::time_t instant) {
  std::tm result{};
  localtime_r(&instant, &result);
  return result;
}

std::tm utcTime(std::time_t instant) {
  std::tm result{};
  gmtime_r(&instant, &result);
  return result;
}

}  // namespace orvakit::platform
