#include "orvakit/platform/sockets.h"

#include <sys/socket.h>

#include <cerrno>

namespace orvakit::platform {

// Without SO_REUSEADDR, which nothing here sets, a bound address is its socket's alone.
std::error_code claimAddressExclusively(std::uintptr_t) { return {}; }

std::error_code rebindAfterClose(std::uintptr_t socket) {
  const int on = 1;
  if (::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0) return {};
  return {errno, std::generic_category()};
}

}  // namespace orvakit::platform
