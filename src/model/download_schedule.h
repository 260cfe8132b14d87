#pragma once
// When the window downloads by itself: a cycle every interval, and earlier retries with a
// growing back-off for the subscriptions whose last attempt failed for a passing reason.
// Pure: the owner reads the clocks and asks.
//
// Time is measured on both clocks: the steady clock does not jump when the user or the time
// service sets the wall clock, and the wall clock goes on while the computer sleeps (where the
// steady clock may stand still). What passed is the larger of the two, never less than nothing,
// so a clock set back skips nothing and a resume after hours starts one cycle, not a burst.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lg4c {

struct ClockReading {
  std::chrono::steady_clock::time_point steady;
  std::chrono::system_clock::time_point wall;
  static ClockReading now() { return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()}; }
};

// A subscription: device id and endpoint.
using SubscriptionKey = std::pair<std::string, std::string>;

class DownloadSchedule {
 public:
  using Seconds = std::chrono::seconds;
  static constexpr Seconds kFirstRetry{120};

  // 0: no scheduled cycles. A new interval counts from `now`.
  void setInterval(Seconds interval, const ClockReading& now);
  Seconds interval() const { return interval_; }
  bool on() const { return interval_.count() > 0; }

  // A cycle over every enabled subscription starts (by the schedule or by hand): the next one is
  // due an interval later, and pending retries are dropped (this cycle tries them).
  void cycleStarted(const ClockReading& now);
  // A cycle or a retry ended; `passingFailures`: the subscriptions that failed for a passing
  // reason (time-out, refused connection, 500, 503, a broken answer). They are tried again
  // after 2, 4, 8 ... minutes, as long as that comes before the next cycle.
  void attemptEnded(const ClockReading& now, std::vector<SubscriptionKey> passingFailures);

  enum class Due { Nothing, Cycle, Retry };
  Due due(const ClockReading& now) const;
  // The subscriptions a due retry downloads.
  const std::vector<SubscriptionKey>& retries() const { return retries_; }
  // When the next cycle starts on the wall clock; absent when off.
  std::optional<std::chrono::system_clock::time_point> nextCycleAt(const ClockReading& now) const;
  // The back-off the next failed retry waits.
  Seconds nextBackOff() const;

 private:
  static Seconds elapsed(const ClockReading& since, const ClockReading& now);

  Seconds interval_{0};
  ClockReading cycleFrom_{};
  std::vector<SubscriptionKey> retries_;
  ClockReading retryFrom_{};
  Seconds backOff_{0};
  int failedRetries_ = 0;
};

}  // namespace lg4c
