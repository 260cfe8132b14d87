/*
 * Parses what a logger sends, builds dump packets and checks settings, keeping no changing state
 * between calls. Replies are cut at the prompt and split into lines or words, and the words that
 * should be numbers go through readNumber, which refuses partly numeric text, so a garbled reply
 * gives no value rather than a wrong one. makePacket and verifyChecksum share checksumOf and must
 * agree on which bytes it covers.
 */
#include "orvakit/comm/protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "orvakit/util/text.h"

namespace orvakit::comm {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string stripped(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The whole text must be a number that fits T. One leading "+" is dropped because from_chars does
// not take it; "12x", an empty text and, in base 16, a "0x" prefix give nothing.
template <class T>
std::optional<T> readNumber(std::string_view text, int base = 10) {
  T value{};
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string replyText(std::string_view raw) { return stripped(raw.substr(0, raw.find(kPrompt))); }

// The result has at least one line, even for an empty reply, which lets verifyChecksum take the
// last one unchecked. "a\r\nb\r" gives "a", "b" and an empty line.
std::vector<std::string> replyLines(std::string_view reply) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t cr = reply.find('\r', start);
    std::string_view line = reply.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start);
    if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    lines.emplace_back(line);
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
  return lines;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) result.emplace_back(text.substr(start, i - start));
  }
  return result;
}

int checksumOf(std::string_view text) {
  // Kept to 16 bits as it goes: a long text cannot overflow the sum.
  std::uint16_t sum = 0;
  // Bytes from 0x80 up count as negative: 0xE9 adds -23, and a sum of -23 wraps to 65513. The cast
  // fixes this whether or not char is signed on the platform.
  for (const char c : text) sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(c));
  return sum;
}

// The reply must come without trailing blanks, as replyText leaves it. In "0 80" the sum covers
// "0" and the blank, 48 + 32 = 80; a blank after the number would move the cut behind it and the
// check would fail.
bool verifyChecksum(std::string_view reply) {
  const auto lines = replyLines(reply);
  const auto lastWords = words(lines.back());
  if (lastWords.empty()) return false;
  const auto expected = readNumber<long long>(lastWords.back());
  const size_t blank = reply.rfind(' ');
  if (!expected || blank == std::string_view::npos) return false;
  return *expected == checksumOf(reply.substr(0, blank + 1));
}

std::string makePacket(const std::vector<std::string>& recordLines) {
  std::string packet;
  for (const auto& line : recordLines) {
    packet += line;
    packet += '\r';
  }
  packet += std::to_string(recordLines.size());
  packet += ' ';
  // Taken once the count and the blank are in the packet, since the checksum covers both. No
  // record lines give "0 80", the end of a dump.
  packet += std::to_string(checksumOf(packet));
  return packet;
}

std::optional<int> decodeSignal(std::string_view hexWord) {
  const auto value = readNumber<long long>(hexWord, 16);
  if (!value || *value < 0) return std::nullopt;
  // "1B" is 27 and gives 50 percent; "48" is 72, which gives 133 and is clamped to 100.
  const long long percent = std::llround(static_cast<double>(*value) / 54.0 * 100.0);
  return static_cast<int>(std::clamp<long long>(percent, 0, 100));
}

std::optional<BatteryAndSignal> parsePing(std::string_view raw) {
  const auto parts = words(raw.substr(0, raw.find(kPrompt)));
  for (const auto& word : parts)
    if (word == "ERROR") return std::nullopt;
  std::string batteryWord;
  std::string signalWord;
  if (parts.size() == 4) {
    batteryWord = parts[1];
    signalWord = parts[2];
  } else if (parts.size() == 5 || parts.size() == 6) {
    batteryWord = parts[1];
    signalWord = parts[3];
  } else {
    return std::nullopt;
  }
  const auto battery = readNumber<int>(batteryWord);
  if (!battery) return std::nullopt;
  // Tested before decoding, because FF is also valid hexadecimal: 255 would be clamped to 100 and
  // look like a full signal.
  if (signalWord == "FF" || signalWord == "ff") return BatteryAndSignal{*battery, 255};
  const auto signal = decodeSignal(signalWord);
  if (!signal) return std::nullopt;
  return BatteryAndSignal{*battery, *signal};
}

std::optional<std::string> connectionTypeFromPing(std::string_view reply) {
  // Here "ERROR" is required, whereas parsePing refuses a reply with that word. It is the fourth
  // word that decides.
  if (reply.find("ERROR") == std::string_view::npos) return std::nullopt;
  const auto parts = words(reply);
  if (parts.size() < 4) return std::nullopt;
  return parts[3] == "FF" ? "direct" : "radio";
}

const std::map<int, int>& baudmap() {
  // The search order also holds 4800, 2400 and 1200, which have no code here, so a lookup must
  // allow for a missing rate.
  static const std::map<int, int> map{{9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}};
  return map;
}

std::optional<std::pair<int, int>> firmwareNumbers(std::string_view versionText) {
  const auto parts = words(versionText);
  if (parts.size() < 2) return std::nullopt;
  const std::string& version = parts[1];
  const size_t dot = version.find('.');
  // Exactly one dot is allowed. Both sides are read as integers, so 2.10 gives 2 and 10, not the
  // same as 2.1.
  if (dot == std::string::npos || version.find('.', dot + 1) != std::string::npos) return std::nullopt;
  const auto major = readNumber<int>(std::string_view(version).substr(0, dot));
  const auto minor = readNumber<int>(std::string_view(version).substr(dot + 1));
  if (!major || !minor) return std::nullopt;
  return std::pair{*major, *minor};
}

// Writes the lowest bit first, so the digit at position k belongs to trait k. A reply of 10,
// binary 1010, gives "0101": the first and third traits are present.
std::string traitDigits(std::string_view reply) {
  const auto value = readNumber<long long>(stripped(reply));
  if (!value || *value < 0) return "11111111";
  std::string digits;
  for (long long rest = *value; rest > 0; rest >>= 1) digits += (rest & 1) ? '1' : '0';
  // The loop writes nothing for 0, and an empty text would mean no traits; "0" marks the first one
  // as present.
  if (digits.empty()) digits.push_back('0');
  return digits;
}

Traits traitsFromDigits(std::string_view digits) {
  auto present = [&](size_t k) { return k < digits.size() && digits[k] == '0'; };
  // Filled by position, so the order of the fields in Traits must follow the bit order.
  return {present(0), present(1), present(2), present(3)};
}

std::vector<std::string> traitDescriptions(const Traits& traits) {
  std::vector<std::string> lines;
  if (traits.hasMaxStream) lines.emplace_back("XStream radio installed");
  if (traits.has35VExcitation) lines.emplace_back("Supports 3 & 5V excitation");
  if (traits.hasPCBTestButton) lines.emplace_back("PCB has a TEST button");
  if (traits.hasGSMRadio) lines.emplace_back("GSM module installed");
  return lines;
}

FirmwareFault firmwareFault(std::string_view versionText) {
  size_t plus = 0;
  for (const char c : versionText) plus += c == '+';
  if (plus == 2) return FirmwareFault::UploaderActive;
  if (versionText.find('$') != std::string_view::npos) return FirmwareFault::UploaderWaiting;
  // Matches only the exact text, so the caller must strip the reply first.
  if (versionText == "get -ver") return FirmwareFault::Echo;
  return FirmwareFault::None;
}

std::string simStatusMessage(std::string_view answer) {
  static const std::map<std::string, std::string, std::less<>> table{
      {"0", "Unkown SIM State; No answer."},     {"1", "Reported OK"},
      {"2", "SIM not installed."},               {"3", "SIM is locked. Requires PIN or PUK"},
      {"4", "SIM reports a failure."},           {"5", "SIM is busy."},
      {"6", "SIM is wrong."},                    {"7", "Generic SIM Error."}};
  const auto found = table.find(answer);
  return found == table.end() ? "Unknown response from LG4 Board." : found->second;
}

// A setting without a branch here is refused. Texts are measured with utf8Length instead of their
// byte count, and numbers must fill the whole value.
bool acceptedSetting(std::string_view setting, std::string_view value) {
  const size_t length = utf8Length(value);
  auto integerIn = [&](long low, long high) {
    const auto number = readNumber<long>(value);
    return number && *number >= low && *number <= high;
  };
  if (setting == "device_name" || setting == "device_id") return length <= 8;
  if (setting == "serial_number") return length >= 4 && length <= 15;
  if (setting == "auth_key") return length == 32;
  if (setting == "device_time_zone") return integerIn(-47, 48);
  if (setting == "access_point_name" || setting == "apn_user_name" || setting == "apn_password") return length <= 35;
  if (setting == "host_name") return length <= 63;
  if (setting == "ip_port") return integerIn(1, 65535);
  if (setting == "device_time") {
    // H:M:S, each number with or without its leading zero.
    std::vector<int> fields;
    std::string_view rest = value;
    // Each round reads one field up to the next colon. "7:05:00" passes; "7:05" fails the count of
    // three, and "7:05:" fails at once because its last field is empty.
    while (true) {
      const size_t colon = rest.find(':');
      const auto number = readNumber<int>(rest.substr(0, colon));
      if (!number || *number < 0) return false;
      fields.push_back(*number);
      if (colon == std::string_view::npos) break;
      rest = rest.substr(colon + 1);
    }
    return fields.size() == 3 && fields[0] < 24 && fields[1] < 60 && fields[2] < 60;
  }
  return false;
}

std::string quotedReply(std::string_view reply) {
  constexpr size_t kShown = 60;
  std::string quoted = "\"";
  // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and would
  // be shown as "?".
  for (const char c : reply.substr(0, kShown)) quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  quoted += '"';
  if (reply.size() > kShown) quoted += "... (" + std::to_string(reply.size()) + " bytes)";
  return quoted;
}

}  // namespace orvakit::comm
