/*
 * Checks how the text inside data documents is read and written: numbers in attribute values, data
 * lines, radio modes and report-mode bits. A datatype name picks a layout from kDataLayouts, and
 * that layout decides how a line splits into a time and five channels. Text that cannot be read
 * gives an empty optional or the caller's default, whereas formatting for a layout without fields,
 * or expanding a report mode of the wrong type, throws LgxError. The tests share no state.
 */
#include "orvakit/lgx/lgx_format.h"

#include <gtest/gtest.h>

namespace orvakit::lgx {
namespace {

TEST(LgxFormat, NumbersInAttributeValues) {
  // The whole text has to be one decimal integer. Outer spaces and a single sign are accepted,
  // while a fraction, an exponent, a hex prefix or a value too large for long long gives nullopt,
  // not a partial or clamped number.
  const std::vector<std::pair<std::string, std::optional<long long>>> integers = {
      {"42", 42}, {" -7 ", -7}, {"+5", 5}, {"12.5", std::nullopt}, {"", std::nullopt},
      {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"+-1", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, value] : integers) EXPECT_EQ(parseInteger(text), value) << '"' << text << '"';
  EXPECT_EQ(readInteger("abc", 100), 100);

  EXPECT_EQ(parseReal(" -122.25 "), -122.25);
  EXPECT_EQ(parseReal("+1e2"), 100.0);
  EXPECT_EQ(parseReal("10"), 10.0);
  EXPECT_EQ(parseReal("1,5"), std::nullopt);
  EXPECT_EQ(readReal("", 0.0), 0.0);
}

TEST(LgxFormat, DataLinesByLayout) {
  using Channels = std::array<long long, 5>;
  struct Case {
    std::string datatype;
    std::string line;
    std::optional<RawRecord> record;
  };
  // A wrong field count or an unusable time drops the line, but an unreadable channel such as
  // "12.5" or "x" only becomes 0. Day and minute layouts add up to seconds: "2,30" is 2 * 86400 +
  // 30 * 60 = 174600.
  const std::vector<Case> cases = {
      {"SI 3.0", "86400,1234,0,0,0,0", RawRecord{86400, Channels{1234, 0, 0, 0, 0}}},
      {"SI 3.0", "86400,1234,0,0,0,0,7", std::nullopt},  // one field too many
      {"SI 3.0", "86400,12.5,,x,1,2", RawRecord{86400, Channels{0, 0, 0, 1, 2}}},
      {"SI 3.0", "-60,1,2,3,4,5", std::nullopt},  // a negative time is corrupt
      {"SI 1.0", "1;,0,1,2,3,4,5,9", RawRecord{86400, Channels{1, 2, 3, 4, 5}}},
      {"SI 1.0", "2,30,;7;,0,0,0,0,0", RawRecord{2 * 86400 + 1800, Channels{7, 0, 0, 0, 0}}},
      {"SI 2.0", "1,1,1,2,3,4,5", RawRecord{86460, Channels{1, 2, 3, 4, 5}}},
      {"SI 2.0", "1,1,1,2,3,4,5,6", std::nullopt},
      {"BD 1.0", "9,1,2,1,2,3,4,5,8,8", RawRecord{86520, Channels{1, 2, 3, 4, 5}}},
      {"BD 2.0", "9,500,1,2,3,4,5,8,8", RawRecord{500, Channels{1, 2, 3, 4, 5}}},
      {"BD 2.0", "9,500,1,2,3,4,5,8", std::nullopt},
      {"SI 1.0", "999999999999999,0,1,2,3,4,5,0", std::nullopt},  // the time does not fit
      {"IM 1.0", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseDataLine(*findDataLayout(c.datatype), c.line), c.record) << c.datatype << ": " << c.line;
}

TEST(LgxFormat, DataTextSkipsBlankAndDroppedLinesAndUnknownLayoutsGiveNothing) {
  // The third filled line has seven fields instead of six and is dropped, so the record of 86520
  // moves up to index 1.
  const std::string text = "\n  86400,1,0,0,0,0  \r\n\n86460,2,0,0,0,0,9\n86520,3,0,0,0,0";
  const auto records = parseDataText("SI 3.0", text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].channels[0], 1);
  EXPECT_EQ(records[1].time, 86520);
  EXPECT_TRUE(parseDataText("IM 1.0", text).empty());
  EXPECT_TRUE(parseDataText("XX 9.9", text).empty());
}

TEST(LgxFormat, FormattedRecordsReadBackInEveryLayout) {
  // The time is a whole number of minutes because some layouts store day and minute; odd seconds
  // would be lost there. It comes to 172800 + 2220 = 175020.
  const RawRecord record{2 * 86400 + 37 * 60, {1, 2, 3, 4, 65535}};
  for (const DataLayout& layout : kDataLayouts) {
    if (layout.fieldCount == 0) continue;
    EXPECT_EQ(parseDataLine(layout, formatDataLine(layout.datatype, record)), record) << layout.datatype;
  }
  EXPECT_EQ(formatDataLine("SI 3.0", record), "175020,1,2,3,4,65535");
  EXPECT_THROW(formatDataLine("IM 1.0", record), LgxError);
}

TEST(LgxFormat, RadioModesByNameOrIndex) {
  EXPECT_EQ(radioModeIndex("3"), 3);
  EXPECT_EQ(radioModeIndex("Two-way 24-hour"), 3);
  EXPECT_EQ(radioModeIndex("CD Transmit + Two-way"), 6);
  EXPECT_EQ(radioModeIndex("7"), std::nullopt);
  EXPECT_EQ(radioModeIndex("two-way 24-hour"), std::nullopt);
}

TEST(LgxFormat, ReportModeColumns) {
  // 16852032 has bits 24, 16, 13, 10 and 6 set. Bit 24 is the enabled flag, and bit 23 - h stands
  // for hour h, so bit 16 is 7 AM and bit 6 is 5 PM. The columns are compared in name order, not
  // bit order.
  const auto columns = int2cellradiodict(16852032LL);
  ASSERT_EQ(columns.size(), 25u);
  std::vector<std::string> set;
  for (const auto& [column, flag] : columns)
    if (flag) set.push_back(column);
  EXPECT_EQ(set, (std::vector<std::string>{"ReportModeEnabled", "rt1000to1059AM", "rt100to159PM", "rt500to559PM",
                                           "rt700to759AM"}));
  for (const auto& [column, flag] : int2cellradiodict(0LL)) EXPECT_EQ(flag, 0) << column;
  EXPECT_EQ(int2cellradiodict(Value(1LL)).at("rt1100to1159PM"), 1);

  // The value has to be a non-negative integer by type: digits in a string and the whole real 1.0
  // are refused too.
  for (const Value& wrong : {Value(std::string("16852032")), Value(1.0), Value(-1LL)}) {
    try {
      int2cellradiodict(wrong);
      ADD_FAILURE() << valueText(wrong);
    } catch (const LgxError& error) {
      EXPECT_STREQ(error.what(), "Improper value passed to 'int2cellradio'. Only allow type int()");
    }
  }
}

}  // namespace
}  // namespace orvakit::lgx
