#include "orvakit/platform/clock.h"

#include <time.h>

namespace orvakit::platform {

// The C runtime's own offset (TZ when it is set, else the system's zone), so that it agrees with
// localTime. _timezone rather than _get_timezone, which the system's msvcrt.dll lacks.
long standardUtcOffsetSeconds() {
  _tzset();
  return -_timezone;
}

std::tm localTime(std::time_t instant) {
  std::tm result{};
  localtime_s(&result, &instant);
  return result;
}

std::tm utcTime(std::time_t instant) {
  std::tm result{};
  gmtime_s(&result, &instant);
  return result;
}

}  // namespace orvakit::platform
