// The serial protocol's pure parts: framing, checksum, pings, signal, versions, traits, SIM
// answers and the accepted values of the cellular settings.
#include "orvakit/comm/protocol.h"

#include <gtest/gtest.h>

namespace orvakit::comm {
namespace {

TEST(Framing, OneLineReplyWithoutSurroundingBlanks) {
  EXPECT_EQ(replyText("  LG4 3.07 \r>"), "LG4 3.07");
  EXPECT_EQ(replyText("\r\nOK\r\n>trailing"), "OK");
  EXPECT_EQ(replyText(">"), "");
}

TEST(Framing, LinesAreSeparatedByCarriageReturns) {
  // The line feed after a carriage return belongs to the separator and does not start the next
  // line.
  EXPECT_EQ(replyLines("a\rb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(replyLines("0 80"), (std::vector<std::string>{"0 80"}));
}

TEST(Checksum, EmptyPacketIsValid) {
  // The checksum adds the byte values of the text before it, the blank included: 48 for "0" and 32
  // for the blank make 80.
  EXPECT_EQ(checksumOf("0 "), 80);
  EXPECT_TRUE(verifyChecksum("0 80"));
  EXPECT_EQ(makePacket({}), "0 80");
}

TEST(Checksum, BytesCountAsSignedAndTheSumKeeps16Bits) {
  // Byte 0x80 counts as -128, which becomes 65408 in 16 bits. In the next line -1 and 1 cancel
  // out. Summing unsigned bytes would give other results.
  EXPECT_EQ(checksumOf("\x80"), 65536 - 128);
  EXPECT_EQ(checksumOf("\xff\x01"), 0);
  EXPECT_EQ(checksumOf(std::string(600, 'z')), (600 * 122) % 65536);
  // More bytes than an int could sum without the 16-bit reduction on the way.
  const long long many = 20'000'000;
  // The plain sum is 2,540,000,000, above the largest 32-bit int of 2,147,483,647.
  EXPECT_EQ(checksumOf(std::string(static_cast<size_t>(many), '\x7f')), many * 127 % 65536);
}

TEST(Checksum, PacketRoundTripAndOneByteOff) {
  const std::string packet = makePacket({"322054260,1,2,3,4,5", "322054560,6,7,8,9,10"});
  EXPECT_TRUE(verifyChecksum(packet));
  std::string damaged = packet;
  // Raising one byte by one changes the sum by one while the checksum at the end stays the same,
  // so the packet must fail.
  damaged[3] = static_cast<char>(damaged[3] + 1);
  EXPECT_FALSE(verifyChecksum(damaged));
  // Text whose last word is no number, or which has no blank at all, is refused without an error
  // being thrown.
  EXPECT_FALSE(verifyChecksum("12,3\r1 abc"));
  EXPECT_FALSE(verifyChecksum("nothing"));
}

TEST(Signal, DecodeTable) {
  struct Case {
    const char* word;
    std::optional<int> percent;
  } cases[] = {{"36", 100}, {"1B", 50}, {"00", 0}, {"FF", 100}, {"1b", 50}, {"zz", std::nullopt}, {"", std::nullopt}};
  // The word is hexadecimal in either case, and 0x36, which is 54, is full strength. So 1B is 27
  // of 54, or 50 percent, and FF is held at 100. Anything unreadable gives no value, which differs
  // from 0 percent.
  for (const auto& c : cases) EXPECT_EQ(decodeSignal(c.word), c.percent) << c.word;
}

TEST(Ping, WordCountsDecideTheFields) {
  // With four words the signal is the third; with more it is the fourth. 2A is 42 of 54, rounded
  // to 78 percent. The six-word form gives 255, the plain value of FF, where decodeSignal would
  // give 100.
  EXPECT_EQ(parsePing("STAT 87 1B X>"), (BatteryAndSignal{87, 50}));
  EXPECT_EQ(parsePing("STAT 87 -71 2A 1>"), (BatteryAndSignal{87, 78}));
  EXPECT_EQ(parsePing("STAT 87 -71 FF 1 x>"), (BatteryAndSignal{87, 255}));
  EXPECT_EQ(parsePing("STAT 87 1B>"), std::nullopt);  // 3 words
  EXPECT_EQ(parsePing("STAT 87 ERROR FF>"), std::nullopt);
  EXPECT_EQ(parsePing("STAT x 1B y>"), std::nullopt);
}

TEST(Ping, ConnectionType) {
  // Only a ping with ERROR as its third word tells the connection type; the word after it decides
  // between direct and radio.
  EXPECT_EQ(connectionTypeFromPing("STAT 87 ERROR FF"), "direct");
  EXPECT_EQ(connectionTypeFromPing("STAT 87 ERROR 2A"), "radio");
  EXPECT_EQ(connectionTypeFromPing("STAT 87 -71 2A 1"), std::nullopt);
}

TEST(Version, FirmwareNumbers) {
  // Both parts are read as numbers, so "07" becomes 7. Text without a dotted pair gives no
  // version, not a zero one.
  EXPECT_EQ(firmwareNumbers("LG4 3.07"), std::make_pair(3, 7));
  EXPECT_EQ(firmwareNumbers("LG4 v1-34"), std::nullopt);
  EXPECT_EQ(firmwareNumbers("LG4"), std::nullopt);
}

TEST(Firmware, UploaderAndEchoChecks) {
  EXPECT_EQ(firmwareFault("LG4 BOOT ++"), FirmwareFault::UploaderActive);
  EXPECT_EQ(firmwareFault("++ LG4 BOOT ++"), FirmwareFault::None);  // exactly two
  EXPECT_EQ(firmwareFault("LG4 3.07+"), FirmwareFault::None);  // one "+" passes
  EXPECT_EQ(firmwareFault("$LG4 BOOT"), FirmwareFault::UploaderWaiting);
  EXPECT_EQ(firmwareFault("get -ver"), FirmwareFault::Echo);
  EXPECT_EQ(firmwareFault("LG4 3.07"), FirmwareFault::None);
}

TEST(Traits, DigitsAreBitsWithZeroMeaningPresent) {
  // 14 is 1110 in binary, and the digits are written lowest bit first, giving "0111". The 0 in
  // front marks the first trait as present.
  EXPECT_EQ(traitDigits("14"), "0111");
  EXPECT_EQ(traitsFromDigits(traitDigits("14")), (Traits{true, false, false, false}));
  EXPECT_EQ(traitsFromDigits(traitDigits("Unsupported")), Traits{});
  // Eight ones mean that no trait is present, so a logger that does not know the request counts as
  // having none.
  EXPECT_EQ(traitDigits("Unsupported"), "11111111");
  // 65525 ends in the bits 0101, which read 1010 from the lowest, so the second and fourth traits
  // are present.
  EXPECT_EQ(traitsFromDigits(traitDigits("65525")), (Traits{false, true, false, true}));
  // Fewer bits than a trait's position: that trait is absent.
  EXPECT_EQ(traitsFromDigits(traitDigits("2")), (Traits{true, false, false, false}));
  EXPECT_EQ(traitDescriptions({true, false, false, true}),
            (std::vector<std::string>{"XStream radio installed", "GSM module installed"}));
}

TEST(Sim, StatusTable) {
  EXPECT_EQ(simStatusMessage("1"), "Reported OK");
  EXPECT_EQ(simStatusMessage("3"), "SIM is locked. Requires PIN or PUK");
  EXPECT_EQ(simStatusMessage("0"), "Unkown SIM State; No answer.");
  // An answer outside the table gets its own text, distinct from the one for no answer.
  EXPECT_EQ(simStatusMessage("9"), "Unknown response from LG4 Board.");
}

TEST(Settings, AcceptedValues) {
  struct Case {
    const char* setting;
    std::string value;
    bool accepted;
  } cases[] = {
      {"device_name", "12345678", true},       {"device_name", "123456789", false},
      {"device_id", "123456789", false},       {"serial_number", "123", false},
      {"serial_number", "1234", true},         {"serial_number", std::string(15, 'x'), true},
      {"serial_number", std::string(16, 'x'), false},
      {"auth_key", std::string(32, 'k'), true}, {"auth_key", std::string(31, 'k'), false},
      {"device_time_zone", "-47", true},       {"device_time_zone", "48", true},
      {"device_time_zone", "49", false},       {"device_time_zone", "x", false},
      {"ip_port", "0", false},                 {"ip_port", "65536", false},
      {"ip_port", "65535", true},              {"ip_port", "1", true},
      {"access_point_name", std::string(35, 'a'), true},
      {"access_point_name", std::string(36, 'a'), false},
      {"apn_password", std::string(36, 'p'), false},
      {"host_name", std::string(63, 'h'), true}, {"host_name", std::string(64, 'h'), false},
      {"device_time", "9:53:05", true},        {"device_time", "24:00:00", false},
      {"device_time", "9:53", false},          {"unknown", "x", false},
  };
  // Most cases stand in pairs on both sides of a limit: 8 characters for a name, 4 to 15 for a
  // serial number, 1 to 65535 for a port. A time needs all three parts, though the hour may have
  // one digit. An unknown setting is refused whatever its value.
  for (const auto& c : cases) EXPECT_EQ(acceptedSetting(c.setting, c.value), c.accepted) << c.setting << "=" << c.value;
}

}  // namespace
}  // namespace orvakit::comm
