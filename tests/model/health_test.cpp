// A logger's health from its stored facts, and the schedule of unattended downloads.
#include <gtest/gtest.h>

#include "model/download_schedule.h"
#include "model/health.h"

namespace lg4c {
namespace {

using namespace std::chrono_literals;
using Limits = orvakit::HealthLimits;

constexpr orvakit::OrvaSeconds kNow = 880'000'000;  // 20 Nov 2027 04:26:40 on the logger's clock
constexpr long long kHour = 3600;

LoggerFacts well() {
  LoggerFacts facts;
  facts.lastSuccessUnix = 1;
  facts.batteryPercent = 87;
  facts.newestRecord = kNow - 300;
  facts.spacingSeconds = 300;
  return facts;
}

struct HealthCase {
  const char* what;
  std::function<void(LoggerFacts&)> change;
  HealthState state;
  std::string reason;
};

TEST(Health, StateAndReasonFromTheStoredFacts) {
  const std::vector<HealthCase> cases = {
      {"all well", [](LoggerFacts&) {}, HealthState::OK, ""},
      {"nothing known yet", [](LoggerFacts& f) { f = {}; }, HealthState::OK, ""},
      {"battery just above the warning", [](LoggerFacts& f) { f.batteryPercent = 21; }, HealthState::OK, ""},
      {"battery at the warning", [](LoggerFacts& f) { f.batteryPercent = 20; }, HealthState::Warning, "battery 20 %"},
      {"battery above critical", [](LoggerFacts& f) { f.batteryPercent = 11; }, HealthState::Warning, "battery 11 %"},
      {"battery at critical", [](LoggerFacts& f) { f.batteryPercent = 10; }, HealthState::Critical, "battery 10 %"},
      {"battery empty", [](LoggerFacts& f) { f.batteryPercent = 0; }, HealthState::Critical, "battery 0 %"},
      // Five-minute records: the six hours govern, not three spacings.
      {"silent six hours", [](LoggerFacts& f) { f.newestRecord = kNow - 6 * kHour; }, HealthState::OK, ""},
      {"silent a little over six hours", [](LoggerFacts& f) { f.newestRecord = kNow - 6 * kHour - 60; },
       HealthState::Warning, "no new records since 19 Nov 22:25"},
      // Four-hourly records: three spacings (twelve hours) govern.
      {"hourly logger silent ten hours",
       [](LoggerFacts& f) {
         f.spacingSeconds = 4 * kHour;
         f.newestRecord = kNow - 10 * kHour;
       },
       HealthState::OK, ""},
      {"hourly logger silent thirteen hours",
       [](LoggerFacts& f) {
         f.spacingSeconds = 4 * kHour;
         f.newestRecord = kNow - 13 * kHour;
       },
       HealthState::Warning, "no new records since 19 Nov 15:26"},
      {"silent 48 hours", [](LoggerFacts& f) { f.newestRecord = kNow - 48 * kHour; }, HealthState::Critical,
       "no new records since 18 Nov 04:26"},
      {"one failed cycle", [](LoggerFacts& f) { f.failedInARow = 1; }, HealthState::OK, ""},
      {"two failed cycles", [](LoggerFacts& f) { f.failedInARow = 2; }, HealthState::Warning,
       "2 failed downloads in a row"},
      {"five failed cycles", [](LoggerFacts& f) { f.failedInARow = 5; }, HealthState::Critical,
       "5 failed downloads in a row"},
      {"password refused once", [](LoggerFacts& f) { f.passwordRefused = true; f.failedInARow = 1; },
       HealthState::Critical, "the service refuses the logger's password"},
      // Only the causes of the worst state are named, in a fixed order.
      {"a warning under a critical state",
       [](LoggerFacts& f) {
         f.batteryPercent = 15;
         f.failedInARow = 6;
       },
       HealthState::Critical, "6 failed downloads in a row"},
      {"two critical causes",
       [](LoggerFacts& f) {
         f.batteryPercent = 9;
         f.newestRecord = kNow - 50 * kHour;
       },
       HealthState::Critical, "battery 9 %; no new records since 18 Nov 02:26"},
  };
  for (const HealthCase& c : cases) {
    LoggerFacts facts = well();
    c.change(facts);
    EXPECT_EQ(assessHealth(facts, Limits{}, kNow), (Health{c.state, c.reason})) << c.what;
  }
}

TEST(Health, LimitsComeFromTheSettings) {
  Limits strict;
  strict.batteryWarningPercent = 50;
  strict.batteryCriticalPercent = 30;
  strict.failedCyclesWarning = 1;
  LoggerFacts facts = well();
  facts.batteryPercent = 40;
  EXPECT_EQ(assessHealth(facts, strict, kNow), (Health{HealthState::Warning, "battery 40 %"}));
  facts.batteryPercent = 90;
  facts.failedInARow = 1;
  EXPECT_EQ(assessHealth(facts, strict, kNow).state, HealthState::Warning);
  EXPECT_EQ(assessHealth(facts, Limits{}, kNow).state, HealthState::OK);
}

TEST(Health, BatteryTextOfTheLoggersStatus) {
  EXPECT_EQ(batteryPercentOf("87"), 87);
  EXPECT_EQ(batteryPercentOf("0"), 0);
  for (const char* text : {"", "N/A", "8 7", "-3", "12%"}) EXPECT_FALSE(batteryPercentOf(text)) << text;
}

// A test clock: both clocks move together unless a test moves one alone.
struct TestClock {
  ClockReading reading{std::chrono::steady_clock::time_point{} + 1000h,
                       std::chrono::system_clock::time_point{} + 24h * 365 * 57};
  ClockReading pass(std::chrono::seconds seconds) {
    reading.steady += seconds;
    reading.wall += seconds;
    return reading;
  }
};

TEST(DownloadSchedule, OffNeverFires) {
  TestClock clock;
  DownloadSchedule schedule;
  schedule.attemptEnded(clock.reading, {{"4C000101", "https://a"}});
  EXPECT_EQ(schedule.due(clock.pass(100h)), DownloadSchedule::Due::Nothing);
  EXPECT_FALSE(schedule.nextCycleAt(clock.reading));
}

TEST(DownloadSchedule, FiresEveryIntervalFromTheLastCycle) {
  TestClock clock;
  DownloadSchedule schedule;
  schedule.setInterval(15min, clock.reading);
  EXPECT_EQ(schedule.nextCycleAt(clock.reading), clock.reading.wall + 15min);
  EXPECT_EQ(schedule.due(clock.pass(14min + 59s)), DownloadSchedule::Due::Nothing);
  EXPECT_EQ(schedule.due(clock.pass(1s)), DownloadSchedule::Due::Cycle);
  // The cycle starts late (another one ran): the next counts from its start.
  schedule.cycleStarted(clock.pass(3min));
  EXPECT_EQ(schedule.nextCycleAt(clock.reading), clock.reading.wall + 15min);
  // A manual download ten minutes later starts the count again.
  schedule.cycleStarted(clock.pass(10min));
  EXPECT_EQ(schedule.due(clock.pass(14min)), DownloadSchedule::Due::Nothing);
  EXPECT_EQ(schedule.due(clock.pass(1min)), DownloadSchedule::Due::Cycle);
}

TEST(DownloadSchedule, SleepAndClockChangesNeitherBurstNorSkip) {
  TestClock clock;
  DownloadSchedule schedule;
  schedule.setInterval(1h, clock.reading);
  // Asleep for eight hours: the steady clock stood still, the wall clock went on. One cycle.
  clock.reading.wall += 8h;
  EXPECT_EQ(schedule.due(clock.reading), DownloadSchedule::Due::Cycle);
  schedule.cycleStarted(clock.reading);
  EXPECT_EQ(schedule.due(clock.pass(1s)), DownloadSchedule::Due::Nothing) << "no burst after the resume";
  // The wall clock set back three hours: the steady clock still counts the hour.
  clock.reading.wall -= 3h;
  EXPECT_EQ(schedule.due(clock.pass(59min)), DownloadSchedule::Due::Nothing);
  EXPECT_EQ(schedule.due(clock.pass(1min)), DownloadSchedule::Due::Cycle);
  EXPECT_GE(schedule.nextCycleAt(clock.reading), std::optional(clock.reading.wall));
}

TEST(DownloadSchedule, PassingFailuresRetryWithABackOffCappedByTheInterval) {
  TestClock clock;
  DownloadSchedule schedule;
  schedule.setInterval(15min, clock.reading);
  schedule.cycleStarted(clock.reading);
  const std::vector<SubscriptionKey> failing{{"4C000101", "https://a"}};
  schedule.attemptEnded(clock.pass(10s), failing);
  // 2, 4, 8 minutes after each failed attempt; the rest of the cycle waits.
  for (auto backOff : {2min, 4min, 8min}) {
    EXPECT_EQ(schedule.due(clock.pass(backOff - 1s)), DownloadSchedule::Due::Nothing) << backOff.count();
    EXPECT_EQ(schedule.due(clock.pass(1s)), DownloadSchedule::Due::Retry) << backOff.count();
    EXPECT_EQ(schedule.retries(), failing);
    if (backOff == 8min) break;
    schedule.attemptEnded(clock.pass(5s), failing);
  }
  // The next back-off (16 minutes) would pass the interval: the cycle comes first and drops
  // the retries.
  EXPECT_EQ(schedule.nextBackOff(), 15min);
  schedule.attemptEnded(clock.reading, failing);
  EXPECT_EQ(schedule.due(clock.pass(40s)), DownloadSchedule::Due::Cycle);
  schedule.cycleStarted(clock.reading);
  EXPECT_TRUE(schedule.retries().empty());
  // A retry that succeeds ends the back-off.
  schedule.attemptEnded(clock.pass(1s), failing);
  schedule.attemptEnded(clock.pass(2min), {});
  EXPECT_EQ(schedule.due(clock.pass(10min)), DownloadSchedule::Due::Nothing);
  EXPECT_EQ(schedule.nextBackOff(), 2min);
}

}  // namespace
}  // namespace lg4c
