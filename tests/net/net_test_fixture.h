#pragma once
// Service-access tests log into a file of their own and trust the test certificate authority.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvakit/net/service_client.h"
#include "orvakit/util/log.h"
#include "support/standin.h"
#include "support/test_support.h"

namespace orvakit {

// The account and the first device must agree with the defaults of downloadForm. The last device
// has no name, and the middle one sets no max_records.
inline constexpr const char* kTestDevices = R"(
[[account]]
email = "grower@example.org"
password = "Acc0unt-Secret-77"

[[device]]
id = "4C000123"
password = "Dev1ce-Secret-42"
name = "North Field"
start = 0
interval = 300
max_records = 12
sensors = [122, 255, 255, 255, 255]

[[device]]
id = "4C000555"
password = "Many-Records-5"
name = "Long History"
start = 0
interval = 300
sensors = [122, 122, 122, 122, 122]

[[device]]
id = "4C000999"
password = "Nameless-Secret-9"
start = 0
max_records = 3

[[device]]
id = "4C000777"
password = "Draining-Secret-7"
name = "Draining"
start = 0
battery = 30
battery_drain_per_day = 24
)";

class NetTest : public lg4c::test::IsolatedTest {
 protected:
  void SetUp() override {
    setReleaseBuild(true);
    setDefaultLocation(logFile());
    setCaBundleFile(lg4c::test::testCertificates() / "ca.crt");
    SetUserAgent("LG4CDownloader 1.4.617 test");
  }
  // The event pump is cleared as well, although SetUp sets none, so one installed by a test cannot
  // outlive it.
  void TearDown() override {
    setCaBundleFile({});
    setEventPump(nullptr);
    setReleaseBuild(false);
    setDefaultLocation("");
  }
  std::filesystem::path logFile() const { return temp / "default.log"; }
  std::string log() const { return lg4c::test::readFile(logFile()); }

  // Called without arguments it describes the first device; passing another password or id changes
  // just that part of the request.
  static FormFields downloadForm(const std::string& devicePass = "Dev1ce-Secret-42",
                                 const std::string& deviceId = "4C000123") {
    return {{"email", "grower@example.org"}, {"userpass", "Acc0unt-Secret-77"}, {"deviceid", deviceId},
            {"devicepass", devicePass},      {"report", "1"},                    {"time", "946684800"}};
  }
};

}  // namespace orvakit
