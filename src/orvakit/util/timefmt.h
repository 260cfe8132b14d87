#pragma once
// strftime-style formatting with English month names and AM/PM, whatever the user's locale.
#include <ctime>
#include <string>
#include <string_view>

namespace orvakit {

// Supports %Y %m %d %H %M %S %I %p %b %B %y %%; any other character is copied.
std::string formatTime(const std::tm& fields, std::string_view pattern);
// The same, appended to `out` (whose room is then reused).
void appendTime(std::string& out, const std::tm& fields, std::string_view pattern);

// Broken-down UTC fields of seconds counted from 1970-01-01 (negative values allowed).
std::tm utcFields(long long unixSeconds);
// Seconds since 1970-01-01 of broken-down fields read as UTC (fields may be out of range).
long long fieldsAsUtcSeconds(const std::tm& fields);

}  // namespace orvakit
