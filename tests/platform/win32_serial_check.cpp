// The Win32 serial port under Wine, against the stand-in logger on a pseudo-terminal that the
// Wine prefix links as COM5 (win32_serial_check.sh starts one logger per case, with the case's
// fault after its answer to "get -ver"). A Windows program without the test framework: it runs
// one case, prints what happened and ends with 0 when that is what the case expects.
//
//   win32_serial_check CASE   (answer, silent, trickle, deaf, hang-up)
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "orvakit/platform/serial_port.h"

namespace {

using namespace std::chrono_literals;
using orvakit::platform::SerialPort;
using orvakit::platform::SerialPortError;
using Clock = std::chrono::steady_clock;

const SerialPort::Timeout kTimeout{.read = 1500ms, .write = 300ms, .betweenBytes = 150ms};
constexpr auto kMargin = 700ms;  // Wine's own pace

struct Case {
  std::function<std::string(SerialPort&)> call;
  std::function<bool(const std::string&)> expected;
  std::chrono::milliseconds shortest;
  std::chrono::milliseconds longest;
};

std::string afterCommand(SerialPort& port, const std::string& command) {
  port.write(command + "\r");
  return port.read(100);
}

const std::map<std::string, Case>& cases() {
  static const std::map<std::string, Case> table{
      {"answer",
       {[](SerialPort& port) { return afterCommand(port, "get -sn"); },
        [](const std::string& outcome) { return outcome == "LG4C-0042\r\n>"; }, 0ms, kTimeout.betweenBytes + 100ms}},
      {"silent",
       {[](SerialPort& port) { return afterCommand(port, "get -sn"); },
        [](const std::string& outcome) { return outcome.empty(); }, kTimeout.read, kTimeout.read}},
      {"trickle",
       {[](SerialPort& port) { return afterCommand(port, "get -sn"); },
        [](const std::string& outcome) { return outcome.size() >= 8 && outcome.find_first_not_of('.') == std::string::npos; },
        kTimeout.read, kTimeout.read}},
      {"deaf",
       {[](SerialPort& port) {
          port.write(std::string(1 << 20, 'x'));
          return std::string("written");
        },
        [](const std::string& outcome) { return outcome == "timed out"; }, kTimeout.write, kTimeout.write}},
      {"hang-up",
       {[](SerialPort& port) { return afterCommand(port, "get -sn"); },
        [](const std::string& outcome) { return outcome == "lost"; }, 0ms, 300ms}},
  };
  return table;
}

// The first reply, which the logger gives before its fault begins.
std::string firstReply(SerialPort& port) {
  port.write("get -ver\r");
  std::string reply;
  const auto start = Clock::now();
  while (reply.find('>') == std::string::npos && Clock::now() - start < 3s)
    if (port.waitReadable(150ms)) reply += port.read(port.bytesWaiting());
  return reply;
}

// The outcome as one line: its line ends spelt out.
std::string printable(const std::string& outcome) {
  std::string text;
  for (const char c : outcome.substr(0, 40)) text += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  const auto found = cases().find(name);
  if (found == cases().end()) {
    std::printf("unknown case %s\n", name.c_str());
    return 2;
  }
  const Case& test = found->second;
  try {
    SerialPort port("COM5", 9600, kTimeout);
    if (firstReply(port) != "LG4 3.07\r\n>") {
      std::printf("%s: the logger did not answer \"get -ver\"\n", name.c_str());
      return 1;
    }
    const auto start = Clock::now();
    std::string outcome;
    try {
      outcome = test.call(port);
    } catch (const SerialPortError& error) {
      outcome = error.kind() == SerialPortError::Kind::Lost       ? "lost"
                : error.kind() == SerialPortError::Kind::TimedOut ? "timed out"
                                                                  : std::string("failed: ") + error.what();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const bool passed = test.expected(outcome) && took >= test.shortest && took <= test.longest + kMargin;
    std::printf("%s: %s \"%s\" in %lld ms (expected %lld to %lld ms)\n", name.c_str(), passed ? "as expected" : "WRONG",
                printable(outcome).c_str(), static_cast<long long>(took.count()),
                static_cast<long long>(test.shortest.count()), static_cast<long long>((test.longest + kMargin).count()));
    return passed ? 0 : 1;
  } catch (const std::exception& error) {
    std::printf("%s: failed: %s\n", name.c_str(), error.what());
    return 1;
  }
}
