/*
 * Runs the UTF-8, Latin-1 and trim helpers over small tables of byte strings and compares the
 * results with values written out by hand. The conversion table sends each input through the
 * strict and the lossy form, so the two are checked against the same bytes. The decoder table then
 * pins down how malformed input is split, which decides what the length function counts.
 */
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
  // Literals such as "\xB0" "C" are split because a hex escape takes in all hex digits that
  // follow, and C is one.
  const std::vector<Case> cases = {
      {"plain", "plain", "plain"},
      {"20\xC2\xB0" "C", "20\xB0" "C", "20\xB0" "C"},
      {"m\xC2\xB3/m\xC2\xB3", "m\xB3/m\xB3", "m\xB3/m\xB3"},
      {"\xCE\xBCS", std::nullopt, "S"},          // micro sign as Greek mu does not fit
      {"a\xE2\x82\xAC" "b", std::nullopt, "ab"},  // euro sign
      {"bad\xFFz", std::nullopt, "badz"},         // malformed byte
      {"cut\xC3", std::nullopt, "cut"},           // truncated sequence
      {"x\xC1\xA9", std::nullopt, "x"},          // overlong form of a Latin-1 character
      {"\xC0\xAF", std::nullopt, ""},            // overlong '/'
      {"s\xED\xA0\x80", std::nullopt, "s"},      // a surrogate is no character
  };
  for (const Case& c : cases) {
    // The conversion overwrites its argument, so it works on a copy and leaves the case intact for
    // the lossy call.
    std::string strict = c.utf8;
    const bool fits = utf8ToLatin1InPlace(strict);
    // The converted text is compared only on success; after a failure its contents are left open.
    EXPECT_EQ(fits ? std::optional(strict) : std::nullopt, c.strict) << c.utf8;
    EXPECT_EQ(utf8ToLatin1Lossy(c.utf8), c.lossy) << c.utf8;
  }
  // The way back turns one byte into two: B0 becomes C2 B0.
  EXPECT_EQ(latin1ToUtf8("20\xB0" "C"), "20\xC2\xB0" "C");
}

TEST(Text, TheDecoderTakesOnlyWellFormedCharacters) {
  struct Case {
    std::string utf8;
    std::vector<std::optional<char32_t>> decoded;  // nothing: a malformed byte, skipped alone
  };
  const std::vector<Case> cases = {
      {"A\xC2\xB0", {U'A', U'\u00B0'}},
      {"\xF0\x9F\x8C\xB1", {U'\U0001F331'}},
      {"\xC0\xAF", {std::nullopt, std::nullopt}},                            // overlong
      {"\xED\xA0\x80", {std::nullopt, std::nullopt, std::nullopt}},          // surrogate
      {"\xF4\x90\x80\x80", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},  // above U+10FFFF
      {"\xE2\x82", {std::nullopt, std::nullopt}},                            // cut short
      {"\x80" "a", {std::nullopt, U'a'}},                                     // stray continuation byte
  };
  for (const Case& c : cases) {
    // Each call must take at least one byte off the front of this view, or the loop would not end.
    std::string_view rest = c.utf8;
    std::vector<std::optional<char32_t>> decoded;
    while (!rest.empty()) decoded.push_back(nextCodePoint(rest));
    EXPECT_EQ(decoded, c.decoded) << c.utf8;
    // A malformed byte counts as one, so the cut-off "\xE2\x82" has length 2.
    EXPECT_EQ(utf8Length(c.utf8), c.decoded.size()) << c.utf8;
  }
}

TEST(Text, TrimRemovesSurroundingWhiteSpaceOnly) {
  // The blank between a and b stays.
  EXPECT_EQ(trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(trim(" \n"), "");
}

}  // namespace
}  // namespace orvakit
