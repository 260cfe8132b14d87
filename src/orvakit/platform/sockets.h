#pragma once
// Socket options whose meaning differs between operating systems.
#include <cstdint>
#include <system_error>

namespace orvakit::platform {

// Keeps the address that `socket` (the system's handle, not bound yet) will bind for it alone:
// Windows would otherwise let another socket bind it too, Linux refuses that already (and is
// left as it is). The failure, or no error.
std::error_code claimAddressExclusively(std::uintptr_t socket);

}  // namespace orvakit::platform
