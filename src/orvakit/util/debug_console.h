#pragma once
// Diagnostic dumps (requests, documents' ports, cooking steps) and the log's rotation: what a
// log holds beyond what happened and what failed.
#include <cstdint>
#include <string_view>

#include "orvakit/util/console.h"

namespace orvakit {

// The dumps are written only when the log's level is kDebugLogLevel or more, which the
// configuration turns on ([log] level).
inline constexpr int kDebugLogLevel = 1;
bool debugDiagnostics();

inline void consoleDebugLine(std::string_view text) {
  if (debugDiagnostics()) consoleLine(text);
}
template <class... T>
void consoleDebug(const T&... items) {
  if (debugDiagnostics()) console(items...);
}

// The program's log file rotates at this size, keeping this many older files (".1" the newest).
inline constexpr std::uintmax_t kLogRotateSize = 5'000'000;
inline constexpr int kLogRotateKeep = 3;

}  // namespace orvakit
