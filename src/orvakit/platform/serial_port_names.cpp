/*
 * Extracts the port name from the parentheses of a device's display name, in a form that opens the
 * port.
 */
#include "orvakit/platform/serial_port.h"

namespace orvakit::platform {

std::string portNameFromFriendlyName(std::string_view friendlyName) {
  const size_t open = friendlyName.find('(');
  const size_t close = friendlyName.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return "NoneType";
  std::string name(friendlyName.substr(open + 1, close - open - 1));
  // "COM3" stays as it is; "COM10" (five characters) becomes "\\.\COM10", because Windows opens
  // only COM1 to COM9 by bare name.
  if (name.size() > 4) name = "\\\\.\\" + name;
  return name;
}

}  // namespace orvakit::platform
