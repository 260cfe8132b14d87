#include "orvakit/util/orvasec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "orvakit/platform/clock.h"
#include "support/test_support.h"

namespace orvakit {
namespace {

TEST(OrvaSec, BrokenDownTimesCountFrom2000) {
  struct Case {
    DateTime time;
    OrvaSeconds expected;
  };
  // Each pair is checked in both directions. The last one counts 8766 days for 2000 through 2023
  // and 59 up to 29 February, so 8825 * 86400 + 43200 = 762523200.
  for (const Case& c : {Case{{2000, 1, 1, 0, 0, 0}, 0},
                        Case{{2000, 1, 2, 0, 0, 0}, 86400},
                        Case{{1999, 12, 31, 23, 59, 59}, -1},
                        Case{{1970, 1, 1, 0, 0, 0}, DeltaEpoch},
                        Case{{2010, 3, 16, 11, 31, 0}, 322054260},
                        Case{{2024, 2, 29, 12, 0, 0}, 762523200}}) {
    EXPECT_EQ(getOrvaSec(c.time), c.expected) << c.time.year << "-" << c.time.month << "-" << c.time.day;
    // Negative counts must round down to the day: -1 is 23:59:59 on the previous day, where
    // truncating division would land on day 0.
    EXPECT_EQ(orvaFields(c.expected), c.time);
  }
}

TEST(OrvaSec, UnixSecondsShiftByTheEpochDifference) {
  EXPECT_EQ(getUnixSec(0), 946684800);
  // Without an argument the result is a constant, 2 * 946684800, not the current time.
  EXPECT_EQ(getUnixSec(), 1893369600);
  EXPECT_EQ(getUnixSec(322054260), 322054260 + 946684800);
}

TEST(OrvaSec, CurrentTimeIsTheLocalWallClock) {
  lg4c::test::ScopedEnvironment environment;
  for (const char* zone : {"UTC", "America/Denver", "Asia/Kolkata"}) {
    environment.set("TZ", zone);
    tzset();
    const std::time_t now = std::time(nullptr);
    const std::tm local = orvakit::platform::localTime(now);
    // std::tm counts years from 1900 and months from 0, while DateTime takes both as written.
    const OrvaSeconds expected = getOrvaSec({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                             local.tm_min, local.tm_sec});
    // The clock is read twice, so a second may tick over between the reads.
    EXPECT_NEAR(static_cast<double>(getOrvaSec()), static_cast<double>(expected), 2.0) << zone;
  }
  environment.set("TZ", "UTC");
  tzset();
}

TEST(OrvaSec, AMomentReadsAsTheLocalWallClockOfItsZone) {
  lg4c::test::ScopedEnvironment environment;
  const std::time_t moment = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  // Zones in the POSIX form, which the Windows C runtime reads too (it takes a name such as
  // America/Denver for UTC): mountain standard time and India's half-hour offset.
  const std::pair<const char*, DateTime> cases[] = {{"UTC", {2023, 11, 14, 22, 13, 20}},
                                                    {"MST7", {2023, 11, 14, 15, 13, 20}},
                                                    {"IST-5:30", {2023, 11, 15, 3, 43, 20}}};
  for (const auto& [zone, wall] : cases) {
    environment.set("TZ", zone);
    tzset();
    EXPECT_EQ(orvaSecondsAt(moment), getOrvaSec(wall)) << zone;
  }
  environment.set("TZ", "UTC");
  tzset();
}

TEST(OrvaSec, TextForms) {
  const OrvaSeconds t = 322054260;  // 2010-03-16 11:31:00
  EXPECT_EQ(orvaToAsciiOrva(t), std::make_pair(std::string("2010-03-16"), std::string("11:31:00")));
  EXPECT_EQ(orvaToAscii(t), "03/16/2010 11:31");
  EXPECT_EQ(orvaToAsciiUgly(t), "03/16/2010 11:31 AM");
  EXPECT_EQ(orvaToAsciiClean(t), "16 Mar 2010 11:31 AM");
  EXPECT_EQ(orvaToAsciiClean24(t), "16 Mar 2010 11:31");
  // No colon or space, since Windows forbids colons in file names.
  EXPECT_EQ(orvaToAsciiClean24Filename(t), "16Mar2010-1131");
  EXPECT_EQ(orvaToAsciiClean24DT(t), "03/16/2010 11:31");
  EXPECT_EQ(orvaToAsciiWinRegional(t), "03/16/2010 11:31 AM");
  EXPECT_EQ(orvaToDate(t), "16-Mar-2010");
}

TEST(OrvaSec, TwelveHourClockEdges) {
  EXPECT_EQ(orvaToAsciiClean(0), "01 Jan 2000 12:00 AM");
  // 46800 + 300 is 13:05, which becomes 01:05 PM.
  EXPECT_EQ(orvaToAsciiClean(46800 + 300), "01 Jan 2000 01:05 PM");
  EXPECT_EQ(orvaToAsciiClean(43200), "01 Jan 2000 12:00 PM");
  EXPECT_EQ(orvaToAsciiClean(-60), "31 Dec 1999 11:59 PM");
}

TEST(OrvaSec, ParsesTheLoggerClockAnswer) {
  // Neither the leading word nor zero padding matters: 3856 days * 86400 + 35585 seconds =
  // 333193985.
  EXPECT_EQ(parseOrvaTimeStr("Date\\Time: 2010-7-23 9:53:5"), 333193985);
  EXPECT_EQ(parseOrvaTimeStr("Clock 2010-07-23 09:53:05 extra"), 333193985);
  EXPECT_EQ(parseOrvaTimeStr("x 2000-01-01 00:00:00"), 0);
}

TEST(OrvaSec, RejectsMalformedClockAnswers) {
  // Impossible dates such as 30 February must throw, not roll over into March.
  for (const char* text : {"", "Date\\Time: 2010-7-23", "Date 2010/7/23 9:53:5", "Date 2010-7-23 9:53",
                           "Date 2010-13-01 00:00:00", "Date 2010-02-30 00:00:00", "Date 2010-7-23 25:00:00",
                           "Date 2010-7-x 9:53:5"}) {
    EXPECT_THROW(parseOrvaTimeStr(text), UtilError) << text;
  }
}

TEST(OrvaSec, LocalDateTimeMatchesWallClockWhenTheOffsetIsUnchanged) {
  lg4c::test::ScopedEnvironment environment;
  environment.set("TZ", "JST-9");  // no daylight saving: the offset never changes
  tzset();
  // JST-9 is nine hours ahead of UTC, yet 11:31 stays 11:31.
  EXPECT_EQ(orvaToDatetime(322054260), (DateTime{2010, 3, 16, 11, 31, 0}));
  environment.set("TZ", "UTC");
  tzset();
}

}  // namespace
}  // namespace orvakit
