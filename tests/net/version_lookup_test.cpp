#include "orvakit/net/version_lookup.h"

#include <asio.hpp>
#include <chrono>

#include "net_test_fixture.h"

namespace orvakit {
namespace {

using ::testing::HasSubstr;

class VersionLookupTest : public NetTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, so that the short time-out is applied on top of whatever
    // it prepares.
    NetTest::SetUp();
    setDefaultConnectionTimeout(1.0);
  }
  // The two default addresses differ on purpose: utility lookups fall back to the first and
  // firmware lookups to the second, so a mix-up would show.
  VersionLookup lookupAt(const std::string& host) const {
    return VersionLookup({host, "http://support.example/", "http://downloads.example/"});
  }
  void publish(const lg4c::test::StandIn& site, const std::string& name, const std::string& line) const {
    lg4c::test::writeFile(site.stateFolder() / "versionfinder" / name, line);
  }
};

TEST_F(VersionLookupTest, ProgramVersionLines) {
  lg4c::test::StandIn site;
  struct Case {
    std::string line;
    Version version;
    std::string url;
  };
  // Blanks around the line are tolerated, but exactly one may separate version and address. Any
  // broken part discards both values: a good version is not kept beside a bad address.
  const std::vector<Case> cases = {
      {"1.4.620 http://example.org/get\n", {1, 4, 620}, "http://example.org/get"},
      {"  2.0 https://example.org/x  ", {2, 0}, "https://example.org/x"},
      {"1.4.620  http://example.org/get\n", {0, 0, 0}, "http://support.example/"},  // two blanks
      {"1.4.620\n", {0, 0, 0}, "http://support.example/"},
      {"1.x.3 http://example.org/get", {0, 0, 0}, "http://support.example/"},
      {"1.4.620 file:///etc/passwd", {0, 0, 0}, "http://support.example/"},  // only web addresses
  };
  for (const Case& c : cases) {
    publish(site, "ToolUtility.txt", c.line);
    lg4c::test::captureConsole();
    const auto [version, url] = lookupAt(site.siteHost()).getLatestUtilityVersion("Tool");
    const std::string printed = lg4c::test::capturedConsole();
    EXPECT_EQ(version, c.version) << c.line;
    EXPECT_EQ(url, c.url) << c.line;
    // The message must appear exactly when the default is returned. A leading zero marks the
    // default, because the valid rows start with 1 or 2; a new row with version 0.x would break
    // this check.
    EXPECT_EQ(printed.find("Could not find latest utility version:") != std::string::npos, c.version[0] == 0) << c.line;
  }
}

TEST_F(VersionLookupTest, FirmwareLookupsAndTheirDefaults) {
  lg4c::test::StandIn site;
  publish(site, "LG4Firmware.txt", "1.21 http://example.org/fw\n");
  publish(site, "LG4-Firmware.html", "42 \t http://example.org/fw42\n");
  const VersionLookup lookup = lookupAt(site.siteHost());
  EXPECT_EQ(lookup.getLatestFirmwareVersion("LG4"), std::make_pair(Version{1, 21}, std::string("http://example.org/fw")));
  // This lookup reads a whole number and accepts a mix of blanks and tabs before the address,
  // unlike the program lines above.
  EXPECT_EQ(lookup.getLatestFirmwareVersionAqvio(), std::make_pair(42, std::string("http://example.org/fw42")));

  lg4c::test::captureConsole();
  EXPECT_EQ(lookup.getLatestFirmwareVersion("Missing"), std::make_pair(Version{0, 0, 0}, std::string("http://downloads.example/")));
  // A dotted version is no whole number, so the result is 0 with the default address and not a
  // truncated 1.
  publish(site, "LG4-Firmware.html", "1.5 http://example.org/fw\n");
  EXPECT_EQ(lookup.getLatestFirmwareVersionAqvio(), std::make_pair(0, std::string("http://downloads.example/")));
  EXPECT_THAT(lg4c::test::capturedConsole(), HasSubstr("Could not find latest firmware version:"));
}

TEST_F(VersionLookupTest, SilentHostGivesTheDefaultAfterTheConnectionTimeOut) {
  // A listener that never answers: the connection opens, no answer ever comes.
  asio::io_context io;
  // Port 0 lets the system pick a free one. The system completes incoming connections for a
  // listening socket by itself, so accept is never called.
  asio::ip::tcp::acceptor silent(io, {asio::ip::address_v4::loopback(), 0});

  const auto started = std::chrono::steady_clock::now();
  lg4c::test::captureConsole();
  const auto result = lookupAt("127.0.0.1:" + std::to_string(silent.local_endpoint().port())).getLatestUtilityVersion("Tool");
  lg4c::test::capturedConsole();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  silent.close();
  EXPECT_EQ(result.first, (Version{0, 0, 0}));
  // The lower bound shows that the lookup really waited; a connection refused at once would also
  // give the default version.
  EXPECT_GE(waited, 0.5);
  EXPECT_LT(waited, 10.0) << "bounded by the one-second connection time-out";
}

}  // namespace
}  // namespace orvakit
