#pragma once
// The loggers' time base. Orvaseconds count local wall-clock seconds since 2000-01-01 00:00:00
// as if that wall clock were UTC: no zone, no daylight-saving correction. The store's own
// times are true Unix seconds instead; the two are kept apart by name (Orva.../Unix...).
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "orvakit/util/errors.h"

namespace orvakit {

using OrvaSeconds = long long;

// A broken-down wall-clock time.
struct DateTime {
  int year = 2000;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

inline constexpr DateTime OrvaEpoch{2000, 1, 1, 0, 0, 0};
inline constexpr DateTime UnixEpoch{1970, 1, 1, 0, 0, 0};
// Seconds from OrvaEpoch back to UnixEpoch.
inline constexpr long long DeltaEpoch = -946684800;

// Orvaseconds of the current local wall-clock time.
OrvaSeconds getOrvaSec();
// Orvaseconds of the local wall-clock time at a moment given in Unix seconds.
OrvaSeconds orvaSecondsAt(std::time_t unixSeconds);
OrvaSeconds getOrvaSec(const DateTime& wallClock);
// Orvaseconds + 946684800: the same wall-clock reading counted from 1970.
long long getUnixSec(OrvaSeconds orva = 946684800);
// The date and time held by the second and third blank-separated words, e.g.
// "Date\Time: 2010-7-23 9:53:5". Fails with std::invalid_argument otherwise.
OrvaSeconds parseOrvaTimeStr(std::string_view text);
// The local date-time of the value, shifted by the UTC offset in force now.
DateTime orvaToDatetime(OrvaSeconds orva);
// The wall-clock fields of the value.
DateTime orvaFields(OrvaSeconds orva);

std::pair<std::string, std::string> orvaToAsciiOrva(OrvaSeconds orva);  // "%Y-%m-%d", "%H:%M:%S"
std::string orvaToAscii(OrvaSeconds orva);                              // "%m/%d/%Y %H:%M"
std::string orvaToAsciiUgly(OrvaSeconds orva);                          // "%m/%d/%Y %I:%M %p"
std::string orvaToAsciiClean(OrvaSeconds orva);                         // "%d %b %Y %I:%M %p"
std::string orvaToAsciiClean24(OrvaSeconds orva);                       // "%d %b %Y %H:%M"
std::string orvaToAsciiClean24Filename(OrvaSeconds orva);               // "%d%b%Y-%H%M"
std::string orvaToAsciiClean24DT(OrvaSeconds orva);                     // "%m/%d/%Y %H:%M"
std::string orvaToAsciiWinRegional(OrvaSeconds orva);                   // "%m/%d/%Y %I:%M %p"
std::string orvaToDate(OrvaSeconds orva);                               // "%d-%b-%Y"
// Any strftime pattern that formatTime supports, over the wall-clock fields.
std::string orvaFormat(OrvaSeconds orva, std::string_view pattern);
// orvaFormat into `out`, replacing its text and reusing its room.
void orvaFormatInto(std::string& out, OrvaSeconds orva, std::string_view pattern);
inline constexpr std::string_view kAsciiCleanPattern = "%d %b %Y %I:%M %p";  // of orvaToAsciiClean

}  // namespace orvakit
