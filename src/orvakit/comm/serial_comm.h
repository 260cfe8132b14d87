#pragma once
// SerialComm: the command link to the maker's instruments on a serial port. Text commands end
// with CR and replies with a ">" prompt; the link finds the instrument's current rate, names its
// firmware, changes rates, keeps the link alive with pings that report battery and signal, and
// dumps the stored records in checksummed packets with ack/nack repair.
//
// The link lives below the GUI: its waits are steps of at most `waitStep` on the port, each after
// a call of the owner's "let the GUI process events" callback (a no-op on the command line), and
// the keep-alive runs on a one-shot timer the owner provides. Everything runs on the owner's
// thread.
//
// Making a link: construct it with its options, then connect() (the rate search and the firmware
// identification run there, so that derived command sets take part), or use connectLink<T>().
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvakit/comm/comm_error.h"
#include "orvakit/comm/protocol.h"
#include "orvakit/platform/serial_port.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/orvasec.h"

namespace orvakit::comm {

// A one-shot timer of the owner's (a GUI timer in a window). start() replaces a pending shot.
class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void stop() = 0;
};

// What a dump reports after each packet.
struct DumpProgress {
  int percent = 0;
  double secondsLeft = 0;
  long recordsSoFar = 0;
  long recordsInAll = 0;
};

// An index (Windows: "COM" index + 1; Linux: the index-th listed port) or a port name.
using PortSpec = std::variant<int, std::string>;

struct SerialCommOptions {
  PortSpec port = 4;
  std::function<void(const DumpProgress&)> progress;  // called during a dump
  std::function<bool()> cancelQuery;                  // replaces the link's own cancelled flag
  int maxbaud = 115200;                               // the dump rate
  int numRetries = 3;                                 // attempts per command, ping, rate change, repair
  double timeout = 4;                                 // seconds: read time-out and limit of one reply
  double writeTimeout = 10;                           // seconds a command may take to leave
  double pingRate = 5;                                // seconds of silence before a keep-alive ping
  std::function<void()> pumpEvents;                   // lets the GUI process events (none: nothing)
  OneShotTimer* keepAliveTimer = nullptr;             // the owner's timer (none: no keep-alive)
  std::optional<double> probeTimeout;                 // per-rate time-out of the rate search (none: the set's own)
  double waitStep = 0.15;                             // seconds of one waiting step
  double dumpStallSeconds = 60;                       // a dump that brings no record this long fails
};

// A dump ends with the logger's end mark. One that goes on past the announced number of records
// by more than a tenth of it (at least kDumpMarginRecords: the logger keeps recording while it
// dumps), or brings no record for SerialCommOptions::dumpStallSeconds, fails with
// CommError(CorruptData), and nothing of it is kept.
inline constexpr long kDumpMarginRecords = 100;
// The most records a dump of `recordsAnnounced` may bring.
long dumpRecordLimit(long recordsAnnounced);

struct DumpResult {
  enum class Status { Complete, Cancelled, LostConnection };
  Status status = Status::Complete;
  std::vector<std::string> lines;  // the record lines in the order received (Complete only)
};

// What getInfo gathers.
struct DeviceInfo {
  std::string version;
  std::string sn;  // "<not assigned>" when blank
  std::string battery;
  OrvaSeconds decatime = 0;  // the logger's clock
  long measurements = 0;     // the record count
  std::string firmwareStatus;  // the self-test ("post") reply
};

class SerialComm {
 public:
  explicit SerialComm(SerialCommOptions options);
  virtual ~SerialComm();
  SerialComm(const SerialComm&) = delete;
  SerialComm& operator=(const SerialComm&) = delete;

  // Opens the port at 9600 baud, finds the current rate and identifies the firmware. Fails with
  // CommError: NoDevice, Cancelled (the rate search), Firmware (performBasicTests), or a port
  // that cannot be opened (Communication, with the system's words).
  void connect();

  // ---- Commands ----
  // The reply text; fails with CommError(Communication) after numRetries attempts.
  std::string query(std::string_view command);
  // As query, for replies that start only after the instrument has worked a while (under a
  // longer port time-out). Every query awaits its first byte in waiting steps.
  std::string passivequery(std::string_view command);
  // The raw text up to and including `end`, or nothing after the port time-out.
  std::optional<std::string> readUntil(char end = '\r', bool serviceEvents = true);
  virtual std::string simpleCmd();
  std::optional<int> getSignal();
  std::optional<std::string> queryConnectionType();
  void updateConnectionType();
  bool isDirectConnection() const { return connectionType_ && *connectionType_ == "direct"; }
  const std::optional<std::string>& connectionType() const { return connectionType_; }
  virtual DeviceInfo getInfo();
  virtual std::string setTime(OrvaSeconds time);
  // The record count, all records or from a record id.
  virtual long getNumRecords(std::optional<long> fromRecordId = std::nullopt);
  // The record lines, all or from a record id. A packet whose checksum is still wrong after the
  // repairs fails the dump with CommError(CorruptData) and nothing of it is kept.
  DumpResult getSmartDump(std::optional<long> fromRecordId = std::nullopt);
  std::string setPADC(int value);
  long rmode();
  void rmode(long mode);
  long rch();
  void rch(long channel);
  long rsch();
  void rsch(long subChannel);
  std::string rver();
  void rver(const std::string& version);
  virtual std::string erase();

  // ---- Rates ----
  std::optional<std::string> changeDeviceBaud(std::string_view command);
  virtual void changeBaud(int baudRate);
  void setMinBaud();
  virtual std::optional<int> findCurBaud();
  void findMaxBaud();
  int currentBaud() const { return port_.baudRate(); }

  virtual bool isRadio() const { return false; }
  // Port settings by name ("timeout", "baudrate"); others are reported on the console and ignored.
  void configure(const std::vector<std::pair<std::string, double>>& settings);

  // ---- Keep-alive ----
  void startTimer();
  void stopTimer();
  void updateTimer();
  void doPing();

  void close();

  // ---- State ----
  const std::string& firmwareStr() const { return firmwareStr_; }
  std::pair<int, int> firmware() const { return firmware_; }
  bool cancelled() const;
  void setCancelled(bool value) { cancelled_ = value; }
  const SerialCommOptions& options() const { return options_; }
  // The port's read time-out now (seconds).
  double portTimeout() const;
  // The port's name as users know it ("COM5", "/dev/ttyUSB0").
  const std::string& portLabel() const { return portLabel_; }
  virtual std::string targetDevice() const { return "TK-90"; }

 protected:
  // The per-rate time-out of the rate search.
  virtual double defaultProbeTimeout() const { return 0.25; }
  // A message that stops the construction, or nothing.
  virtual std::optional<std::string> performBasicTests(const std::string& versionText);
  void identifyFirmware();
  // One waiting step: let the GUI process events (and wait for input at most one step).
  void smartsleep(double seconds);
  void pump();
  platform::SerialPort& port() { return port_; }
  void setPortTimeout(double seconds);

  // Another read time-out for the port while it lives; the one before comes back on every path.
  class PortTimeoutScope {
   public:
    PortTimeoutScope(SerialComm& link, double seconds);
    ~PortTimeoutScope();
    PortTimeoutScope(const PortTimeoutScope&) = delete;
    PortTimeoutScope& operator=(const PortTimeoutScope&) = delete;

   private:
    SerialComm& link_;
    double before_;
  };
  // The first word of the instrument's answer to the last rate change (nothing: no answer).
  const std::optional<std::string>& lastBaudAnswer() const { return lastBaudAnswer_; }

 private:
  // Silence before a keep-alive ping: the ping rate, in seconds, from the first shot on.
  std::chrono::milliseconds pingInterval() const;
  // Fails the dump (CommError) when it has gone past its bounds.
  void checkDumpBounds(long recordsSoFar, long recordsAnnounced, double secondsWithoutRecords) const;
  // The first bytes of a reply, awaited in waiting steps for at most the port's read time-out
  // (empty: none came).
  std::string awaitFirstBytes();
  void sendLine(std::string_view text);
  void discardAll();
  void ping();

  SerialCommOptions options_;
  platform::SerialPort port_;
  std::string portLabel_;
  std::optional<std::string> connectionType_ = "direct";
  std::string firmwareStr_;
  std::pair<int, int> firmware_{0, 0};
  bool cancelled_ = false;
  bool keepAlive_ = false;
  bool timerCreated_ = false;
  std::optional<std::string> lastBaudAnswer_;
  bool busy_ = false;  // a command, rate change or dump is on the line: a ping waits for the next shot
  Bus::Subscription doQuit_;
};

// Constructs a link of type T and connects it.
template <class T>
std::unique_ptr<T> connectLink(SerialCommOptions options) {
  auto link = std::make_unique<T>(std::move(options));
  link->connect();
  return link;
}

}  // namespace orvakit::comm
