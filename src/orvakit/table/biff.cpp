/*
 * Builds the low-level pieces of a BIFF workbook stream: records with a four-byte header,
 * length-prefixed strings and compact RK numbers. A record is opened with beginRecord, filled, and
 * closed with endRecord, which goes back to write the length. recordStart_ remembers only one open
 * record, so records cannot be nested.
 */
#include "orvakit/table/biff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "orvakit/util/text.h"

namespace orvakit::xls {

void Bytes::f64(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  // The low half goes first: 1.0 is written as 0x00000000, then 0x3FF00000.
  u32(static_cast<uint32_t>(bits));
  u32(static_cast<uint32_t>(bits >> 32));
}

void Bytes::patchU32(size_t at, uint32_t v) {
  // Overwrites four existing bytes, lowest first; at() throws if the position lies beyond the
  // data.
  for (int i = 0; i < 4; ++i) data_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

void Bytes::beginRecord(uint16_t type) {
  recordStart_ = data_.size();
  u16(type);
  u16(0);
}

void Bytes::endRecord() {
  // The 4 bytes of type and length do not count. A body of 300 bytes (0x012C) is stored as 2C 01.
  const size_t length = data_.size() - recordStart_ - 4;
  if (length > kMaxRecordData) throw std::logic_error("BIFF record body longer than 8224 bytes");
  data_[recordStart_ + 2] = static_cast<uint8_t>(length);
  data_[recordStart_ + 3] = static_cast<uint8_t>(length >> 8);
}

void Bytes::record(uint16_t type, const Bytes& body) {
  beginRecord(type);
  data_.insert(data_.end(), body.data_.begin(), body.data_.end());
  endRecord();
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;


// The character count and the option byte (1: two bytes a character).
void appendXlStringHeader(std::string& out, size_t units, int countBytes, bool wide) {
  const size_t limit = countBytes == 1 ? 0xFF : 0x7FFF;  // 32,767 characters is the cell limit
  if (units > limit) throw std::length_error("text too long for a workbook cell or name");
  out.push_back(static_cast<char>(units));
  if (countBytes == 2) out.push_back(static_cast<char>(units >> 8));
  out.push_back(wide ? 1 : 0);
}

}  // namespace

void appendXlString(std::string& out, std::string_view utf8, int countBytes, std::u16string& scratch) {
  // Plain ASCII, nearly every text of a workbook, is already its own one-byte form.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    appendXlStringHeader(out, utf8.size(), countBytes, false);
    out.append(utf8);
    return;
  }
  // scratch belongs to the caller, so its capacity can be reused from one text to the next; its
  // old contents are dropped.
  scratch.clear();
  char16_t widest = 0;
  while (!utf8.empty()) {
    const char32_t cp = orvakit::nextCodePoint(utf8).value_or(kReplacement);  // malformed bytes: U+FFFD
    if (cp > 0xFFFF) {
      // Code points above 0xFFFF become a surrogate pair and count as two units: U+1F600 gives
      // 0xD83D 0xDE00.
      scratch.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      scratch.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      widest = 0xFFFF;
    } else {
      scratch.push_back(static_cast<char16_t>(cp));
      widest = std::max(widest, static_cast<char16_t>(cp));
    }
  }
  // Text whose units all fit in 0xFF is stored with one byte each; a single larger unit makes the
  // whole string two-byte.
  const bool wide = widest > 0xFF;
  appendXlStringHeader(out, scratch.size(), countBytes, wide);
  for (char16_t unit : scratch) {
    out.push_back(static_cast<char>(unit));
    if (wide) out.push_back(static_cast<char>(unit >> 8));
  }
}

// Packs a number into 32 bits, or returns nullopt if it would not come back exactly. Bit 1 marks
// an integer and bit 0 a value stored a hundredfold. So 5 becomes (5 << 2) | 2 = 22, 1.5 becomes
// 0x3FF80000, and 0.1 becomes (10 << 2) | 3 = 43.
std::optional<uint32_t> rkValue(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  constexpr double kLimit = 1 << 29;  // 30-bit signed integers
  const auto asInteger = [&](double v) -> std::optional<int32_t> {
    if (v >= -kLimit && v < kLimit && v == std::trunc(v)) return static_cast<int32_t>(v);
    return std::nullopt;
  };
  const auto asTruncatedReal = [](double v) -> std::optional<uint32_t> {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    // Only the top 30 bits of the double are kept, so the lower 34 must be zero; this also leaves
    // the two flag bits free.
    if ((bits & 0x3FFFFFFFFull) != 0) return std::nullopt;
    return static_cast<uint32_t>(bits >> 32);
  };
  if (auto whole = asInteger(value)) return (static_cast<uint32_t>(*whole) << 2) | 2u;
  if (auto real = asTruncatedReal(value)) return *real;
  const double hundredfold = value * 100;
  // Multiplying by 100 can round, so dividing back must give the same double.
  if (auto whole = asInteger(hundredfold); whole && *whole / 100.0 == value)
    return (static_cast<uint32_t>(*whole) << 2) | 3u;
  if (auto real = asTruncatedReal(hundredfold); real && hundredfold / 100 == value) return *real | 1u;
  return std::nullopt;
}

}  // namespace orvakit::xls
