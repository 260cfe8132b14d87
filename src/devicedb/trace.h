#pragma once
// Diagnostic lines of the device database: each line is its items joined by blanks, as a
// print statement writes them, on the program's diagnostic console.
#include <string>
#include <string_view>

#include "devicedb/row.h"
#include "orvakit/util/console.h"

namespace lg4c {

template <class... T>
void trace(const T&... items) {
  orvakit::console(items...);
}

// A row as a dictionary text, for diagnostic lines: {'portNum': 1, 'label': 'KT3'}.
std::string rowDictText(const Row& row);
// Non-ASCII characters as backslash escapes (\xe9, \u03bc), the rest unchanged.
std::string escapeNonAscii(std::string_view utf8);

}  // namespace lg4c
