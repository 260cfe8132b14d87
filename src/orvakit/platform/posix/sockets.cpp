#include "orvakit/platform/sockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace orvakit::platform {

// Without SO_REUSEADDR, which nothing here sets, a bound address is its socket's alone.
std::error_code claimAddressExclusively(std::uintptr_t) { return {}; }

std::error_code rebindAfterClose(std::uintptr_t socket) {
  const int on = 1;
  if (::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0) return {};
  return {errno, std::generic_category()};
}

// A socket of another user has that user's id in the table; the other end of a loopback
// connection is listed there as well (local and remote swapped).
std::optional<bool> peerOfCurrentUser(const Ipv4Endpoint& ours, const Ipv4Endpoint& theirs) {
  std::ifstream file("/proc/net/tcp");
  if (!file) return std::nullopt;
  std::ostringstream table;
  table << file.rdbuf();
  const std::optional<long> owner = socketOwner(parseProcNetTcp(table.str()), theirs, ours);
  if (!owner) return std::nullopt;
  return *owner == static_cast<long>(::geteuid());
}

}  // namespace orvakit::platform
