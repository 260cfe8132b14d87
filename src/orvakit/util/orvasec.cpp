#include "orvakit/util/orvasec.h"

#include <charconv>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "orvakit/platform/clock.h"
#include "orvakit/util/timefmt.h"
#include "orvakit/util/errors.h"

namespace orvakit {
namespace {

std::tm toTm(const DateTime& d) {
  std::tm t{};
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = d.hour;
  t.tm_min = d.minute;
  t.tm_sec = d.second;
  return t;
}

DateTime fromTm(const std::tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// Whole numbers separated by `separator`, exactly `count` of them.
std::vector<int> numbers(std::string_view text, char separator, size_t count) {
  std::vector<int> values;
  size_t start = 0;
  // With <=, a trailing separator still yields one last empty part, so "9:53:" is rejected instead
  // of passing as two numbers.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    int value = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size())
      throw UtilError("not a time: " + std::string(text));
    values.push_back(value);
    start = end + 1;
  }
  if (values.size() != count) throw UtilError("not a time: " + std::string(text));
  return values;
}

bool validDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  // An impossible day rolls over in the round trip: 2010-02-30 comes back as March 2, so the
  // fields no longer match.
  const std::tm probe = utcFields(fieldsAsUtcSeconds(toTm({year, month, day, 0, 0, 0})));
  return probe.tm_mday == day && probe.tm_mon == month - 1;
}

}  // namespace

OrvaSeconds getOrvaSec() { return orvaSecondsAt(std::time(nullptr)); }

OrvaSeconds orvaSecondsAt(std::time_t unixSeconds) { return getOrvaSec(fromTm(platform::localTime(unixSeconds))); }

// DeltaEpoch is negative, so adding it moves the origin forward: 2000-01-01 00:00:01 is 946684801
// from 1970 and becomes 1.
OrvaSeconds getOrvaSec(const DateTime& wallClock) { return fieldsAsUtcSeconds(toTm(wallClock)) + DeltaEpoch; }

long long getUnixSec(OrvaSeconds orva) { return orva - DeltaEpoch; }

OrvaSeconds parseOrvaTimeStr(std::string_view text) {
  std::istringstream words{std::string(text)};
  std::string first, date, time;
  // The first word is read only to skip it, and words after the third are ignored.
  if (!(words >> first >> date >> time)) throw UtilError("not a logger time: " + std::string(text));
  auto ymd = numbers(date, '-', 3);
  auto hms = numbers(time, ':', 3);
  // from_chars accepts a minus sign, so "9:-5:3" gets this far with -5 minutes and needs the lower
  // bounds.
  if (!validDate(ymd[0], ymd[1], ymd[2]) || hms[0] > 23 || hms[1] > 59 || hms[2] > 61 || hms[0] < 0 || hms[1] < 0 ||
      hms[2] < 0)
    throw UtilError("not a logger time: " + std::string(text));
  return getOrvaSec({ymd[0], ymd[1], ymd[2], hms[0], hms[1], hms[2]});
}

DateTime orvaToDatetime(OrvaSeconds orva) {
  const std::time_t now = std::time(nullptr);
  const long long localAsUtc = fieldsAsUtcSeconds(platform::localTime(now));
  // At UTC-5 this is 18000, which turns the wall-clock count into a true Unix time that localTime
  // can convert back. If daylight saving differs between now and the value's date, the result is
  // off from orvaFields by that difference.
  const long long utcMinusLocal = static_cast<long long>(now) - localAsUtc;
  return fromTm(platform::localTime(static_cast<std::time_t>(getUnixSec(orva) + utcMinusLocal)));
}

DateTime orvaFields(OrvaSeconds orva) { return fromTm(utcFields(getUnixSec(orva))); }

std::string orvaFormat(OrvaSeconds orva, std::string_view pattern) {
  return formatTime(utcFields(getUnixSec(orva)), pattern);
}

void orvaFormatInto(std::string& out, OrvaSeconds orva, std::string_view pattern) {
  out.clear();
  appendTime(out, utcFields(getUnixSec(orva)), pattern);
}

std::pair<std::string, std::string> orvaToAsciiOrva(OrvaSeconds orva) {
  return {orvaFormat(orva, "%Y-%m-%d"), orvaFormat(orva, "%H:%M:%S")};
}
std::string orvaToAscii(OrvaSeconds orva) { return orvaFormat(orva, "%m/%d/%Y %H:%M"); }
std::string orvaToAsciiUgly(OrvaSeconds orva) { return orvaFormat(orva, "%m/%d/%Y %I:%M %p"); }
std::string orvaToAsciiClean(OrvaSeconds orva) { return orvaFormat(orva, kAsciiCleanPattern); }
std::string orvaToAsciiClean24(OrvaSeconds orva) { return orvaFormat(orva, "%d %b %Y %H:%M"); }
std::string orvaToAsciiClean24Filename(OrvaSeconds orva) { return orvaFormat(orva, "%d%b%Y-%H%M"); }
std::string orvaToAsciiClean24DT(OrvaSeconds orva) { return orvaFormat(orva, "%m/%d/%Y %H:%M"); }
std::string orvaToAsciiWinRegional(OrvaSeconds orva) { return orvaFormat(orva, "%m/%d/%Y %I:%M %p"); }
std::string orvaToDate(OrvaSeconds orva) { return orvaFormat(orva, "%d-%b-%Y"); }

}  // namespace orvakit
