/*
 * Carries out one logger command over a serial port, from the words of the command line to an exit
 * code. runLoggerCommand parses the words into Options, starts the log, answers "ports" without a
 * link, and for the other actions checks the port, connects and hands the link to the function of
 * that action. Results go to `out`, while progress, notices and errors go to `err`, so redirected
 * output holds just the data. The action functions let a CommError pass up to runLoggerCommand,
 * which logs it and picks the exit code.
 */
#include "app/logger_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/startup.h"
#include "orvakit/comm/port_list.h"
#include "orvakit/comm/protocol.h"
#include "orvakit/comm/serial_comm_lg4.h"
#include "orvakit/comm/serial_comm_lg4c.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/log.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/util/replace_file.h"
#include "orvakit/util/stop_request.h"

namespace lg4c {
namespace {

using namespace orvakit::comm;

// How long the search for a logger that does not answer takes with the default link settings:
// each rate of the search tried three times, 1.25 s each.
constexpr int kLoggerSearchSeconds = static_cast<int>(kBaudSearchOrder.size() * 3 * 1.25);

// The parsed command line. After parse() returns, `port` is set for each action but "ports"; the
// fields from `set` down keep their defaults unless the action accepts their option.
struct Options {
  std::string action;
  std::optional<PortSpec> port;
  bool set = false;
  std::optional<long> from;
  std::optional<std::string> out;
  bool skipTelemetry = false;
};

// A whole number of the command line; nothing when the word is not one or is out of range.
template <typename Number>
std::optional<Number> wholeNumber(const std::string& word) {
  Number value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The end check refuses trailing text: for "12a" the conversion stops after "12", short of the
  // end of the word, so nothing is returned. A number too large for the type comes back as an
  // error code.
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

// Reads the action first, because which options are accepted depends on it: --from is fine for
// dump and an unknown option for info. Each kind of wrong usage is thrown as
// std::invalid_argument, which runLoggerCommand turns into exit code 2.
Options parse(const std::vector<std::string>& arguments) {
  Options options;
  if (arguments.empty()) throw std::invalid_argument("which logger command? (ports, info, time, dump, gsm)");
  options.action = arguments[0];
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Takes the word after the current option and moves the loop's own index onto it, so the loop
    // doesn't read the value as an option again. Call it once per option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(word + " needs a value");
      return arguments[++i];
    };
    if (word == "--port") {
      const std::string& port = value();
      // Digits alone make an index, anything else a path: "3" is port 3, while "COM3" and
      // "/dev/ttyUSB0" are kept as text.
      const bool index = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
      if (!index) {
        options.port = PortSpec(port);
      } else if (const auto number = wholeNumber<int>(port)) {
        options.port = PortSpec(*number);
      } else {
        // Reached by a word of digits that does not fit an int, such as 99999999999; it is refused
        // rather than tried as a path.
        throw std::invalid_argument("--port " + quotedReply(port) + " is too large for a port index");
      }
    } else if (word == "--set" && options.action == "time") {
      options.set = true;
    } else if (word == "--from" && options.action == "dump") {
      const std::string& rid = value();
      // The digit test keeps out signs, so "-5" never reaches the conversion. An empty word passes
      // that test, but wholeNumber refuses it; "0" converts and then fails the lower limit.
      const auto number = rid.find_first_not_of("0123456789") == std::string::npos ? wholeNumber<long>(rid) : std::nullopt;
      if (!number || *number < 1)
        throw std::invalid_argument("--from needs a record id (1 or more), not " + quotedReply(rid));
      options.from = *number;
    } else if (word == "--out" && options.action == "dump") {
      options.out = value();
    } else if (word == "--skip-telemetry" && options.action == "gsm") {
      options.skipTelemetry = true;
    } else {
      throw std::invalid_argument("unknown option " + word + " for logger " + options.action);
    }
  }
  if (options.action != "ports" && !options.port) throw std::invalid_argument("logger " + options.action + " needs --port P");
  return options;
}

// Needs options.port to be set, which parse() ensures for the actions that connect. The cancel
// query gives the link a way to ask whether a stop was requested while it works.
SerialCommOptions linkOptions(const Options& options) {
  SerialCommOptions link;
  link.port = *options.port;
  link.cancelQuery = [] { return orvakit::stopRequested(); };
  return link;
}

std::string wallClock(orvakit::OrvaSeconds time) { return orvakit::orvaFormat(time, "%Y-%m-%d %H:%M:%S"); }

int listPorts(std::ostream& out) {
  // One scan for both the indexes and the texts: a port that comes or goes between two scans
  // would put one port's index beside another's text, or index past the shorter list.
  const auto scanned = scan();
  const auto texts = portList(scanned);
  if (texts.empty()) {
    out << "No serial ports found.\n";
    return 0;
  }
  // The indexing relies on portList giving one text per scanned entry, in the same order.
  for (size_t i = 0; i < texts.size(); ++i) out << scanned[i].index << "  " << texts[i] << "\n";
  return 0;
}

// A port index that names no port: why, with the ports there are. Nothing for a good index or a path.
std::optional<std::string> missingPort(const PortSpec& port) {
  // A path is not checked here; a wrong one shows up when the link is opened.
  const int* index = std::get_if<int>(&port);
  if (!index) return std::nullopt;
  const auto scanned = scan();
  if (std::any_of(scanned.begin(), scanned.end(), [&](const ScanEntry& entry) { return entry.index == *index; }))
    return std::nullopt;
  std::string ports;
  // Builds a list such as "0 ttyS0, 1 ttyUSB0", with the comma left out before the first entry.
  for (const ScanEntry& entry : scanned) ports += (ports.empty() ? "" : ", ") + std::to_string(entry.index) + " " + entry.name;
  return "there is no port " + std::to_string(*index) + "; " +
         (ports.empty() ? std::string("this computer has no serial port") : "the ports are: " + ports) +
         " (lg4c-downloader logger ports)";
}

int info(SerialCommLG4& link, std::ostream& out) {
  const DeviceInfo device = link.getInfo();
  out << "Version:        " << device.version << "\n"
      << "Serial number:  " << device.sn << "\n"
      << "Battery:        " << device.battery << "\n"
      << "Logger time:    " << wallClock(device.decatime) << " (orvaseconds " << device.decatime << ")\n"
      << "Records:        " << device.measurements << "\n"
      << "Self-test:      " << device.firmwareStatus << "\n";
  return 0;
}

// With `set`, the clock is written first and then read back, so the printed time is the logger's
// own answer and not the value sent.
int time(SerialCommLG4& link, bool set, std::ostream& out) {
  if (set) {
    link.setTime(orvakit::getOrvaSec());
    out << "The logger's clock was set.\n";
  }
  const orvakit::OrvaSeconds logger = link.getTime();
  // Read after the logger's answer has arrived, so the time between the two readings is part of
  // the difference shown.
  const orvakit::OrvaSeconds computer = orvakit::getOrvaSec();
  out << "Logger time:    " << wallClock(logger) << "\n"
      << "Computer time:  " << wallClock(computer) << "\n"
      << "Difference:     " << (logger - computer >= 0 ? "+" : "") << logger - computer << " s\n";
  return 0;
}

// Redraws one line in place: the carriage return goes back to its start, and the blanks at the end
// cover what a slightly longer earlier text left. Without a newline the flush is needed to make it
// appear.
void drawProgress(const DumpProgress& progress, std::ostream& err) {
  constexpr int kWidth = 30;
  // The clamp keeps both string lengths from going negative. Integer division rounds down, so 50
  // percent fills 15 of 30 places, 99 percent fills 29, and the bar is full at 100 alone.
  const int filled = std::clamp(progress.percent, 0, 100) * kWidth / 100;
  // Rounds to the nearest second: 89.6 becomes 90 and is shown as "1:30".
  const long seconds = static_cast<long>(progress.secondsLeft + 0.5);
  char left[32];
  std::snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
  err << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(kWidth - filled), ' ')
      << "] " << progress.percent << "%  " << progress.recordsSoFar << " of " << progress.recordsInAll
      << " records, about " << left << " left  " << std::flush;
}

// The records as CSV: orvaseconds, the logger's wall-clock time, then the record's other integers.
std::string csvOf(const std::vector<std::string>& lines) {
  // The header is sized for the record with the most commas: "100,5,7" has two, giving value1 and
  // value2. Shorter records are not padded.
  size_t columns = 0;
  for (const auto& line : lines) columns = std::max<size_t>(columns, static_cast<size_t>(std::count(line.begin(), line.end(), ',')));
  std::string csv = "orvaseconds,logger_time";
  for (size_t i = 1; i <= columns; ++i) csv += ",value" + std::to_string(i);
  csv += "\n";
  for (const auto& line : lines) {
    const size_t comma = line.find(',');
    const std::string first = line.substr(0, comma);
    // One unreadable time gives up the whole table, so the caller never gets a partial CSV.
    const auto time = wholeNumber<long long>(first);
    if (!time)
      throw CommError(CommError::Kind::CorruptData,
                      "A record of the dump has no time that can be read: " + quotedReply(line));
    // The rest is cut from the comma onwards, so "100,5,7" becomes "100,", the clock text, then
    // ",5,7". A record without a comma ends after the clock text.
    csv += first + "," + wallClock(*time) + (comma == std::string::npos ? "" : line.substr(comma)) + "\n";
  }
  return csv;
}

int dump(SerialCommLG4& link, const Options& options, std::ostream& out, std::ostream& err) {
  // The file exists under a temporary name until the dump is complete; anything else removes it.
  std::unique_ptr<orvakit::ReplacingFile> file;
  if (options.out) file = std::make_unique<orvakit::ReplacingFile>(orvakit::platform::pathFromUtf8(*options.out));
  const DumpResult result = link.getSmartDump(options.from);
  // Ends the progress line, which has no newline of its own.
  err << "\n";
  if (result.status == DumpResult::Status::Cancelled) {
    // Resetting the rate is a best effort: if the link fails here, the run still ends as cancelled
    // and not as an error.
    try {
      link.setMinBaud();
    } catch (const std::exception&) {
    }
    err << "The dump was cancelled; nothing was written.\n";
    return kExitCancelled;
  }
  if (result.status == DumpResult::Status::LostConnection) {
    err << "Lost the connection to the logger while counting its records; nothing was written.\n";
    return kExitLostConnection;
  }
  // Converted in full before any output, so a corrupt record throws while the file and standard
  // output are still untouched.
  const std::string csv = csvOf(result.lines);
  if (file) {
    file->write(csv);
    // Without the commit the file would not get its final name, and the destructor would remove
    // it.
    file->commit();
    err << "Wrote " << result.lines.size() << " records to " << *options.out << "\n";
  } else {
    out << csv;
  }
  return 0;
}

// Prints the identity lines first, so they are already out if the telemetry test fails. A
// DeviceFailed from the test is a result, shown on the same line with exit code 1; other errors
// pass to the caller.
int gsm(SerialCommLG4C& link, bool skipTelemetry, std::ostream& out) {
  const std::string sim = link.getSIMStatus();
  out << "SIM status:       " << sim << " (" << simStatusMessage(sim) << ")\n"
      << "ICCID:            " << link.getICCID() << "\n"
      << "IMEI:             " << link.getIMEI() << "\n"
      << "Module firmware:  " << link.getModuleFWversion() << "\n";
  if (skipTelemetry) return 0;
  out << "Telemetry test:   " << std::flush;
  try {
    link.testTelemetry();
  } catch (const DeviceFailed& failure) {
    out << "failed: " << failure.what() << "\n";
    return 1;
  }
  out << "passed\n";
  return 0;
}

// Kinds without a code of their own, such as CorruptData, end as a plain failure, 1.
int exitCodeOf(CommError::Kind kind) {
  switch (kind) {
    case CommError::Kind::NoDevice: return kExitNoDevice;
    case CommError::Kind::Cancelled: return kExitCancelled;
    case CommError::Kind::Communication: return kExitLostConnection;
    default: return 1;
  }
}

}  // namespace

// Keep this text in step with the options parse() accepts and with the exit codes in the header.
void printLoggerCommandUsage(std::ostream& out) {
  out << "  logger ports\n"
         "               list the serial ports (the number before each is its index for --port)\n"
         "  logger info --port P\n"
         "               the logger's version, serial number, battery, clock, record count and self-test\n"
         "  logger time --port P [--set]\n"
         "               the logger's clock beside this computer's; --set sets it to this computer's\n"
         "  logger dump --port P [--from RID] [--out FILE.csv]\n"
         "               the logger's records as CSV (standard output without --out); Ctrl-C cancels\n"
         "  logger gsm --port P [--skip-telemetry]\n"
         "               SIM status, ICCID, IMEI, module firmware and the telemetry test\n"
         "               P is a port index or a device path. Exit codes: 3 no device, 4 cancelled,\n"
         "               5 lost connection.\n";
}

// Wrong usage returns before the log is started. Beyond that, just CommError is caught here; other
// exceptions leave the function.
int runLoggerCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  try {
    options = parse(arguments);
  } catch (const std::invalid_argument& error) {
    err << "logger: " << error.what() << "\n";
    return 2;
  }
  startLog();
  const std::string name = "logger " + options.action;
  try {
    // Must come before the port is used, since "ports" is the one action that may have none.
    if (options.action == "ports") return listPorts(out);
    if (options.action != "info" && options.action != "time" && options.action != "dump" &&
        options.action != "gsm") {
      err << "logger: unknown command " << options.action << " (ports, info, time, dump, gsm)\n";
      return 2;
    }
    if (auto missing = missingPort(*options.port)) {
      err << name << ": " << *missing << "\n";
      return exitCodeOf(CommError::Kind::NoDevice);
    }
    // Finding a logger tries each rate in turn: say so before the wait.
    err << "Looking for a logger on port "
        << std::visit([](const auto& port) { return fmt::format("{}", port); }, *options.port)
        << "; this takes up to about " << kLoggerSearchSeconds << " seconds when none answers...\n";
    // Ctrl-C and SIGTERM cancel the dump: nothing written is left behind.
    orvakit::StopRequestGuard interruptible({SIGINT, SIGTERM});
    // Made after the stop guard, so the link objects below are destroyed before the guard is.
    auto link = linkOptions(options);
    // The callback holds `err` by reference, so it must not outlive this call; the link that owns
    // it ends here too.
    if (options.action == "dump") link.progress = [&err](const DumpProgress& progress) { drawProgress(progress, err); };
    if (options.action == "gsm") {
      auto cellular = connectLink<SerialCommLG4C>(std::move(link));
      return gsm(*cellular, options.skipTelemetry, out);
    }
    auto logger = connectLink<SerialCommLG4>(std::move(link));
    if (options.action == "info") return info(*logger, out);
    if (options.action == "time") return time(*logger, options.set, out);
    return dump(*logger, options, out, err);
  } catch (const CommError& error) {
    orvakit::log0({name, error.what()});
    // A failing dump may have left a progress line open, hence the newline before its message.
    err << (options.action == "dump" ? "\n" : "") << name << ": " << error.what() << "\n";
    if (error.kind() == CommError::Kind::CorruptData || options.action == "dump") err << "Nothing was written.\n";
    return exitCodeOf(error.kind());
  }
}

}  // namespace lg4c
