#pragma once
// Socket options whose meaning differs between operating systems, and who owns a socket.
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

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

// An IPv4 address and a port, both in host byte order.
struct Ipv4Endpoint {
  std::uint32_t address = 0;
  unsigned short port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

// Whether the socket at the other end of this process's TCP connection from `ours` to `theirs`
// belongs to the user this process runs as. Nothing when the system does not list that socket
// (yet) or cannot tell. Linux: the socket's owner in /proc/net/tcp; Windows: the process that
// owns the connection in the system's TCP table, and that process's user.
std::optional<bool> peerOfCurrentUser(const Ipv4Endpoint& ours, const Ipv4Endpoint& theirs);

// A row of the system's table of TCP sockets: its two ends and its owner (Linux: a user id;
// Windows: a process id).
struct TcpSocketRow {
  Ipv4Endpoint local;
  Ipv4Endpoint remote;
  long owner = -1;
};
// The owner of the socket at `local` connected to `remote`, as `rows` list it.
std::optional<long> socketOwner(const std::vector<TcpSocketRow>& rows, const Ipv4Endpoint& local,
                                const Ipv4Endpoint& remote);
// The rows of Linux's /proc/net/tcp (a line that cannot be read is left out).
std::vector<TcpSocketRow> parseProcNetTcp(std::string_view table);

}  // namespace orvakit::platform
