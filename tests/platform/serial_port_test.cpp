// The serial port's time-outs on a pseudo-terminal whose other side the test plays: every read
// and write ends within its time-out, whatever the other side does.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stop_token>
#include <thread>

#include "orvakit/platform/serial_port.h"

namespace orvakit::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The other side of the line: the master of a pseudo-terminal; the port opens its terminal.
class OtherSide {
 public:
  OtherSide() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    terminal_ = ::ptsname(master_);
  }
  ~OtherSide() { hangUp(); }
  OtherSide(const OtherSide&) = delete;
  OtherSide& operator=(const OtherSide&) = delete;
  const std::string& terminal() const { return terminal_; }
  void send(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string terminal_;
};

// What a call gave: its bytes, or the kind of its failure.
std::string outcomeOf(const std::function<std::string()>& call) {
  try {
    return call();
  } catch (const SerialPortError& error) {
    switch (error.kind()) {
      case SerialPortError::Kind::Lost: return "lost";
      case SerialPortError::Kind::TimedOut: return "timed out";
      default: return std::string("failed: ") + error.what();
    }
  }
}

TEST(SerialPortTest, ReadsAndWritesEndWithinTheirTimeOuts) {
  const SerialPort::Timeout timeout{.read = 1500ms, .write = 300ms, .betweenBytes = 150ms};
  constexpr auto kMargin = 500ms;  // scheduling, and a sanitizer build's pace
  struct Case {
    std::string what;
    std::function<void(OtherSide&, std::stop_token)> otherSide;  // runs beside the call
    std::function<std::string(SerialPort&)> call;
    std::string outcome;  // a pattern
    std::chrono::milliseconds shortest;
    std::chrono::milliseconds longest;
  };
  const auto readTen = [](SerialPort& port) { return port.read(10); };
  const std::vector<Case> cases{
      {"silent: the read time-out", [](OtherSide&, std::stop_token) {}, readTen, "", timeout.read, timeout.read},
      {"a reply that stops: the time between bytes", [](OtherSide& line, std::stop_token) { line.send("ab"); }, readTen,
       "ab", 0ms, timeout.betweenBytes + 100ms},
      {"a reply that comes whole: at once", [](OtherSide& line, std::stop_token) { line.send("0123456789"); }, readTen,
       "0123456789", 0ms, 100ms},
      {"trickling, each byte in time: the read time-out still holds",
       [](OtherSide& line, std::stop_token stop) {
         for (int sent = 0; sent < 30 && !stop.stop_requested(); ++sent) {
           line.send(".");
           std::this_thread::sleep_for(100ms);
         }
       },
       [](SerialPort& port) { return port.read(100); }, R"(\.{8,20})", timeout.read, timeout.read},
      {"a reader that stalls: the write time-out",
       [](OtherSide&, std::stop_token) {},  // never reads
       [](SerialPort& port) {
         port.write(std::string(1 << 20, 'x'));  // more than the terminal holds
         return std::string("written");
       },
       "timed out", timeout.write, timeout.write},
      {"the port vanishes while a read waits",
       [](OtherSide& line, std::stop_token) {
         std::this_thread::sleep_for(100ms);
         line.hangUp();
       },
       readTen, "lost", 100ms, 100ms},
      {"the port vanished before a write",
       [](OtherSide& line, std::stop_token) { line.hangUp(); },
       [](SerialPort& port) {
         std::this_thread::sleep_for(50ms);
         port.write("get -ver\r");
         return std::string("written");
       },
       "lost", 0ms, 100ms},
  };
  for (size_t index = 0; index < cases.size(); ++index) {
    const Case& test = cases[index];
    SCOPED_TRACE(test.what);
    OtherSide line;
    SerialPort port(line.terminal(), 9600, timeout);
    const auto start = Clock::now();
    std::string outcome;
    {
      std::jthread other([&](std::stop_token stop) { test.otherSide(line, stop); });
      outcome = outcomeOf([&] { return test.call(port); });
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_TRUE(std::regex_match(outcome, std::regex(test.outcome))) << outcome;
    EXPECT_GE(took, test.shortest);
    EXPECT_LE(took, test.longest + kMargin);
    RecordProperty("case" + std::to_string(index + 1) + "_milliseconds", std::to_string(took.count()));
  }
}

}  // namespace
}  // namespace orvakit::platform
