// A serial link owned by a window, on the real toolkit, against the stand-in logger on a
// pseudo-terminal: the keep-alive comes from a wx timer, and the link's waits let the window's
// timers, queued calls and cancel button run.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "comm/standin_logger.h"
#include "gui_fixture.h"
#include "orvakit/comm/serial_comm_lg4.h"
#include "orvakit/gui/serial_link_wx.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/event_pump.h"

namespace orvakit::guitest {
namespace {

using lg4c::test::StandinLoggerProcess;
using namespace std::chrono_literals;

class SerialLinkWxTest : public GuiTest {
 protected:
  // The window's pump, as the program's controller installs it.
  SerialLinkWxTest() { setEventPump([] { wxTheApp->Yield(true); }); }
  ~SerialLinkWxTest() override { setEventPump(nullptr); }

  std::unique_ptr<comm::SerialCommLG4> connect(const StandinLoggerProcess& logger, double pingRate = 5) {
    comm::SerialCommOptions options;
    options.port = logger.path();
    options.timeout = 1;
    options.pingRate = pingRate;
    return comm::connectLink<comm::SerialCommLG4>(windowLinkOptions(options, keepAlive));
  }

  // Runs the window's events until `done` or the time limit; whether `done` came.
  static bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) pumpEvents(1);
    return done();
  }

  WxOneShotTimer keepAlive;
};

// A one-shot wx timer that runs `action` when it fires.
class ActionTimer : public wxTimer {
 public:
  explicit ActionTimer(std::function<void()> action) : action_(std::move(action)) {}
  void Notify() override { action_(); }

 private:
  std::function<void()> action_;
};

TEST_F(SerialLinkWxTest, KeepAlivePingsComeFromTheWxTimer) {
  StandinLoggerProcess logger({"--radio"});
  auto link = connect(logger, 0.3);
  std::vector<comm::BatteryAndSignal> readings;
  auto subscription = bus().subscribe("updateBatteryAndSignal", [&](const std::any& payload) {
    readings.push_back(std::any_cast<comm::BatteryAndSignal>(payload));
  });
  link->startTimer();
  EXPECT_TRUE(keepAlive.pending());
  EXPECT_TRUE(readings.empty());  // the timer fires only between the window's events
  // The first ping comes at once; each ping that succeeds starts the timer for the next.
  ASSERT_TRUE(runEventsUntil([&] { return readings.size() >= 3; }, 10s)) << readings.size();
  EXPECT_EQ(readings[0], (comm::BatteryAndSignal{87, 78}));
  EXPECT_TRUE(keepAlive.pending());
  link->stopTimer();
  EXPECT_FALSE(keepAlive.pending());
  const size_t seen = readings.size();
  runEventsUntil([] { return false; }, 800ms);
  EXPECT_EQ(readings.size(), seen);
}

TEST_F(SerialLinkWxTest, WaitingForALateReplyLetsTheWindowRun) {
  StandinLoggerProcess logger({"--records", "10"});
  auto link = connect(logger);
  auto called = std::make_shared<bool>(false);  // outlives the test if the call never runs
  bool ticked = false;
  wxTheApp->CallAfter([called] { *called = true; });
  ActionTimer tick([&] { ticked = true; });
  tick.StartOnce(200);
  // Nothing here runs the window's events: only the link's waits can. The logger confirms the
  // erase 1.5 s after it is asked.
  EXPECT_EQ(link->erase(), "ERASED");
  EXPECT_TRUE(*called);
  EXPECT_TRUE(ticked);
}

TEST_F(SerialLinkWxTest, CancelFromTheWindowStopsADump) {
  StandinLoggerProcess logger({"--records", "3000"});
  auto link = connect(logger);
  ActionTimer cancelButton([] { bus().publish("DoQuit"); });
  cancelButton.StartOnce(500);
  const auto result = link->getSmartDump();  // about 9 s at 115,200 baud when left to finish
  EXPECT_EQ(result.status, comm::DumpResult::Status::Cancelled);
  EXPECT_TRUE(result.lines.empty());
}

}  // namespace
}  // namespace orvakit::guitest
