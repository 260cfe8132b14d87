/*
 * Checks the decoding of trait bits and the conversion of positions between signed decimal degrees
 * and degrees, minutes, seconds and hemisphere. decimal_to_degrees and degrees_to_decimal are
 * inverses up to rounding, and get_location starts from the latitude and longitude as text and
 * returns the parts as a value map. Since get_location also prints, its calls sit between
 * captureConsole and capturedConsole.
 */
#include "orvakit/lgx/traits.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <random>

namespace orvakit::lgx {
namespace {

TEST(Traits, ParseTraits) {
  // The result is the four lowest bits, lowest first: 5 is binary 0101 and gives {1, 0, 1, 0}.
  // Higher bits are ignored, so 16384 + 9 equals 9, and a negative trait gives four zeros.
  const std::vector<std::pair<long long, std::array<int, 4>>> cases = {
      {0, {0, 0, 0, 0}},       {-3, {0, 0, 0, 0}},         {5, {1, 0, 1, 0}},
      {9, {1, 0, 0, 1}},       {16384 + 9, {1, 0, 0, 1}},  {16384, {0, 0, 0, 0}},
      {2, {0, 1, 0, 0}},       {15 + 32, {1, 1, 1, 1}},
  };
  for (const auto& [trait, flags] : cases) EXPECT_EQ(ParseTraits(trait), flags) << trait;
}

TEST(Location, DecimalToDegrees) {
  struct Case {
    double decimal;
    std::string kind;
    double degrees, minutes, seconds;
    std::string hemisphere;
  };
  // The parts carry no sign; the hemisphere does, which is why -0.5 is 0 degrees 30 minutes South.
  // For 10.51, 0.51 * 60 = 30.6 gives 30 minutes, and 0.6 * 60 gives 36 seconds. An unknown kind
  // still converts but has no hemisphere.
  const std::vector<Case> cases = {
      {47.5, "latitude", 47, 30, 0, "North"},    {-122.25, "longitude", 122, 15, 0, "West"},
      {-0.5, "latitude", 0, 30, 0, "South"},     {0, "latitude", 0, 0, 0, "North"},
      {10.51, "longitude", 10, 30, 36, "East"},  {1, "altitude", 1, 0, 0, "???"},
  };
  for (const Case& c : cases) {
    const DegreeForm form = decimal_to_degrees(c.decimal, c.kind);
    EXPECT_EQ(form.degrees, c.degrees) << c.decimal;
    EXPECT_EQ(form.minutes, c.minutes) << c.decimal;
    EXPECT_NEAR(form.seconds, c.seconds, 1e-6) << c.decimal;
    EXPECT_EQ(form.hemisphere, c.hemisphere) << c.decimal;
  }
  EXPECT_THROW(decimal_to_degrees(std::nan(""), "latitude"), LgxError);
}

TEST(Location, DegreesToDecimalAndBack) {
  EXPECT_EQ(degrees_to_decimal(122, 15, 0, "West"), std::make_pair(-122.25, std::string("longitude")));
  EXPECT_EQ(degrees_to_decimal(47, 30, 0, "North"), std::make_pair(47.5, std::string("latitude")));
  // The spelling is that of the returned text, so it has to match letter for letter.
  EXPECT_EQ(degrees_to_decimal(1, 0, 0, "Up").second, "Unkown Hemisphere");

  // A fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> any(-180, 180);
  for (int i = 0; i < 1000; ++i) {
    const double decimal = any(random);
    const std::string kind = i % 2 ? "latitude" : "longitude";
    const DegreeForm form = decimal_to_degrees(decimal, kind);
    const auto [back, backKind] = degrees_to_decimal(form.degrees, form.minutes, form.seconds, form.hemisphere);
    // The tolerance of 0.0005 degrees equals 1.8 seconds of arc.
    EXPECT_NEAR(back, decimal, 0.0005);
    EXPECT_EQ(backKind, kind);
  }
}

TEST(Location, GetLocation) {
  for (const auto& [lat, lon] : std::vector<std::pair<std::string, std::string>>{
           {"Unsupported", "1"}, {"", "1"}, {"1", "  "}, {" \t", ""}}) {
    lg4c::test::captureConsole();
    EXPECT_TRUE(get_location(lat, lon, "site").empty()) << lat << "/" << lon;
    EXPECT_EQ(lg4c::test::capturedConsole(), "Latitude and longitude not available on this device!\n");
  }

  lg4c::test::captureConsole();
  // The text "0" is a real position on the equator, unlike the blank texts above.
  const ValueMap zero = get_location("0", "0", "");
  EXPECT_EQ(lg4c::test::capturedConsole(), "lat and long: 0 0\n");
  const ValueMap expected = {
      {"latitude_degree", 0.0},  {"latitude_minute", 0.0},  {"latitude_second", 0.0},
      {"latitude_hemisphere", std::string("North")},        {"longitude_degree", 0.0},
      {"longitude_minute", 0.0}, {"longitude_second", 0.0}, {"longitude_hemisphere", std::string("East")},
      {"site", std::string("")},
  };
  EXPECT_EQ(zero, expected);

  lg4c::test::captureConsole();
  const ValueMap west = get_location("-33.5", "-70.75", "Santiago");
  // Called just to end the capture; the text is dropped.
  lg4c::test::capturedConsole();
  EXPECT_EQ(west.at("latitude_hemisphere"), Value(std::string("South")));
  EXPECT_EQ(west.at("longitude_minute"), Value(45.0));
  EXPECT_EQ(west.at("site"), Value(std::string("Santiago")));

  lg4c::test::captureConsole();
  EXPECT_THROW(get_location("north", "1", ""), LgxError);
  lg4c::test::capturedConsole();
}

}  // namespace
}  // namespace orvakit::lgx
