#include "orvakit/gui/serial_link_wx.h"

#include <algorithm>
#include <climits>

#include "orvakit/util/event_pump.h"
#include "orvakit/util/log.h"

namespace orvakit {

void WxOneShotTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  fire_ = std::move(fire);
  // wx counts in int milliseconds and takes 0 as "its own default"; the first ping asks for 5.
  const int milliseconds = static_cast<int>(std::clamp<long long>(delay.count(), 1, INT_MAX));
  if (!StartOnce(milliseconds)) log0({"WxOneShotTimer", "the timer cannot start", milliseconds});
}

void WxOneShotTimer::stop() {
  Stop();
  fire_ = nullptr;
}

void WxOneShotTimer::Notify() {
  // The shot may start the timer again (a ping that succeeded); that sets a new fire_.
  auto fire = std::move(fire_);
  fire_ = nullptr;
  if (fire) fire();
}

comm::SerialCommOptions windowLinkOptions(comm::SerialCommOptions options, WxOneShotTimer& timer) {
  options.keepAliveTimer = &timer;
  options.pumpEvents = [] { orvakit::pumpEvents(); };
  return options;
}

}  // namespace orvakit
