#include "orvakit/util/text.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvakit {
namespace {

TEST(Text, Latin1ConversionKeepsWhatFitsAndReportsWhatDoesNot) {
  struct Case {
    std::string utf8;
    std::optional<std::string> strict;
    std::string lossy;
  };
  const std::vector<Case> cases = {
      {"plain", "plain", "plain"},
      {"20\xC2\xB0" "C", "20\xB0" "C", "20\xB0" "C"},
      {"m\xC2\xB3/m\xC2\xB3", "m\xB3/m\xB3", "m\xB3/m\xB3"},
      {"\xCE\xBCS", std::nullopt, "S"},          // micro sign as Greek mu does not fit
      {"a\xE2\x82\xAC" "b", std::nullopt, "ab"},  // euro sign
      {"bad\xFFz", std::nullopt, "badz"},         // malformed byte
      {"cut\xC3", std::nullopt, "cut"},           // truncated sequence
  };
  for (const Case& c : cases) {
    std::string strict = c.utf8;
    const bool fits = utf8ToLatin1InPlace(strict);
    EXPECT_EQ(fits ? std::optional(strict) : std::nullopt, c.strict) << c.utf8;
    EXPECT_EQ(utf8ToLatin1Lossy(c.utf8), c.lossy) << c.utf8;
  }
  EXPECT_EQ(latin1ToUtf8("20\xB0" "C"), "20\xC2\xB0" "C");
}

TEST(Text, TrimRemovesSurroundingWhiteSpaceOnly) {
  EXPECT_EQ(trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(trim(" \n"), "");
}

}  // namespace
}  // namespace orvakit
