#pragma once
// Socket options whose meaning differs between operating systems.
#include <cstdint>
#include <system_error>

namespace orvakit::platform {

// Keeps the address that `socket` (the system's handle, not bound yet) will bind for it alone:
// Windows would otherwise let another socket bind it too, Linux refuses that already (and is
// left as it is). The failure, or no error.
std::error_code claimAddressExclusively(std::uintptr_t socket);

// Lets a server bind its address again at once after an earlier one closed it, while that one's
// connections still wait out their end (TIME_WAIT), yet never beside a socket bound to it now.
// POSIX needs SO_REUSEADDR for this. Windows binds such an address already, and its
// SO_REUSEADDR would share an address in use, so there it sets nothing. The failure, or no error.
std::error_code rebindAfterClose(std::uintptr_t socket);

}  // namespace orvakit::platform
