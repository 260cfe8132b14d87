#pragma once
// Diagnostic lines of the device database. They go to standard output, which the program
// sends to its log; each line is its items joined by blanks, as a print statement writes them.
#include <iostream>
#include <string>
#include <string_view>

#include "devicedb/row.h"
#include "orvakit/util/log.h"

namespace lg4c {

template <class... T>
void trace(const T&... items) {
  bool first = true;
  ((std::cout << (first ? "" : " ") << orvakit::LogItem(items).text(), first = false), ...);
  std::cout << '\n';
}

// A row as a dictionary text, for diagnostic lines: {'portNum': 1, 'label': 'KT3'}.
std::string rowDictText(const Row& row);
// Non-ASCII characters as backslash escapes (\xe9, \u03bc), the rest unchanged.
std::string escapeNonAscii(std::string_view utf8);

}  // namespace lg4c
