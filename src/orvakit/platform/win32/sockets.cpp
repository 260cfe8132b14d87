#include "orvakit/platform/sockets.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <memory>
#include <vector>

namespace orvakit::platform {

// Has to be called before bind, since the option affects how the address is bound.
std::error_code claimAddressExclusively(std::uintptr_t socket) {
  const BOOL on = TRUE;
  if (::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on) == 0)
    return {};
  return {::WSAGetLastError(), std::system_category()};
}

std::error_code rebindAfterClose(std::uintptr_t) { return {}; }

namespace {

// The rows of the system's IPv4 TCP table, each with its owning process; nothing on failure.
std::optional<std::vector<TcpSocketRow>> tcpTable() {
  for (int attempt = 0; attempt < 4; ++attempt) {  // the table may grow between the two calls
    DWORD size = 0;
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    // Room for 16 more rows than reported absorbs small growth; larger growth gives
    // ERROR_INSUFFICIENT_BUFFER and another attempt.
    std::vector<unsigned char> buffer(size + 16 * sizeof(MIB_TCPROW_OWNER_PID));
    size = static_cast<DWORD>(buffer.size());
    const DWORD status = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    if (status == ERROR_INSUFFICIENT_BUFFER) continue;
    if (status != NO_ERROR) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    std::vector<TcpSocketRow> rows;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      // The table holds addresses and ports in network byte order, with the port in the low 16
      // bits of its DWORD.
      rows.push_back({{ntohl(row.dwLocalAddr), ntohs(static_cast<u_short>(row.dwLocalPort))},
                      {ntohl(row.dwRemoteAddr), ntohs(static_cast<u_short>(row.dwRemotePort))},
                      static_cast<long>(row.dwOwningPid)});
    }
    return rows;
  }
  return std::nullopt;
}

// The user (SID) of a process's access token, as bytes; nothing when it cannot be read (a
// process of another user is not ours to open).
std::optional<std::vector<unsigned char>> processUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  // Called without a buffer only to learn the size; it is expected to fail, and a size left at 0
  // is treated as unreadable.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  const bool read = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  if (!read) return std::nullopt;
  // Sid points into buffer, so the bytes are copied out before buffer goes away.
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace

std::optional<bool> peerOfCurrentUser(const Ipv4Endpoint& ours, const Ipv4Endpoint& theirs) {
  const auto rows = tcpTable();
  if (!rows) return std::nullopt;
  const std::optional<long> owner = socketOwner(*rows, theirs, ours);
  // Process 0 owns no connection of a program; a table that names it for a live connection
  // (Wine's names no owner at all) cannot tell.
  if (!owner || *owner == 0) return std::nullopt;
  const auto ourUser = processUser(GetCurrentProcess());
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(*owner));
  if (!process) return false;  // refused: another user's process
  const auto theirUser = processUser(process);
  CloseHandle(process);
  return ourUser && theirUser && *ourUser == *theirUser;
}

}  // namespace orvakit::platform
