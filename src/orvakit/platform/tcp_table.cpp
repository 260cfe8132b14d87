/*
 * Turns the text of Linux's TCP table into rows and finds the owner of one connection in them. The
 * text is cut into lines, each line into blank-separated fields, and the address fields into
 * endpoints in host byte order. A line that fails at one of these steps is skipped and the rest
 * are still read. Nothing here asks the system, so the lookup works on rows from elsewhere too.
 */
#include <algorithm>
#include <charconv>

#include "orvakit/platform/sockets.h"

namespace orvakit::platform {
namespace {

std::optional<unsigned long> hexNumber(std::string_view digits) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // The whole field has to be digits: "1F" gives 31, while "1G" stops early and gives nothing.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// "0100007F:B263": the address as the kernel holds it (network order) printed as a native
// number, then the port in host order.
std::optional<Ipv4Endpoint> procEndpoint(std::string_view field) {
  const size_t colon = field.find(':');
  // Eight address digits, a colon and four port digits make 13 characters; the longer IPv6 form is
  // refused here.
  if (colon != 8 || field.size() != 13) return std::nullopt;
  const auto raw = hexNumber(field.substr(0, 8));
  const auto port = hexNumber(field.substr(9));
  if (!raw || !port) return std::nullopt;
  // Back to the bytes in memory order, which are the address's bytes in network order.
  const auto native = static_cast<std::uint32_t>(*raw);
  unsigned char bytes[4];
  // On a little-endian machine "0100007F" is stored as the bytes 7F 00 00 01, which make
  // 0x7F000001, 127.0.0.1. Going through memory order gives the same result on a big-endian
  // machine.
  for (int i = 0; i < 4; ++i) bytes[i] = reinterpret_cast<const unsigned char*>(&native)[i];
  const std::uint32_t address = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  return Ipv4Endpoint{address, static_cast<unsigned short>(*port)};
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    // The last field has no blank after it; min turns npos into the line's length.
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

}  // namespace

// Both ends must match exactly, in this direction: the socket at the other end of a local
// connection has its own row with the two ends swapped.
std::optional<long> socketOwner(const std::vector<TcpSocketRow>& rows, const Ipv4Endpoint& local,
                                const Ipv4Endpoint& remote) {
  for (const TcpSocketRow& row : rows) {
    if (row.local == local && row.remote == remote) return row.owner;
  }
  return std::nullopt;
}

std::vector<TcpSocketRow> parseProcNetTcp(std::string_view table) {
  // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
  constexpr size_t kLocal = 1, kRemote = 2, kUid = 7;
  std::vector<TcpSocketRow> rows;
  while (!table.empty()) {
    const size_t end = std::min(table.find('\n'), table.size());
    const std::vector<std::string_view> fields = fieldsOf(table.substr(0, end));
    // Without the clamp, a last line that lacks a newline would remove one character more than is
    // left.
    table.remove_prefix(std::min(end + 1, table.size()));
    if (fields.size() <= kUid) continue;
    const auto local = procEndpoint(fields[kLocal]);
    const auto remote = procEndpoint(fields[kRemote]);
    long uid = -1;
    const auto [uidEnd, error] = std::from_chars(fields[kUid].data(), fields[kUid].data() + fields[kUid].size(), uid);
    // The heading line has enough fields to get this far and is dropped here, because
    // "local_address" is no endpoint.
    if (!local || !remote || error != std::errc() || uidEnd != fields[kUid].data() + fields[kUid].size()) continue;
    rows.push_back({*local, *remote, uid});
  }
  return rows;
}

}  // namespace orvakit::platform
