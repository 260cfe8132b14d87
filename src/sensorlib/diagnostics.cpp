/*
 * Forwards diagnostic lines to the console, with routine ones on its debug channel.
 */
#include "sensorlib/diagnostics.h"

#include "orvakit/util/debug_console.h"

namespace sensorlib::detail {

void diagnostic(std::string_view line) { orvakit::consoleLine(line); }
void debugDiagnostic(std::string_view line) { orvakit::consoleDebugLine(line); }

}  // namespace sensorlib::detail
