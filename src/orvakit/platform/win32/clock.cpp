#include "orvakit/platform/clock.h"

#include <time.h>

namespace orvakit::platform {

long standardUtcOffsetSeconds() {
  _tzset();
  long secondsWest = 0;
  _get_timezone(&secondsWest);
  return -secondsWest;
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
