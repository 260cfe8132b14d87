#include "sensorlib/diagnostics.h"

#include "orvakit/util/console.h"

namespace sensorlib::detail {

void diagnostic(std::string_view line) { orvakit::consoleLine(line); }

}  // namespace sensorlib::detail
