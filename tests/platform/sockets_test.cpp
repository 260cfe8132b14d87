// Who owns a socket, as the system's table of TCP sockets tells it.
#define ASIO_STANDALONE
#include <asio.hpp>

#include <gtest/gtest.h>

#include "orvakit/platform/sockets.h"
#include "support/system.h"

namespace orvakit::platform {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// Four sockets as Linux lists them: the lock listening (user 1000), a connection to it from
// user 1001 (both ends), and a connection elsewhere; then lines that cannot be read.
constexpr std::string_view kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:B263 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 101 1 0 100 0 0 10 0\n"
    "   1: 0100007F:B263 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 102 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:D431 0100007F:B263 01 00000000:00000000 00:00000000 00000000  1001        0 103 1 0 20 4 30 10 -1\n"
    "   3: 0F02000A:0016 6401A8C0:C350 01 00000000:00000000 02:00000000 00000000     0        0 104 1 0 20 4 30 10 -1\n"
    "   4: 0100007F:ZZZZ 0100007F:B263 01 00000000:00000000 00:00000000 00000000  1002        0 105\n"
    "   5: 0100007F:1234\n";

TEST(TcpTable, ProcNetTcpRowsGiveEachSocketsOwner) {
  const std::vector<TcpSocketRow> rows = parseProcNetTcp(kTable);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].local, (Ipv4Endpoint{0x0A00020F, 22}));  // 10.0.2.15:22
  EXPECT_EQ(rows[3].remote, (Ipv4Endpoint{0xC0A80164, 50000}));  // 192.168.1.100:50000
  struct Case {
    Ipv4Endpoint local, remote;
    std::optional<long> owner;
  };
  const Case cases[] = {
      {{kLoopback, 45667}, {0, 0}, 1000},                // the listening lock
      {{kLoopback, 54321}, {kLoopback, 45667}, 1001},    // the client's end: another user's
      {{kLoopback, 45667}, {kLoopback, 54321}, 1000},    // the lock's end of that connection
      {{kLoopback, 54322}, {kLoopback, 45667}, std::nullopt},  // not listed
      {{kLoopback, 45667}, {kLoopback, 4660}, std::nullopt},   // only in a line that cannot be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local.port);
    EXPECT_EQ(socketOwner(rows, c.local, c.remote), c.owner);
  }
}

// Both ends of a connection within this process are this user's; a connection that does not
// exist is not listed.
TEST(TcpTable, PeerOfALoopbackConnectionOfOurOwnIsOurUser) {
  if (!lg4c::test::system::tellsConnectionOwners())
    GTEST_SKIP() << "the system's TCP table names no owner of a connection (Wine's does not)";
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket client(io), served(io);
  client.connect(acceptor.local_endpoint());
  acceptor.accept(served);
  auto ipv4 = [](const asio::ip::tcp::endpoint& endpoint) {
    return Ipv4Endpoint{endpoint.address().to_v4().to_uint(), endpoint.port()};
  };
  EXPECT_EQ(peerOfCurrentUser(ipv4(client.local_endpoint()), ipv4(client.remote_endpoint())), true);
  EXPECT_EQ(peerOfCurrentUser(ipv4(served.local_endpoint()), ipv4(served.remote_endpoint())), true);
  const Ipv4Endpoint nowhere{kLoopback, static_cast<unsigned short>(client.local_endpoint().port() ^ 0x5a5a)};
  EXPECT_EQ(peerOfCurrentUser(ipv4(client.remote_endpoint()), nowhere), std::nullopt);
}

TEST(TcpTable, EmptyOrForeignTextGivesNoRows) {
  EXPECT_TRUE(parseProcNetTcp("").empty());
  EXPECT_TRUE(parseProcNetTcp("not a table\n\n\n").empty());
  EXPECT_TRUE(parseProcNetTcp("   0: 0100007F:B263 00000000:0000 0A 0 0 0 notanumber 0 1\n").empty());
}

}  // namespace
}  // namespace orvakit::platform
