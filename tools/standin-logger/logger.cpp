/*
 * Plays a data logger that is driven by text commands: handle() takes one command and gives back
 * an answer, or nothing when a configured fault keeps the logger mute. Faults that concern the
 * whole exchange are settled in handle(); answer() then matches the command, and packet() builds
 * the blocks of a record dump. The members carry state from one command to the next, so order
 * matters: "ack" needs a running dump, "yes" an earlier "erase -y". Records are not stored but
 * computed from their number, the settings and the clock.
 */
#include "logger.h"

#include <cstdio>
#include <limits>
#include <map>
#include <utility>

#include "orvakit/comm/protocol.h"
#include "standin/raw_readings.h"

namespace standin {
namespace {

// Answers end with a line break and the prompt, as the loggers' firmware sends them.
constexpr const char* kEnd = "\r\n>";

// Checks the length only, so the caller must have matched the prefix first. A command that ends
// with its prefix gives an empty value.
std::string afterPrefix(const std::string& command, const std::string& prefix) {
  return command.size() > prefix.size() ? command.substr(prefix.size()) : std::string();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The whole text must be a number: "12" passes, "12x" is refused because stol stops after two
// characters. Empty and out-of-range text makes stol throw, which also ends as no value.
std::optional<long> number(const std::string& text) {
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

StandinLogger::StandinLogger(LoggerSettings settings, LoggerFaults faults)
    : settings_(std::move(settings)), faults_(std::move(faults)) {
  if (faults_.onlyRate) rate_ = *faults_.onlyRate;
  // Kept as a distance from the system's time, not as a fixed time, so the logger's clock goes on
  // running from the value it was set to.
  if (settings_.clock) clockOffset_ = *settings_.clock - orvakit::getOrvaSec();
  // Serial form of the traits: a trait is present when its bit is 0.
  traits_ = 0xFFFF & ~(1 << 1);  // 3 & 5 V excitation
  if (settings_.gsm) traits_ &= ~(1 << 3);
  factorySettings();
}

// Runs at construction and again on "post -init". Serial number, name, clock, traits, sensors and
// records are left as they are. The keys of values_ are complete "get" commands, so answer() can
// look up a command as it arrives.
void StandinLogger::factorySettings() {
  wake_ = 300;
  depths_ = "10 20 30 40 50";
  values_ = {{"get -devid", "D3004211"},
             {"get -authkey", "0123456789abcdef0123456789abcdef"},
             {"get -tz", "-7"},
             {"get -apn", "internet.example"},
             {"get -user", ""},
             {"get -host", "data.orvane.example"},
             {"get -ipport", "8080"},
             {"get -rmode", "2"},
             {"get -rch", "12"},
             {"get -rsch", "1f"},
             {"get -rver", "1.83"},
             {"get -report", "0"}};  // reports nothing until told when
}

orvakit::OrvaSeconds StandinLogger::now() const { return orvakit::getOrvaSec() + clockOffset_; }

// Worked out from the clock at each call, so setting the clock moves the records too. With the
// clock at 1000, an interval of 300 and 3 records, the last is at 900 and the first at 300.
orvakit::OrvaSeconds StandinLogger::firstRecordTime() const {
  // The records end at the last full interval before the logger's clock.
  const orvakit::OrvaSeconds last = now() / settings_.interval * settings_.interval;
  return last - (settings_.records - 1) * settings_.interval;
}

// Record numbers start at 1, while the reading's index starts at 0, hence rid - 1. The line is the
// time followed by five readings, one for each port, separated by commas.
std::string StandinLogger::recordLine(long rid) const {
  std::string line = std::to_string(firstRecordTime() + (rid - 1) * settings_.interval);
  for (int port = 1; port <= 5; ++port) {
    line += ',';
    line += std::to_string(rawReading(settings_.sensors[static_cast<size_t>(port - 1)], port, rid - 1));
  }
  return line;
}

// The ordinary answer: no extra wait and no change of line rate. Answers that need either, or that
// must go out without the prompt, build their Answer themselves.
Answer StandinLogger::reply(const std::string& text) const { return Answer{text + kEnd, 0, std::nullopt}; }

std::optional<Answer> StandinLogger::handle(const std::string& command) {
  if (lineFault() != LineFault::None) return std::nullopt;
  if (faults_.silent || dropped_) return std::nullopt;
  // Set after the check at the top, so the command that triggers the line fault still gets past
  // that check itself.
  if (faults_.lineFault != LineFault::None && command == faults_.lineFaultCommand) lineFaultStarted_ = true;
  if (faults_.echo && command != "ping -stat") return Answer{command + "\r>", 0, std::nullopt};
  // Any command other than "ack" and "nack" abandons a running dump; a later "ack" then gets ERROR
  // until a new dump is started.
  if (dumping_ && command != "ack" && command != "nack") dumping_ = false;
  return answer(command);
}

// A resend keeps packetStart_ and packetNumber_, so it covers the same record numbers as the
// packet before. With 25 records and a packet size of 10, the packets start at records 1, 11 and
// 21, and the next "ack" brings an empty one.
Answer StandinLogger::packet(bool resend) {
  if (!resend) {
    packetStart_ = nextRid_;
    ++packetNumber_;
  }
  std::vector<std::string> lines;
  long rid = packetStart_;
  const long last = faults_.endlessDump ? std::numeric_limits<long>::max() : settings_.records;
  for (; rid <= last && rid < packetStart_ + packetSize_; ++rid)
    lines.push_back(faults_.badTime == rid ? "12x4" + recordLine(rid) : recordLine(rid));
  nextRid_ = rid;
  std::string text = orvakit::comm::makePacket(lines);
  if (faults_.hollowPackets && packetNumber_ > 1 && !lines.empty()) {
    // The count line of the records, without the records.
    text = std::to_string(lines.size()) + ' ';
    // The checksum is taken over the count and its trailing space before it is appended, so it
    // fits the shortened text and only the missing records give the packet away.
    text += std::to_string(orvakit::comm::checksumOf(text));
  }
  // A packet of the "once" kind is corrupt when first sent; the repair ("nack") sends it whole.
  const bool corrupt = faults_.corruptAlways.count(packetNumber_) ||
                       (faults_.corruptOnce.count(packetNumber_) && corruptedOnce_.insert(packetNumber_).second);
  // Done after the packet is built, so its checksum no longer fits the text. Flipping this bit
  // turns a '0' into a '4', for example, which is still a digit.
  if (corrupt && text.size() > 2) text[1] = static_cast<char>(text[1] ^ 0x04);  // one wrong bit on the line
  // An empty packet marks the end of the dump, so a further "ack" or "nack" gets ERROR.
  if (lines.empty()) dumping_ = false;
  ++packetsSent_;
  // packetsSent_ counts resends too, unlike packetNumber_. With a limit of 2, the third packet
  // sent stops halfway without a prompt, and dropped_ then keeps handle() from answering.
  if (faults_.dropAfter && packetsSent_ > *faults_.dropAfter) {
    dropped_ = true;
    return Answer{text.substr(0, text.size() / 2), 0, std::nullopt};
  }
  return reply(text);
}

// The first match wins, so commands with an effect of their own must stand before the general "set
// -" branch and the lookup in values_. What nothing matches ends in ERROR.
std::optional<Answer> StandinLogger::answer(const std::string& command) {
  if (command.empty()) return Answer{">", 0, std::nullopt};
  if (command == "get -ver") {
    if (faults_.errorVersion) return reply("ERROR");
    if (faults_.uploaderActive) return reply("LG4 BOOT ++");
    if (faults_.uploaderWaiting) return reply("$LG4 BOOT");
    return reply(settings_.version);
  }
  // Very old firmware answers "get -ver" with "?"; its help text names the version first.
  if (command == "help") return reply((settings_.version == "?" ? "LG4 v1-34" : settings_.version) + "\rget set dump erase post ping gsm");
  if (command == "get -sn") return reply(settings_.serial);
  if (startsWith(command, "set -sn ")) {
    settings_.serial = afterPrefix(command, "set -sn ");
    return reply("OK");
  }
  if (command == "get -name") return reply(settings_.name);
  if (startsWith(command, "set -name ")) {
    settings_.name = afterPrefix(command, "set -name ");
    return reply("OK");
  }
  if (command == "get -sec") return reply(std::to_string(now()));
  if (startsWith(command, "set -sec ")) {
    if (const auto value = number(afterPrefix(command, "set -sec "))) {
      clockOffset_ = *value - orvakit::getOrvaSec();
      return reply("OK");
    }
    return reply("ERROR");
  }
  if (command == "get -t") {
    const auto fields = orvakit::orvaFields(now());
    char text[80];
    std::snprintf(text, sizeof text, "Date\\Time: %d-%d-%d %d:%d:%d", fields.year, fields.month, fields.day,
                  fields.hour, fields.minute, fields.second);
    return reply(text);
  }
  if (command == "get -d") return reply(orvakit::orvaToAsciiOrva(now()).first);
  if (startsWith(command, "set -t ") || startsWith(command, "set -d ")) {
    // Keeps the other half of the clock: the time of day or the date.
    const auto current = orvakit::orvaToAsciiOrva(now());
    const std::string value = command.substr(7);
    // Both prefixes are 7 characters long, and the character at index 5 tells them apart. "set -t"
    // joins the current date with the new time, "set -d" the new date with the current time. Text
    // that cannot be parsed throws before the offset is assigned, so the clock stays as it was.
    const std::string text = "x " + (command[5] == 't' ? current.first + " " + value : value + " " + current.second);
    try {
      clockOffset_ = orvakit::parseOrvaTimeStr(text) - orvakit::getOrvaSec();
      return reply("OK");
    } catch (const std::exception&) {
      return reply("ERROR");
    }
  }
  if (command == "get -batt") return reply(std::to_string(faults_.lowBattery ? 5 : settings_.battery));
  if (command == "ping -stat") {
    const int battery = faults_.lowBattery ? 5 : settings_.battery;
    if (settings_.radioLink) return reply("STAT " + std::to_string(battery) + " -71 2A 1");
    return reply("STAT " + std::to_string(battery) + " ERROR FF");
  }
  if (startsWith(command, "set -baud ")) {
    static const std::map<std::string, int> rates{{"0", 9600}, {"1", 19200}, {"2", 38400}, {"3", 57600}, {"4", 115200}};
    const auto found = rates.find(afterPrefix(command, "set -baud "));
    if (found == rates.end() || faults_.onlyRate) return reply("ERROR");
    if (faults_.lowBattery) return reply("LOW BAT");
    // The answer goes out at the old rate; the logger then follows.
    Answer switched{"OK\r\n", 0, found->second};
    // The answer above already carries the new rate. It also leaves out the prompt that reply()
    // would add.
    rate_ = found->second;
    return switched;
  }
  if (command == "post") return reply("POST OK: memory OK, clock OK, sensors 5/5");
  if (command == "post -init") return factorySettings(), reply("OK");
  if (command == "get -w") return reply(std::to_string(wake_));
  if (startsWith(command, "set -w ")) {
    if (const auto value = number(afterPrefix(command, "set -w "))) {
      wake_ = *value;
      return reply("OK");
    }
    return reply("ERROR");
  }
  if (command == "get -ports") {
    std::string text;
    for (const int sensor : settings_.sensors) {
      if (!text.empty()) text += ' ';
      text += std::to_string(sensor);
    }
    return reply(text);
  }
  if (startsWith(command, "set -ports ")) {
    const auto parts = orvakit::comm::words(afterPrefix(command, "set -ports "));
    // A word that is no number leaves its port unchanged, and the answer is still OK: "7 x 9" sets
    // ports 1 and 3. Since recordLine() reads these sensors, the change shows in the existing
    // records as well.
    for (size_t i = 0; i < parts.size() && i < 5; ++i)
      if (const auto value = number(parts[i])) settings_.sensors[i] = static_cast<int>(*value);
    return reply("OK");
  }
  if (command == "get -depth") return reply(depths_);
  if (startsWith(command, "set -depth ")) {
    depths_ = afterPrefix(command, "set -depth ");
    return reply("OK");
  }
  if (command == "get -lat") return reply(latitude_);
  if (command == "get -long") return reply(longitude_);
  if (command == "get -site") return reply(site_);
  if (startsWith(command, "set -lat ")) return latitude_ = afterPrefix(command, "set -lat "), reply("OK");
  if (startsWith(command, "set -long ")) return longitude_ = afterPrefix(command, "set -long "), reply("OK");
  if (startsWith(command, "set -site ")) return site_ = afterPrefix(command, "set -site "), reply("OK");
  if (command == "get -trait") return reply(std::to_string(traits_));
  // A cleared bit means present, so adding the trait clears bit 3: 65533 becomes 65525. The "gsm
  // -" commands below test the same bit.
  if (command == "set -trait +gsm") return traits_ &= ~(1 << 3), reply("OK");
  if (command == "set -trait !gsm") return traits_ |= (1 << 3), reply("OK");
  // Erasing keeps the record count and moves this lower bound. After erasing 100 records, first is
  // 101 and stored is 0.
  const long first = erasedBefore_ + 1;
  const long stored = settings_.records - erasedBefore_;
  if (command == "dump -enum -all") return reply(std::to_string(stored));
  if (startsWith(command, "dump -enum -range ")) {
    const auto from = number(afterPrefix(command, "dump -enum -range "));
    if (!from) return reply("ERROR");
    // A start before the first kept record is raised to it, and one past the end gives 0 instead
    // of a negative count. With 100 records and none erased, starting at 95 gives 6.
    return reply(std::to_string(std::max(0L, settings_.records - std::max(*from, first) + 1)));
  }
  if (command == "dump -rid") return reply(std::to_string(settings_.records));
  if (startsWith(command, "dump -all ") || startsWith(command, "dump -range ")) {
    const auto parts = orvakit::comm::words(command);
    const bool range = parts[1] == "-range";
    const auto from = range && parts.size() == 4 ? number(parts[2]) : std::optional<long>(first);
    const auto size = number(parts.back());
    if (!from || !size || *size <= 0) return reply("ERROR");
    dumping_ = true;
    // packet(false) takes its start from nextRid_ and raises packetNumber_ before use, so the
    // first packet of each dump is number 1. "dump -range 50 10" starts at record 50 with ten
    // records a packet.
    nextRid_ = std::max(*from, first);
    packetSize_ = static_cast<int>(*size);
    packetNumber_ = 0;
    packetsSent_ = 0;
    ackErrored_.clear();
    return packet(false);
  }
  if (command == "ack" || command == "nack") {
    if (!dumping_) return reply("ERROR");
    // The fault names the packet that the "ack" would fetch. For packet 3, the first "ack" after
    // packet 2 gets ERROR and changes nothing in the dump; the next one gets packet 3.
    if (command == "ack" && faults_.errorAck.count(packetNumber_ + 1) && !ackErrored_.count(packetNumber_ + 1)) {
      ackErrored_.insert(packetNumber_ + 1);
      return reply("ERROR");
    }
    return packet(command == "nack");
  }
  if (command == "erase -y") {
    eraseAsked_ = true;
    return reply("Erase all records? Type yes");
  }
  if (command == "yes") {
    // Erasing takes two steps. Other commands in between do not cancel the question, but each
    // "yes" uses it up.
    if (!eraseAsked_) return reply("ERROR");
    eraseAsked_ = false;
    erasedBefore_ = settings_.records;
    // Erasing the flash takes the logger a while before it confirms.
    return Answer{std::string("ERASED") + kEnd, 1.5, std::nullopt};
  }
  if (startsWith(command, "set -padc ")) return reply("OK");
  if (command == "teltst") return reply("TELTST S23 OK");
  if (startsWith(command, "set -rsch ")) return values_["get -rsch"] = afterPrefix(command, "set -rsch "), reply("OK");
  if (startsWith(command, "set -passwd ")) return reply("OK");
  // The plain settings: "set -x value" stores what "get -x" gives.
  if (startsWith(command, "set -")) {
    const auto space = command.find(' ', 5);
    // The key is the option's name without its value: "set -apn my.net" becomes "get -apn".
    // Without a value the setting is stored empty. An unknown name is not added but falls through
    // to ERROR.
    const std::string key = "get " + command.substr(4, space == std::string::npos ? std::string::npos : space - 4);
    if (values_.count(key)) {
      values_[key] = space == std::string::npos ? "" : command.substr(space + 1);
      return reply("OK");
    }
  }
  if (values_.count(command)) return reply(values_[command]);
  if (startsWith(command, "gsm -")) {
    if (traits_ & (1 << 3)) return reply("ERROR");
    if (command == "gsm -init") return gsmOn_ = true, gprsPolls_ = 0, ipPolls_ = 0, reply("OK");
    if (command == "gsm -off") return gsmOn_ = false, reply("OK");
    if (command == "gsm -sim") return reply(settings_.simAnswer);
    if (command == "gsm -iccid") return reply("8901260123456789012");
    if (command == "gsm -imei") return reply("356938035643809");
    if (command == "gsm -fwver") return reply("SIM800 R14.18");
    if (command == "gsm -rssi") return reply("18");
    if (command == "gsm -carrier") return reply("Orvane Mobile");
    if (command == "gsm -testcall") return reply("OK");
    // The first two polls after "gsm -init" give 2 and the third gives the configured answer, so a
    // caller has to poll repeatedly.
    if (command == "gsm -gprs") return reply(std::to_string(++gprsPolls_ < 3 ? 2 : settings_.gprsAnswer));
    if (command == "gsm -callip") return ipPolls_ = 0, reply("OK");
    if (command == "gsm -udp" || command == "gsm -udpt") return reply("OK");
    if (command == "gsm -ack") return reply(gsmOn_ ? "1" : "0");
  }
  // Answers "NOT SET" twice before it gives an address. "gsm -init" and "gsm -callip" start the
  // count again.
  if (command == "get -ipadd") return reply(++ipPolls_ < 3 ? "NOT SET" : "10.64.12.7");
  return reply("ERROR");
}

}  // namespace standin
