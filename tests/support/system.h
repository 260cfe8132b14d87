#pragma once
// What the test helpers need from the operating system; posix/ and win32/ hold the two forms.
#include <cstdio>
#include <string>

namespace lg4c::test::system {

void setVariable(const std::string& name, const std::string& value);
void unsetVariable(const std::string& name);
// Sets the time zone of this process's local-time conversions to UTC.
void useUtcTimeZone();

// Everything left in a stream (the output of a command).
std::string readToEnd(std::FILE* stream);

}  // namespace lg4c::test::system
