#pragma once
// The stand-in logger's behaviour, apart from the pseudo-terminal: it takes one command line at a
// time and says what to send back. It keeps a clock, settings, traits, a record store whose raw
// values are those of the stand-in service's simulated loggers, the dump protocol with
// checksums, and the fault modes that tests and people trying the program ask for.
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orvakit/util/orvasec.h"

namespace standin {

// Faults of the line itself that begin once the logger has answered a command, as a cable or an
// adapter that fails in the middle of a session.
enum class LineFault {
  None,
  Silent,   // answers nothing more
  Trickle,  // sends a byte now and then, for ever, and never a prompt
  Deaf,     // stops reading the line: what the link sends backs up until its writes block
  HangUp,   // the port goes away (the pseudo-terminal is closed)
};

struct LoggerFaults {
  std::optional<int> onlyRate;      // answers only at this rate and refuses rate changes
  bool echo = false;                // every command comes back as its own echo (except "ping -stat")
  bool uploaderActive = false;      // "get -ver" shows the uploader: two "+"
  bool uploaderWaiting = false;     // "get -ver" shows the uploader looking for a connection: "$"
  std::set<int> corruptOnce;        // packets (1 = first) sent corrupted once; "nack" repairs them
  std::set<int> corruptAlways;      // packets that stay corrupted
  bool silent = false;              // answers nothing
  std::optional<int> dropAfter;     // goes silent after sending this many packets of a dump
  bool errorVersion = false;        // "get -ver" answers "ERROR"
  std::set<int> errorAck;           // packets whose first "ack" is answered "ERROR"
  bool lowBattery = false;          // battery 5 and rate changes answered "LOW BAT"
  bool endlessDump = false;         // a dump goes on past the stored records and never ends
  std::optional<long> badTime;      // this record's time is not a number
  bool hollowPackets = false;       // dump packets after the first come without their records (count line only)
  LineFault lineFault = LineFault::None;
  std::string lineFaultCommand;     // the command whose answer the line fault follows
};

struct LoggerSettings {
  std::string version = "LG4 3.07";
  std::string serial = "LG4C-0042";
  std::string name = "Field1";
  long records = 500;
  int interval = 300;  // seconds between records
  std::array<int, 5> sensors{122, 251, 187, 159, 250};
  int battery = 87;
  bool gsm = true;
  bool radioLink = false;  // "ping -stat" as over a radio modem instead of a cable
  std::string simAnswer = "1";
  int gprsAnswer = 1;
  std::optional<orvakit::OrvaSeconds> clock;  // the logger's clock now; default: this computer's
};

// What the logger does with one command: the bytes to send, the pause before them (seconds)
// and the rate to switch to after sending them.
struct Answer {
  std::string bytes;
  double delay = 0;
  std::optional<int> newRate;
};

class StandinLogger {
 public:
  StandinLogger(LoggerSettings settings, LoggerFaults faults);

  int rate() const { return rate_; }
  // The line fault once its command has been answered; None before.
  LineFault lineFault() const { return lineFaultStarted_ ? faults_.lineFault : LineFault::None; }
  // The answer to one command (without its CR); nothing when the logger keeps silent.
  std::optional<Answer> handle(const std::string& command);
  // A record line: "orvaseconds,ch1,...,ch5" of record `rid` (1 = the first).
  std::string recordLine(long rid) const;

 private:
  std::optional<Answer> answer(const std::string& command);
  Answer reply(const std::string& text) const;
  Answer packet(bool resend);
  orvakit::OrvaSeconds now() const;
  // The settings as they leave the factory (and as "post -init" makes them again).
  void factorySettings();
  orvakit::OrvaSeconds firstRecordTime() const;

  LoggerSettings settings_;
  LoggerFaults faults_;
  int rate_ = 9600;
  long long clockOffset_ = 0;  // logger clock - this computer's orvaseconds
  int traits_;
  long erasedBefore_ = 0;  // records up to this id are gone
  bool eraseAsked_ = false;
  // Dump in progress
  bool dumping_ = false;
  long nextRid_ = 0;
  long packetStart_ = 0;
  int packetSize_ = 30;
  int packetNumber_ = 0;
  int packetsSent_ = 0;
  std::set<int> ackErrored_;
  std::set<int> corruptedOnce_;  // packets of the "once" kind already sent corrupted
  bool dropped_ = false;
  bool lineFaultStarted_ = false;
  // Settings the link can change
  long wake_ = 0;
  std::string depths_;
  std::string latitude_ = "+040.76080";
  std::string longitude_ = "-111.89100";
  std::string site_ = "Field station";
  std::map<std::string, std::string> values_;
  bool gsmOn_ = false;
  int gprsPolls_ = 0;
  int ipPolls_ = 0;
};

}  // namespace standin
