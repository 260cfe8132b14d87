/*
 * Turns the comma-separated records of a Data text into RawRecord values and back, and decodes
 * radio modes and the report-mode integer. Both directions look the layout up by datatype and take
 * field positions from that one table row, so reading and writing stay in step. Reading goes from
 * text to lines to fields to numbers. A line that does not fit is dropped without an error, while
 * writing to an unusable layout throws.
 */
#include "orvakit/lgx/lgx_format.h"

#include <charconv>
#include <stdexcept>

#include "orvakit/util/text.h"

namespace orvakit::lgx {
namespace {

// The text without surrounding blanks and without one leading '+' (from_chars takes only '-').
std::string numberText(std::string_view text) {
  std::string trimmed = trim(text);
  // A '+' before '-' stays, so "+-5" is refused rather than read as -5. A lone "+" becomes empty
  // and is refused too.
  if (!trimmed.empty() && trimmed[0] == '+' && (trimmed.size() < 2 || trimmed[1] != '-')) trimmed.erase(0, 1);
  return trimmed;
}

// Succeeds only when from_chars consumes the whole text: as an integer, "12.5" stops at the point
// and gives nothing. A value out of range for T gives nothing as well.
template <class T, class... Format>
std::optional<T> parseWhole(std::string_view text, Format... format) {
  const std::string number = numberText(text);
  if (number.empty()) return std::nullopt;
  T value{};
  const char* end = number.data() + number.size();
  auto [stop, error] = std::from_chars(number.data(), end, value, format...);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Works on the outermost characters only: ";12;" becomes "12", but " ;12" keeps its semicolon
// behind the blank and later counts as 0.
std::string_view stripSemicolons(std::string_view field) {
  while (!field.empty() && field.front() == ';') field.remove_prefix(1);
  while (!field.empty() && field.back() == ';') field.remove_suffix(1);
  return field;
}

// Empty fields are kept, so "1,,3" gives three and an empty line gives one. The views point into
// the caller's line, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t begin = 0;
  for (;;) {
    const size_t comma = line.find(',', begin);
    fields.push_back(line.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
    if (comma == std::string_view::npos) return fields;
    begin = comma + 1;
  }
}

// Day count and minutes as seconds; nothing when the product does not fit.
std::optional<long long> daysAndMinutes(long long days, long long minutes) {
  long long dayPart = 0, minutePart = 0, sum = 0;
  if (__builtin_mul_overflow(days, 86400LL, &dayPart) || __builtin_mul_overflow(minutes, 60LL, &minutePart) ||
      __builtin_add_overflow(dayPart, minutePart, &sum))
    return std::nullopt;
  return sum;
}

}  // namespace

std::optional<long long> parseInteger(std::string_view text) { return parseWhole<long long>(text, 10); }

std::optional<double> parseReal(std::string_view text) { return parseWhole<double>(text, std::chars_format::general); }

const DataLayout* findDataLayout(std::string_view datatype) {
  for (const DataLayout& layout : kDataLayouts)
    if (layout.datatype == datatype) return &layout;
  return nullptr;
}

std::optional<RawRecord> parseDataLine(const DataLayout& layout, std::string_view line) {
  std::vector<std::string_view> fields = splitFields(line);
  // This check guards the unchecked indexing below: each usable layout keeps its time and channel
  // positions under its field count.
  if (layout.fieldCount == 0 || static_cast<int>(fields.size()) != layout.fieldCount) return std::nullopt;
  if (layout.stripSemicolons)
    for (auto& field : fields) field = stripSemicolons(field);
  auto field = [&](int index) { return readInteger(fields[index], 0); };

  RawRecord record;
  if (layout.daysAndMinutes) {
    // Days 2 and minutes 30 give 172800 + 1800 = 174600 seconds.
    const auto time = daysAndMinutes(field(layout.timeField), field(layout.timeField + 1));
    if (!time) return std::nullopt;
    record.time = *time;
  } else {
    record.time = field(layout.timeField);
  }
  if (record.time < 0) return std::nullopt;  // a corrupt record
  for (int channel = 0; channel < 5; ++channel) record.channels[channel] = field(layout.firstChannel + channel);
  return record;
}

std::vector<RawRecord> parseDataText(std::string_view datatype, std::string_view text) {
  std::vector<RawRecord> records;
  const DataLayout* layout = findDataLayout(datatype);
  if (!layout) return records;
  size_t begin = 0;
  // With "<=", a last line without a line feed is still read; begin then becomes size + 1 and ends
  // the loop.
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trim(text.substr(begin, end - begin));
    if (!line.empty())
      if (auto record = parseDataLine(*layout, line)) records.push_back(*record);
    begin = end + 1;
  }
  return records;
}

std::string formatDataLine(std::string_view datatype, const RawRecord& record) {
  const DataLayout* layout = findDataLayout(datatype);
  if (!layout || layout->fieldCount == 0)
    throw LgxError("records cannot be written in the layout \"" + std::string(datatype) + "\"");
  std::vector<long long> fields(layout->fieldCount, 0);
  if (layout->daysAndMinutes) {
    // 174659 seconds become day 2 and minute 30 (1859 / 60), which read back as 174600.
    fields[layout->timeField] = record.time / 86400;
    fields[layout->timeField + 1] = record.time % 86400 / 60;
  } else {
    fields[layout->timeField] = record.time;
  }
  for (int channel = 0; channel < 5; ++channel) fields[layout->firstChannel + channel] = record.channels[channel];
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += std::to_string(fields[i]);
  }
  return line;
}

std::optional<int> radioModeIndex(std::string_view rmode) {
  for (size_t i = 0; i < radioModes.size(); ++i)
    if (radioModes[i] == rmode) return static_cast<int>(i);
  // Names are tried first. The range is checked before the cast, so a huge number cannot wrap into
  // a valid index: "6" is accepted, "7" is not.
  if (auto index = parseInteger(rmode); index && *index >= 0 && *index < static_cast<long long>(radioModes.size()))
    return static_cast<int>(*index);
  return std::nullopt;
}

std::map<std::string, long long> int2cellradiodict(long long reportMode) {
  if (reportMode < 0) throw LgxError(kInt2CellRadioError);
  std::map<std::string, long long> columns;
  // Column 0 reads bit 24 and column 24 reads bit 0, so 16777217 sets only ReportModeEnabled and
  // rt1100to1159PM. Higher bits are ignored. The map iterates by name, not by hour.
  for (size_t i = 0; i < kReportModeColumns.size(); ++i)
    columns[std::string(kReportModeColumns[i])] = (reportMode >> (24 - i)) & 1;
  return columns;
}

std::map<std::string, long long> int2cellradiodict(const Value& reportMode) {
  // get_if converts nothing, so a value held as another type is refused even if it is numerically
  // whole.
  const auto* whole = std::get_if<long long>(&reportMode);
  if (!whole) throw LgxError(kInt2CellRadioError);
  return int2cellradiodict(*whole);
}

}  // namespace orvakit::lgx
