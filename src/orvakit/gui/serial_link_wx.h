#pragma once
// A serial link owned by a window: its keep-alive pings run on a wx timer, and its waits let the
// window handle its events through the event pump the window installed, so that the window stays
// painted and a cancel button is heard while the link waits for the logger.
#include <wx/timer.h>

#include <chrono>
#include <functional>

#include "orvakit/comm/serial_comm.h"

namespace orvakit {

// The link's keep-alive timer as a one-shot wx timer: it fires between the window's events.
class WxOneShotTimer final : public comm::OneShotTimer, private wxTimer {
 public:
  WxOneShotTimer() = default;
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void stop() override;
  bool pending() const { return IsRunning(); }

 private:
  void Notify() override;

  std::function<void()> fire_;
};

// The options with the window's side filled in: the keep-alive on `timer` (which must outlive the
// link) and the waits through the event pump installed on this thread (see event_pump.h).
comm::SerialCommOptions windowLinkOptions(comm::SerialCommOptions options, WxOneShotTimer& timer);

}  // namespace orvakit
