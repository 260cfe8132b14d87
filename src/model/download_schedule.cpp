/*
 * Decides from pairs of clock readings whether a cycle, a retry or nothing is due. cycleStarted
 * and attemptEnded move the reference times and the back-off, while due and nextCycleAt only read
 * them, so asking often changes nothing. The owner must report each start and end, or the same
 * cycle or retry stays due.
 */
#include "model/download_schedule.h"

#include <algorithm>

namespace lg4c {

using std::chrono::duration_cast;

DownloadSchedule::Seconds DownloadSchedule::elapsed(const ClockReading& since, const ClockReading& now) {
  const Seconds steady = duration_cast<Seconds>(now.steady - since.steady);
  const Seconds wall = duration_cast<Seconds>(now.wall - since.wall);
  return std::max({steady, wall, Seconds{0}});
}

void DownloadSchedule::setInterval(Seconds interval, const ClockReading& now) {
  interval_ = std::max(interval, Seconds{0});
  cycleFrom_ = now;
}

void DownloadSchedule::cycleStarted(const ClockReading& now) {
  cycleFrom_ = now;
  retries_.clear();
  failedRetries_ = 0;
}

DownloadSchedule::Seconds DownloadSchedule::nextBackOff() const {
  // The wait doubles with each failed attempt: 120, 240, 480 seconds. The shift stops at 20 to
  // keep the product in range, and the interval caps the wait while the schedule is on.
  const Seconds backOff = kFirstRetry * (1LL << std::min(failedRetries_, 20));
  return on() ? std::min(backOff, interval_) : backOff;
}

void DownloadSchedule::attemptEnded(const ClockReading& now, std::vector<SubscriptionKey> passingFailures) {
  if (passingFailures.empty()) {
    retries_.clear();
    failedRetries_ = 0;
    return;
  }
  backOff_ = nextBackOff();
  ++failedRetries_;
  retries_ = std::move(passingFailures);
  retryFrom_ = now;
}

DownloadSchedule::Due DownloadSchedule::due(const ClockReading& now) const {
  if (!on()) return Due::Nothing;
  const Seconds sinceCycle = elapsed(cycleFrom_, now);
  if (sinceCycle >= interval_) return Due::Cycle;
  // A retry that would come at the next cycle or later is left to that cycle.
  if (!retries_.empty() && elapsed(retryFrom_, now) >= backOff_) return Due::Retry;
  return Due::Nothing;
}

std::optional<std::chrono::system_clock::time_point> DownloadSchedule::nextCycleAt(const ClockReading& now) const {
  if (!on()) return std::nullopt;
  const Seconds left = std::max(interval_ - elapsed(cycleFrom_, now), Seconds{0});
  return now.wall + left;
}

}  // namespace lg4c
