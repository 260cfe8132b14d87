#include "sensorlib/diagnostics.h"

#include <iostream>

namespace sensorlib::detail {

void diagnostic(std::string_view line) { std::cout << line << std::endl; }

}  // namespace sensorlib::detail
