// Display texts of the serial port list.
#include "orvakit/comm/port_list.h"

#include <gtest/gtest.h>

#include "orvakit/platform/serial_port.h"

namespace orvakit::comm {
namespace {

TEST(PortList, FriendlyNamesOfTheMakersAdapters) {
  EXPECT_EQ(portDisplayText("Orvane USB (COM3)"), "COM3 Orvane CBX");
  EXPECT_EQ(portDisplayText("Digi PKG-U (COM4)"), "COM4 Orvane USB RD2");
  EXPECT_EQ(portDisplayText("MaxStream PKG-U (COM7)"), "COM7 Orvane USB RD2");
  EXPECT_EQ(portDisplayText("USB Serial Port (COM12)"), "COM12 USB Serial Port");
  EXPECT_EQ(portDisplayText(""), std::nullopt);
}

TEST(PortList, PortNameFromFriendlyName) {
  EXPECT_EQ(platform::portNameFromFriendlyName("USB Serial Port (COM3)"), "COM3");
  EXPECT_EQ(platform::portNameFromFriendlyName("USB Serial Port (COM12)"), "\\\\.\\COM12");
  EXPECT_EQ(platform::portNameFromFriendlyName("No port here"), "NoneType");
}

TEST(PortList, BusyConnectedAndUnknownPorts) {
  const PortMap map{{"COM3", "Orvane USB (COM3)"},
                    {"COM4", "Digi PKG-U (COM4)"},
                    {"\\\\.\\COM12", "USB Serial Port (COM12)"}};
  const std::vector<ScanEntry> scanned{{2, "COM3", false}, {3, "COM4", false}, {11, "COM12", true}, {5, "COM6", true}};
  EXPECT_EQ(portList(map, scanned, 3), (std::vector<std::string>{"COM3 Orvane CBX (busy)", "COM4 Orvane USB RD2",
                                                                  "COM12 USB Serial Port", "COM6"}));
  // Without a map every port shows as its plain name.
  EXPECT_EQ(portList(std::nullopt, {{2, "COM3", true}}, std::nullopt), (std::vector<std::string>{"COM3"}));
}

// The texts of this computer's ports belong to the scan the caller made, one each, in its order,
// even for ports the system no longer lists: `logger ports` prints them beside that scan's indexes.
TEST(PortList, TextsFollowTheCallersScan) {
  const std::vector<ScanEntry> scanned{{249, "COM250", true}, {248, "COM249", false}};
  EXPECT_EQ(portList(scanned), (std::vector<std::string>{"COM250", "COM249"}));
  EXPECT_TRUE(portList(std::vector<ScanEntry>{}).empty());
}

}  // namespace
}  // namespace orvakit::comm
