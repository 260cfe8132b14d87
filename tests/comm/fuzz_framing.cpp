// libFuzzer target: the loggers' reply framing and dump-packet checksum on arbitrary bytes.
// Built with clang's fuzzer instrumentation apart from the main build (tests/comm/CMakeLists.txt).
//
// Every input is read three ways: as a raw reply (framing, checksum, keep-alive and version
// readers must not fail on it), as the record lines of a packet (the packet made of them must
// pass its own check and give the lines back), and as the place of a one-byte fault in that
// packet (a changed byte among the record lines must always be caught).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/comm/protocol.h"

namespace comm = orvakit::comm;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void readAsReply(std::string_view raw) {
  const std::string text = comm::replyText(raw);
  check(text.find(comm::kPrompt) == std::string::npos);
  check(!comm::replyLines(text).empty());
  comm::verifyChecksum(text);
  comm::verifyChecksum(raw);
  comm::parsePing(raw);
  comm::connectionTypeFromPing(text);
  comm::firmwareNumbers(text);
  comm::traitsFromDigits(comm::traitDigits(text));
  if (const auto signal = comm::decodeSignal(text)) check(*signal >= 0 && *signal <= 100);
}

// Record lines as a logger could send them: no CR, LF or prompt inside a line.
std::vector<std::string> recordLinesOf(std::string_view data) {
  std::vector<std::string> lines(1);
  for (const char c : data) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r' && c != comm::kPrompt) lines.back() += c;
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

void roundTrip(const std::vector<std::string>& lines, std::uint8_t faultPlace, std::uint8_t faultByte) {
  const std::string packet = comm::makePacket(lines);
  check(comm::verifyChecksum(packet));
  std::vector<std::string> back = comm::replyLines(packet);
  back.pop_back();  // the checksum line
  check(back == lines);
  // Through the framing as the link reads it, when nothing at the front is white space.
  if (!lines.empty() && !lines.front().empty() && comm::words(lines.front().substr(0, 1)).size() == 1)
    check(comm::verifyChecksum(comm::replyText(packet + "\r\n>")));
  // A byte changed among the record lines changes the sum by less than 256: always caught.
  const size_t recordBytes = packet.rfind('\r') == std::string::npos ? 0 : packet.rfind('\r') + 1;
  if (recordBytes == 0) return;
  std::string faulty = packet;
  const size_t at = faultPlace % recordBytes;
  if (faulty[at] == static_cast<char>(faultByte)) return;
  faulty[at] = static_cast<char>(faultByte);
  check(!comm::verifyChecksum(faulty));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  readAsReply(text);
  if (size >= 2) roundTrip(recordLinesOf(text.substr(2)), data[0], data[1]);
  return 0;
}
