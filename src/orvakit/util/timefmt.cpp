#include "orvakit/util/timefmt.h"

#include <array>
#include <charconv>

namespace orvakit {
namespace {

constexpr std::array<const char*, 12> kMonthAbbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long daysFromCivil(long long year, unsigned month, unsigned day) {
  // Years start in March here, which puts the leap day last: January and February belong to the
  // year before.
  year -= month <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // Counts days from 1 March, with March as month 0 and January as 10: 1 January gives (153 * 10 +
  // 2) / 5 = 306.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Appends the number in decimal, padded with zeros after its sign to `width` characters.
void appendNumber(std::string& out, long long number, int width) {
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number < 0 ? -number : number);
  const int used = static_cast<int>(end - buffer) + (number < 0 ? 1 : 0);
  if (number < 0) out += '-';
  if (used < width) out.append(static_cast<size_t>(width - used), '0');
  out.append(buffer, end);
}

}  // namespace

std::string formatTime(const std::tm& t, std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 16);
  appendTime(out, t, pattern);
  return out;
}

void appendTime(std::string& out, const std::tm& t, std::string_view pattern) {
  const int month = ((t.tm_mon % 12) + 12) % 12;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    switch (pattern[++i]) {
      case 'Y': appendNumber(out, t.tm_year + 1900LL, 1); break;
      case 'y': appendNumber(out, (t.tm_year + 1900) % 100, 2); break;
      case 'm': appendNumber(out, t.tm_mon + 1, 2); break;
      case 'd': appendNumber(out, t.tm_mday, 2); break;
      case 'H': appendNumber(out, t.tm_hour, 2); break;
      case 'I': appendNumber(out, t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, 2); break;
      case 'M': appendNumber(out, t.tm_min, 2); break;
      case 'S': appendNumber(out, t.tm_sec, 2); break;
      case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
      case 'b': out += kMonthAbbreviations[month]; break;
      case 'B': out += kMonthNames[month]; break;
      case '%': out.push_back('%'); break;
      default: out.push_back('%'); out.push_back(pattern[i]);
    }
  }
}

std::tm utcFields(long long unixSeconds) {
  long long days = unixSeconds / 86400;
  long long secondsOfDay = unixSeconds % 86400;
  // Division truncates toward zero, so -1 second first gives day 0; the step back makes it day -1
  // at 23:59:59.
  if (secondsOfDay < 0) {
    secondsOfDay += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (inverse of daysFromCivil).
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2);

  std::tm t{};
  t.tm_year = static_cast<int>(year - 1900);
  t.tm_mon = static_cast<int>(month - 1);
  t.tm_mday = static_cast<int>(day);
  t.tm_hour = static_cast<int>(secondsOfDay / 3600);
  t.tm_min = static_cast<int>(secondsOfDay / 60 % 60);
  t.tm_sec = static_cast<int>(secondsOfDay % 60);
  // The 11 is Thursday's 4 plus 7, which keeps the sum positive: day -1 gives 10 % 7 = 3, a
  // Wednesday.
  t.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.tm_yday = static_cast<int>(days - daysFromCivil(year, 1, 1));
  return t;
}

long long fieldsAsUtcSeconds(const std::tm& t) {
  // Normalise the month so that out-of-range months carry into the year, as timegm does.
  long long year = t.tm_year + 1900LL + t.tm_mon / 12;
  int month = t.tm_mon % 12;
  // Month -1 becomes 11 of the year before.
  if (month < 0) {
    month += 12;
    --year;
  }
  // The day is an offset from the first of the month, so day 0 or 32 runs into the neighbouring
  // month.
  const long long days = daysFromCivil(year, static_cast<unsigned>(month + 1), 1) + t.tm_mday - 1;
  return days * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

}  // namespace orvakit
