#include "orvakit/comm/serial_comm.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "orvakit/util/console.h"
#include "orvakit/util/log.h"

namespace orvakit::comm {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps these spans right even when the system time is set during a wait.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::chrono::milliseconds milliseconds(double seconds) {
  return std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

platform::SerialPort::Timeout portTimeoutOf(const SerialCommOptions& options) {
  return {.read = milliseconds(options.timeout), .write = milliseconds(options.writeTimeout)};
}

// Takes the whole text or nothing. from_chars stops at the first character that does not fit, so
// the end check turns "12 rec" into no value instead of 12. A leading blank, a plus sign, an empty
// text or a number too large for a long gives no value either.
std::optional<long> readLong(std::string_view text, int base = 10) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Turns an unreadable number into the same error kind as a silent line, so callers handle both in
// one place.
long requireLong(const std::string& reply, int base = 10) {
  const auto value = readLong(reply, base);
  if (!value) throw CommError(CommError::Kind::Communication, "Unexpected answer from the device: " + quotedReply(reply));
  return *value;
}

// A command or exchange is on the line while this lives; a keep-alive shot that comes meanwhile
// (through the owner's event pump) waits for the next silence instead of talking in between.
class LineInUse {
 public:
  // The former state is saved because these objects nest: getSmartDump holds one while each query
  // inside it makes another. If the inner one simply cleared the flag, a ping could slip in
  // between two packets.
  explicit LineInUse(bool& busy) : busy_(busy), was_(busy) { busy_ = true; }
  ~LineInUse() { busy_ = was_; }
  LineInUse(const LineInUse&) = delete;
  LineInUse& operator=(const LineInUse&) = delete;

 private:
  bool& busy_;
  bool was_;
};

std::string noDeviceText(const std::string& label) {
  return "No device was found on " + label +
         ".\nPlease make sure your device is turned on and connected properly to your computer.";
}

}  // namespace

SerialComm::SerialComm(SerialCommOptions options) : options_(std::move(options)) {}

SerialComm::~SerialComm() {
  // The timer's callback holds `this`, so a shot still pending here would run on a destroyed link.
  if (options_.keepAliveTimer) options_.keepAliveTimer->stop();
}

// When the owner supplies cancelQuery, it alone decides, and neither setCancelled nor the "DoQuit"
// message has an effect on the result.
bool SerialComm::cancelled() const { return options_.cancelQuery ? options_.cancelQuery() : cancelled_; }

void SerialComm::pump() {
  if (options_.pumpEvents) options_.pumpEvents();
}

void SerialComm::smartsleep(double seconds) {
  // A step ends early when input arrives, so that a reply is read as soon as it is there.
  pump();
  if (port_.isOpen()) {
    port_.waitReadable(milliseconds(seconds));
  }
}

double SerialComm::portTimeout() const { return std::chrono::duration<double>(port_.timeout().read).count(); }

void SerialComm::setPortTimeout(double seconds) {
  auto timeout = port_.timeout();
  timeout.read = milliseconds(seconds);
  port_.setTimeout(timeout);
}

SerialComm::PortTimeoutScope::PortTimeoutScope(SerialComm& link, double seconds)
    : link_(link), before_(link.portTimeout()) {
  link_.setPortTimeout(seconds);
}

SerialComm::PortTimeoutScope::~PortTimeoutScope() { link_.setPortTimeout(before_); }

std::string SerialComm::awaitFirstBytes() {
  const double limit = portTimeout();
  const auto start = Clock::now();
  while (true) {
    if (const size_t waiting = port_.bytesWaiting()) return port_.read(waiting);
    const double left = limit - secondsSince(start);
    if (left <= 0) return {};
    smartsleep(std::min(left, options_.waitStep));
  }
}

// Called before a command so that the rest of an earlier, late or broken reply is not taken for
// the answer to the new one.
void SerialComm::discardAll() {
  port_.discardInput();
  port_.discardOutput();
}

void SerialComm::sendLine(std::string_view text) {
  std::string line(text);
  line += '\r';
  port_.write(line);
}

void SerialComm::connect() {
  const int* index = std::get_if<int>(&options_.port);
  std::string name;
  if (index) {
    portLabel_ = platform::serialPortLabel(*index);
    std::optional<std::string> found;
    try {
      found = platform::serialPortName(*index);
    } catch (const platform::PlatformError& error) {
      throw CommError(CommError::Kind::NoDevice, noDeviceText(portLabel_) + "\n(" + error.what() + ")");
    }
    if (!found) throw CommError(CommError::Kind::NoDevice, noDeviceText(portLabel_));
    name = *found;
    portLabel_ = platform::serialPortLabel(*index, name);
  } else {
    name = std::get<std::string>(options_.port);
    portLabel_ = name;
  }
  connectionType_ = "direct";
  try {
    port_.open(name, 9600, portTimeoutOf(options_));
  } catch (const platform::SerialPortError& error) {
    if (error.kind() == platform::SerialPortError::Kind::NotFound)
      throw CommError(CommError::Kind::NoDevice, noDeviceText(portLabel_));
    if (error.kind() == platform::SerialPortError::Kind::Busy)
      throw CommError(CommError::Kind::Communication, portLabel_ + " is in use by another program.");
    throw CommError(CommError::Kind::Communication, error.what());
  }
  const auto rate = findCurBaud();
  if (!rate) {
    port_.close();
    throw CommError(CommError::Kind::NoDevice, noDeviceText(portLabel_));
  }
  try {
    identifyFirmware();
  } catch (...) {
    port_.close();
    throw;
  }
  doQuit_ = bus().subscribe("DoQuit", [this](const std::any&) { cancelled_ = true; });
}

std::string SerialComm::query(std::string_view command) {
  const LineInUse inUse(busy_);
  for (int attempt = 0; attempt < options_.numRetries; ++attempt) {
    try {
      discardAll();
      updateTimer();
      sendLine(command);
      std::string raw = awaitFirstBytes();
      if (raw.empty()) continue;
      const auto first = Clock::now();
      bool complete = raw.find(kPrompt) != std::string::npos;
      while (!complete) {
        if (secondsSince(first) > options_.timeout) break;
        smartsleep(options_.waitStep);
        updateTimer();
        if (const size_t waiting = port_.bytesWaiting()) {
          raw += port_.read(waiting);
          complete = raw.find(kPrompt) != std::string::npos;
        }
      }
      if (!complete) continue;
      discardAll();
      updateTimer();
      return replyText(raw);
    } catch (const platform::SerialPortError& error) {
      log0({"SerialComm", "query", std::string(command), error.what()});
    }
  }
  throw CommError(CommError::Kind::Communication, kCommunicationError);
}

std::string SerialComm::passivequery(std::string_view command) { return query(command); }

std::optional<std::string> SerialComm::readUntil(char end, bool serviceEvents) {
  std::string raw;
  const auto start = Clock::now();
  const double limit = portTimeout();
  while (true) {
    if (const size_t waiting = port_.bytesWaiting()) {
      raw += port_.read(waiting);
      const size_t at = raw.find(end);
      if (at != std::string::npos) return raw.substr(0, at + 1);
    }
    const double left = limit - secondsSince(start);
    if (left <= 0) return std::nullopt;
    if (serviceEvents) pump();
    port_.waitReadable(milliseconds(std::min(left, options_.waitStep)));
  }
}

std::string SerialComm::simpleCmd() { return query(""); }

// The signal is the fourth word of the ping reply; a shorter reply gives no value instead of an
// error.
std::optional<int> SerialComm::getSignal() {
  const auto parts = words(query("ping -stat"));
  if (parts.size() < 4) return std::nullopt;
  return decodeSignal(parts[3]);
}

// A failed query becomes "no type", and isDirectConnection() then answers false.
std::optional<std::string> SerialComm::queryConnectionType() {
  try {
    return connectionTypeFromPing(query("ping -stat"));
  } catch (const CommError&) {
    return std::nullopt;
  }
}

void SerialComm::updateConnectionType() { connectionType_ = queryConnectionType(); }

DeviceInfo SerialComm::getInfo() {
  DeviceInfo info;
  info.version = query("get -ver");
  info.sn = query("get -sn");
  if (info.sn.empty()) info.sn = "<not assigned>";
  info.decatime = requireLong(query("get -sec"));
  info.battery = query("get -batt");
  info.measurements = getNumRecords();
  info.firmwareStatus = query("post");
  return info;
}

std::string SerialComm::setTime(OrvaSeconds time) { return query("set -sec " + std::to_string(time)); }

// Reads the first word of the reply and ignores what follows it. An empty reply goes to
// requireLong as it is, so that the error quotes it.
long SerialComm::getNumRecords(std::optional<long> fromRecordId) {
  const std::string reply =
      query(fromRecordId ? "dump -enum -range " + std::to_string(*fromRecordId) : std::string("dump -enum -all"));
  const auto parts = words(reply);
  return requireLong(parts.empty() ? reply : parts.front());
}

// The tenth outweighs the fixed margin from 1000 records upwards: 500 announced allow 500 + 100 =
// 600, and 5000 allow 5000 + 500 = 5500.
long dumpRecordLimit(long recordsAnnounced) {
  return recordsAnnounced + std::max(kDumpMarginRecords, recordsAnnounced / 10);
}

// Both comparisons are strict, so with 500 announced the 600th record still passes and the 601st
// fails. Without these bounds a logger that keeps answering "ack" but sends no end mark would keep
// the dump loop running.
void SerialComm::checkDumpBounds(long recordsSoFar, long recordsAnnounced, double secondsWithoutRecords) const {
  const std::string stopped = " The dump was stopped and none of its records were kept; please try again.";
  if (recordsSoFar > dumpRecordLimit(recordsAnnounced))
    throw CommError(CommError::Kind::CorruptData,
                    "The logger announced " + std::to_string(recordsAnnounced) + " records but has sent " +
                        std::to_string(recordsSoFar) + " without ending its dump." + stopped);
  if (secondsWithoutRecords > options_.dumpStallSeconds)
    throw CommError(CommError::Kind::CorruptData,
                    "The logger has sent no record for " + std::to_string(static_cast<long>(secondsWithoutRecords)) +
                        " seconds without ending its dump." + stopped);
}

// Asks for the record count, raises the rate, then fetches packets: "ack" asks for the next one
// and "nack" for the same one again. Lines join the result after their packet's checksum holds.
// Cancelling empties the result and is reported as a status, as is a failed count at the start;
// later failures are thrown.
DumpResult SerialComm::getSmartDump(std::optional<long> fromRecordId) {
  constexpr int kPacketSize = 30;
  const LineInUse inUse(busy_);  // a ping between two packets would end the logger's dump
  DumpResult result;
  long recordsInAll = 0;
  try {
    // Asked before the rate changes, so a dead link shows here while nothing has been altered. The
    // count also feeds the bounds and the progress figures.
    recordsInAll = getNumRecords(fromRecordId);
  } catch (const CommError&) {
    log0({"SerialComm", "getSmartDump", "lost connection"});
    result.status = DumpResult::Status::LostConnection;
    return result;
  }
  // A virtual call: a derived link may check the new rate and throw before any packet is
  // requested.
  changeBaud(options_.maxbaud);
  if (cancelled()) {
    result.status = DumpResult::Status::Cancelled;
    return result;
  }
  const auto start = Clock::now();
  auto lastProgress = start;  // when the last record arrived
  int packetNumber = 1;
  auto corrupted = [&]() {
    return CommError(CommError::Kind::CorruptData,
                     "Packet " + std::to_string(packetNumber) + " of the dump (after record " +
                         std::to_string(result.lines.size()) + ") stayed corrupted after " +
                         std::to_string(options_.numRetries) +
                         " repairs. The dump was stopped and none of its records were kept; please try again.");
  };
  auto recordLinesOf = [](const std::string& reply) {
    auto lines = replyLines(reply);
    lines.pop_back();  // the checksum line
    return lines;
  };
  const std::string first = fromRecordId ? "dump -range " + std::to_string(*fromRecordId) + " " +
                                               std::to_string(kPacketSize)
                                         : "dump -all " + std::to_string(kPacketSize);
  std::string reply;
  bool valid = false;
  // A damaged first packet is repaired by giving the whole dump command again; "nack" is used from
  // the second packet on.
  for (int attempt = 0; attempt < options_.numRetries && !valid; ++attempt) {
    reply = query(first);
    valid = verifyChecksum(reply);
  }
  if (!valid) {
    result.lines.clear();
    throw corrupted();
  }
  auto lines = recordLinesOf(reply);
  result.lines.insert(result.lines.end(), lines.begin(), lines.end());
  // The last line tells whether more follows: the end mark stops the loop. recordLinesOf drops
  // that last line in either case, so it does not land among the records.
  while (replyLines(reply).back() != kEndOfDump) {
    // Gives the owner's events a chance to raise the cancel flag that is read next.
    pump();
    if (cancelled()) {
      result.lines.clear();
      result.status = DumpResult::Status::Cancelled;
      return result;
    }
    ++packetNumber;
    reply = query("ack");
    for (const auto& line : replyLines(reply)) {
      // An "ERROR" line gets one more "ack". The break is needed because the loop walks the lines
      // of the old reply; the new one is judged by its checksum below.
      if (line == "ERROR") {
        reply = query("ack");
        break;
      }
    }
    // The condition tests the checksum before each "nack", so a good packet costs no repair, and
    // one that stays bad gets numRetries of them before the check below fails the dump.
    for (int repair = 0; repair < options_.numRetries && !verifyChecksum(reply); ++repair) {
      pump();
      reply = query("nack");
      if (cancelled()) {
        result.lines.clear();
        result.status = DumpResult::Status::Cancelled;
        return result;
      }
    }
    if (!verifyChecksum(reply)) {
      log0({"SerialComm", "getSmartDump", "corrupted packet", std::to_string(packetNumber)});
      result.lines.clear();
      throw corrupted();
    }
    lines = recordLinesOf(reply);
    result.lines.insert(result.lines.end(), lines.begin(), lines.end());
    // A packet without records does not move this time forward, so a stream of empty packets still
    // runs into the stall limit.
    if (!lines.empty()) lastProgress = Clock::now();
    checkDumpBounds(static_cast<long>(result.lines.size()), recordsInAll, secondsSince(lastProgress));
    if (options_.progress) {
      const long soFar = static_cast<long>(result.lines.size());
      DumpProgress progress;
      progress.recordsSoFar = soFar;
      progress.recordsInAll = recordsInAll;
      // With 30 of 120 records after 2 seconds this gives 25 percent, and the time left is 90 * 2
      // / 30 = 6 seconds. The percentage can pass 100 when records are added during the dump,
      // whereas the time left stops at 0.
      progress.percent = recordsInAll > 0 ? static_cast<int>(100 * soFar / recordsInAll) : 100;
      progress.secondsLeft =
          soFar > 0 ? static_cast<double>(std::max(0L, recordsInAll - soFar)) * secondsSince(start) / soFar : 0;
      options_.progress(progress);
    }
  }
  changeBaud(9600);
  return result;
}

std::string SerialComm::setPADC(int value) { return query("set -padc " + std::to_string(value)); }
long SerialComm::rmode() { return requireLong(query("get -rmode")); }
void SerialComm::rmode(long mode) { query("set -rmode " + std::to_string(mode)); }
long SerialComm::rch() { return requireLong(query("get -rch")); }
void SerialComm::rch(long channel) { query("set -rch " + std::to_string(channel)); }
// The channel is hexadecimal on the line. from_chars does not accept a "0x" prefix, so it is cut
// off first: "0x1F" becomes 31.
long SerialComm::rsch() {
  std::string reply = query("get -rsch");
  if (reply.rfind("0x", 0) == 0 || reply.rfind("0X", 0) == 0) reply = reply.substr(2);
  return requireLong(reply, 16);
}
// Writes lower-case hexadecimal digits without a prefix, so 31 is sent as "1f".
void SerialComm::rsch(long subChannel) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, subChannel, 16).ptr;
  query("set -rsch " + std::string(digits, end));
}
std::string SerialComm::rver() { return query("get -rver"); }
void SerialComm::rver(const std::string& version) { query("set -rver " + version); }
std::string SerialComm::erase() { return query("erase -y"); }

std::optional<std::string> SerialComm::changeDeviceBaud(std::string_view command) {
  const LineInUse inUse(busy_);
  for (int attempt = 0; attempt < options_.numRetries; ++attempt) {
    try {
      discardAll();
      port_.write(std::string(command) + "\r\n");
      std::string raw = awaitFirstBytes();
      if (raw.empty()) continue;
      const auto first = Clock::now();
      auto finished = [&] {
        return raw.find("OK") != std::string::npos || raw.find("ERROR") != std::string::npos ||
               raw.find("LOW BAT") != std::string::npos;
      };
      while (!finished() && secondsSince(first) <= options_.timeout) {
        smartsleep(options_.waitStep);
        if (const size_t waiting = port_.bytesWaiting()) raw += port_.read(waiting);
      }
      discardAll();
      const auto parts = words(raw);
      if (parts.empty()) continue;
      return parts.front();
    } catch (const platform::SerialPortError& error) {
      log0({"SerialComm", "changeDeviceBaud", error.what()});
    }
  }
  return std::nullopt;
}

// The device is told first, at the old rate, and the port follows; in the reverse order the
// command would go out at a rate the device does not yet use. The answer is stored, not judged,
// here. A rate missing from baudmap() is refused before anything is sent.
void SerialComm::changeBaud(int baudRate) {
  const auto code = baudmap().find(baudRate);
  if (code == baudmap().end())
    throw CommError(CommError::Kind::Other, "The device cannot run at " + std::to_string(baudRate) + " baud");
  lastBaudAnswer_ = changeDeviceBaud("set -baud " + std::to_string(code->second));
  try {
    port_.setBaudRate(baudRate);
    discardAll();
  } catch (const platform::SerialPortError& error) {
    throw CommError(CommError::Kind::Communication, error.what());
  }
}

void SerialComm::setMinBaud() {
  if (port_.baudRate() != 9600) changeBaud(9600);
}

std::optional<int> SerialComm::findCurBaud() {
  const PortTimeoutScope probing(*this, options_.probeTimeout.value_or(defaultProbeTimeout()));
  for (const int rate : kBaudSearchOrder) {
    pump();
    if (cancelled()) {
      port_.close();
      throw CommError(CommError::Kind::Cancelled, kCancelledText);
    }
    try {
      port_.setBaudRate(rate);
    } catch (const platform::SerialPortError& error) {
      throw CommError(CommError::Kind::Communication, error.what());
    }
    try {
      simpleCmd();
      return rate;
    } catch (const CommError& error) {
      if (error.kind() != CommError::Kind::Communication) throw;
    }
  }
  return std::nullopt;
}

// Moves device and port through the rates of baudmap(), remembers the last one in that order with
// an answer other than "ERROR", and finally settles on it.
void SerialComm::findMaxBaud() {
  const LineInUse inUse(busy_);
  std::optional<int> best;
  for (const auto& [rate, code] : baudmap()) {
    pump();
    for (int probe = 0; probe < 2; ++probe) {
      try {
        discardAll();
        sendLine("");
        // The result is ignored: the empty commands just give the line a chance to settle before
        // the rate command. Events are kept out.
        readUntil(kPrompt, false);
      } catch (const platform::SerialPortError&) {
      }
    }
    const auto answer = changeDeviceBaud("set -baud " + std::to_string(code));
    port_.setBaudRate(rate);
    discardAll();
    if (answer && *answer != "ERROR") best = rate;
  }
  if (best) changeBaud(*best);
}

void SerialComm::configure(const std::vector<std::pair<std::string, double>>& settings) {
  for (const auto& [name, value] : settings) {
    if (name == "timeout") {
      setPortTimeout(value);
    } else if (name == "baudrate") {
      port_.setBaudRate(static_cast<int>(value));
    } else {
      console("Don't know what to do with " + name + "!");
    }
  }
}

// An instrument that gives no usable version is no failure: the firmware becomes "Unknown" with
// numbers 0, 0 and connect() still succeeds. The basic tests run on a usable reply only.
void SerialComm::identifyFirmware() {
  std::string reply;
  bool answered = false;
  for (int attempt = 0; attempt < options_.numRetries; ++attempt) {
    try {
      reply = query("get -ver");
      answered = true;
    } catch (const CommError&) {
      answered = false;
      continue;
    }
    if (reply.find("ERROR") == std::string::npos) break;
  }
  if (!answered || reply.find("ERROR") != std::string::npos || reply.empty()) {
    firmwareStr_ = "Unknown";
    firmware_ = {0, 0};
    return;
  }
  if (auto message = performBasicTests(reply)) throw CommError(CommError::Kind::Firmware, *message);
  firmwareStr_ = reply;
  std::string versionText = reply;
  if (versionText == "?") {
    // Very old firmware knows no "get -ver"; its help text names the version on its first line.
    for (int attempt = 0; attempt < options_.numRetries; ++attempt) {
      try {
        const std::string help = query("help");
        versionText = replyLines(help).front();
        if (versionText != "?") break;
      } catch (const CommError&) {
      }
    }
  }
  if (const auto numbers = firmwareNumbers(versionText)) {
    firmware_ = *numbers;
  } else {
    firmware_ = {0, 0};
    // The help text names the device but holds no readable number, so the text states a range of
    // versions and the numbers stay 0, 0.
    if (versionText.find(targetDevice()) != std::string::npos) firmwareStr_ = targetDevice() + " v1-34 or earlier";
  }
}

std::optional<std::string> SerialComm::performBasicTests(const std::string&) { return std::nullopt; }

// ---- Keep-alive ------------------------------------------------------------------------------

void SerialComm::startTimer() {
  keepAlive_ = true;
  timerCreated_ = true;
  if (!options_.keepAliveTimer) return;
  options_.keepAliveTimer->start(pingInterval(), [this] { doPing(); });
}

void SerialComm::stopTimer() {
  keepAlive_ = false;
  if (options_.keepAliveTimer) options_.keepAliveTimer->stop();
}

// After stopTimer() a command can still arm the timer through here; doPing then finds keepAlive_
// false and returns without sending.
void SerialComm::updateTimer() {
  if (!timerCreated_ || !options_.keepAliveTimer) return;
  options_.keepAliveTimer->start(pingInterval(), [this] { doPing(); });
}

// Rounded to whole milliseconds: a rate of 5 gives 5000.
std::chrono::milliseconds SerialComm::pingInterval() const {
  return std::chrono::milliseconds(std::lround(options_.pingRate * 1000));
}

void SerialComm::doPing() {
  if (!keepAlive_) return;
  if (busy_) {
    // A command is on the line; the ping waits for the next silence.
    updateTimer();
    return;
  }
  ping();
}

// Reads without running events, so nothing else can start talking during the exchange. A good
// reading is published and arms the next shot, as the timer fires once per start. When all
// attempts fail, keepAlive_ goes off before "lostConnection" is published, and pings stay off
// until startTimer() is called again.
void SerialComm::ping() {
  for (int attempt = 0; attempt < options_.numRetries; ++attempt) {
    try {
      discardAll();
      sendLine("ping -stat");
      const auto raw = readUntil(kPrompt, false);
      if (!raw) continue;
      const auto reading = parsePing(*raw);
      if (!reading) continue;
      bus().publish("updateBatteryAndSignal", *reading);
      if (options_.keepAliveTimer)
        options_.keepAliveTimer->start(pingInterval(), [this] { doPing(); });
      return;
    } catch (const platform::SerialPortError& error) {
      log0({"SerialComm", "doPing", error.what()});
    }
  }
  keepAlive_ = false;
  bus().publish("lostConnection");
}

// Pings and the subscription end before the port closes, so neither can reach a closed link.
void SerialComm::close() {
  stopTimer();
  keepAlive_ = false;
  doQuit_.reset();
  port_.close();
}

}  // namespace orvakit::comm
