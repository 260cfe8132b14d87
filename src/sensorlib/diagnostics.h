#pragma once
// Diagnostic lines of the sensor library go to standard output, which a release build sends
// to the log file.
#include <string_view>

namespace sensorlib::detail {

void diagnostic(std::string_view line);
// A routine step (the cooking operation, a lookup that falls back): only in a debug log.
void debugDiagnostic(std::string_view line);

}  // namespace sensorlib::detail
