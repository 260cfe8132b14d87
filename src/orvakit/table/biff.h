#pragma once
// Building blocks of BIFF8 records: little-endian fields, record framing, the workbook's
// string forms (Latin-1 compressed or UTF-16) and the compact RK number form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvakit::xls {

// Largest record body a BIFF8 reader accepts; longer data continues in CONTINUE records.
inline constexpr size_t kMaxRecordData = 8224;

namespace record {
inline constexpr uint16_t Bof = 0x0809, Eof = 0x000A, Continue = 0x003C, CodePage = 0x0042, Window1 = 0x003D,
                          Date1904 = 0x0022, Font = 0x0031, Format = 0x041E, Xf = 0x00E0, Style = 0x0293,
                          Palette = 0x0092, BoundSheet = 0x0085, Sst = 0x00FC, ExtSst = 0x00FF,
                          DefColWidth = 0x0055, ColInfo = 0x007D, Dimensions = 0x0200, Window2 = 0x023E,
                          Pane = 0x0041, LabelSst = 0x00FD, Number = 0x0203, Rk = 0x027E, Blank = 0x0201;
}  // namespace record

// A growing byte buffer with little-endian writers.
class Bytes {
 public:
  void u8(uint8_t v) { data_.push_back(v); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void f64(double v);
  void append(std::string_view bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  void patchU32(size_t at, uint32_t v);

  // Starts a record; its length is filled in by endRecord.
  void beginRecord(uint16_t type);
  void endRecord();
  // A whole record whose body fits in one record.
  void record(uint16_t type, const Bytes& body);

  size_t size() const { return data_.size(); }
  const uint8_t* data() const { return data_.data(); }
  void clear() { data_.clear(); }

 private:
  std::vector<uint8_t> data_;
  size_t recordStart_ = 0;
};

// The workbook's form of a text: a character count (8 or 16 bits wide), an option byte
// (0: one byte per character, Latin-1; 1: UTF-16LE), then the characters. Malformed UTF-8
// becomes U+FFFD. Fails with std::length_error beyond what the count field can hold.
void appendXlString(std::string& out, std::string_view utf8, int countBytes, std::u16string& scratch);

// The 30-bit RK form of a number when it holds the value exactly.
std::optional<uint32_t> rkValue(double value);

}  // namespace orvakit::xls
