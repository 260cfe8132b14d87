/*
 * Checks the conversions between wxDateTime and a count of seconds from 2000-01-01, in both
 * directions. The expected days of the deprecated conversion hold only for the time zone in force,
 * so one test switches the zone and sets it back.
 */
#include "orvakit/gui/orvasec_wx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace orvakit {
namespace {

TEST(OrvaSecWx, DateControlValuesBecomeMidnightOfThatDay) {
  EXPECT_EQ(wxdtToOrva(wxDateTime()), 0);
  // 3,727 days after 2000-01-01, and 3,727 x 86,400 = 322,012,800; the time of day is dropped.
  EXPECT_EQ(wxdtToOrva(wxDateTime(16, wxDateTime::Mar, 2010, 0, 0, 0)), 322012800);
  EXPECT_EQ(wxdtToOrva(wxDateTime(16, wxDateTime::Mar, 2010, 23, 59, 59)), 322012800);
}

TEST(OrvaSecWx, WallClockFieldsCarryOver) {
  const wxDateTime t = orvaToWxDateTime(322054260);
  EXPECT_EQ(t.GetYear(), 2010);
  EXPECT_EQ(t.GetMonth(), wxDateTime::Mar);
  EXPECT_EQ(t.GetDay(), 16);
  EXPECT_EQ(t.GetHour(), 11);
  EXPECT_EQ(t.GetMinute(), 31);
  EXPECT_EQ(t.GetSecond(), 0);
}

TEST(OrvaSecWx, DeprecatedConversionWarnsAndGivesTheDayAfterInUtc) {
  lg4c::test::captureConsole();
  EXPECT_FALSE(orvaToWxdt(0).IsValid());
  const wxDateTime date = orvaToWxdt(322012800);  // 2010-03-16 00:00, read in UTC
  const std::string printed = lg4c::test::capturedConsole();
  EXPECT_EQ(date.GetDay(), 17);
  EXPECT_THAT(printed, ::testing::HasSubstr("Warning: orvaToWxdt is deprecated; use orvaToWxDateTime instead!!!"));
}

TEST(OrvaSecWx, WestOfUtcTheOldConversionRoundTrips) {
  lg4c::test::ScopedEnvironment environment;
  environment.set("TZ", "MST7MDT");  // Denver's zone, spelt so that both C runtimes read it
  tzset();
  lg4c::test::captureConsole();
  // Midnight UTC is 18:00 on the 15th in Denver's summer time, so the day the old conversion adds
  // leads back to the 16th.
  const wxDateTime date = orvaToWxdt(wxdtToOrva(wxDateTime(16, wxDateTime::Mar, 2010)));
  lg4c::test::capturedConsole();
  EXPECT_EQ(date.GetDay(), 16);
  EXPECT_EQ(date.GetMonth(), wxDateTime::Mar);
  environment.set("TZ", "UTC");
  tzset();
}

}  // namespace
}  // namespace orvakit
