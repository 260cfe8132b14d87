#include "orvakit/platform/sockets.h"

#include <winsock2.h>

namespace orvakit::platform {

std::error_code claimAddressExclusively(std::uintptr_t socket) {
  const BOOL on = TRUE;
  if (::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on) == 0)
    return {};
  return {::WSAGetLastError(), std::system_category()};
}

std::error_code rebindAfterClose(std::uintptr_t) { return {}; }

}  // namespace orvakit::platform
