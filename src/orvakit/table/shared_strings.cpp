#include "orvakit/table/shared_strings.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace orvakit::xls {

namespace {

size_t hashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// Length in bytes of an encoded text (16-bit count, option byte, characters) at the front.
size_t encodedLength(std::string_view at) {
  const size_t count = static_cast<uint8_t>(at[0]) | static_cast<size_t>(static_cast<uint8_t>(at[1])) << 8;
  return 3 + count * ((at[2] & 1) ? 2 : 1);
}

// Whether ending a piece after `fits` bytes would part a UTF-16 surrogate pair.
bool splitsSurrogatePair(std::string_view characters, size_t fits, size_t unit) {
  if (unit != 2 || fits < 2 || fits >= characters.size()) return false;
  const unsigned last = static_cast<uint8_t>(characters[fits - 1]);
  return last >= 0xD8 && last <= 0xDB;
}

// Writes records of at most kMaxRecordData body bytes: SST first, CONTINUE after; drains
// the output between records.
class ContinuedRecord {
 public:
  ContinuedRecord(Bytes& out, uint16_t type, const SharedStrings::Drain& drain) : out_(out), drain_(drain) {
    out_.beginRecord(type);
  }
  void finish() {
    out_.endRecord();
    if (drain_) drainAll();
  }
  size_t room() const { return kMaxRecordData - used_; }
  size_t offsetInRecord() const { return used_ + 4; }  // counted from the record header
  uint64_t position() const { return drained_ + out_.size(); }  // from out's first byte
  void startContinue() {
    out_.endRecord();
    constexpr size_t kDrainAt = 256 * 1024;
    if (drain_ && out_.size() >= kDrainAt) drainAll();
    out_.beginRecord(record::Continue);
    used_ = 0;
  }
  void put(std::string_view bytes) {
    out_.append(bytes);
    used_ += bytes.size();
  }
  void u32(uint32_t v) {
    out_.u32(v);
    used_ += 4;
  }

 private:
  void drainAll() {
    drained_ += out_.size();
    drain_(out_);
  }
  Bytes& out_;
  const SharedStrings::Drain& drain_;
  uint64_t drained_ = 0;
  size_t used_ = 0;
};

}  // namespace

SharedStrings::SharedStrings() : slots_(1024) {}

std::string_view SharedStrings::entry(uint32_t index) const {
  const std::string_view rest = std::string_view(arena_).substr(offsets_[index]);
  return rest.substr(0, encodedLength(rest));
}

void SharedStrings::releaseLookup() {
  std::vector<Slot>().swap(slots_);
  std::string().swap(encoded_);
  std::u16string().swap(units_);
}

void SharedStrings::checkOpen() const {
  if (slots_.empty()) throw std::logic_error("no texts can be added to shared strings that are being written");
}

void SharedStrings::release() {
  releaseLookup();
  std::string().swap(arena_);
  std::vector<uint32_t>().swap(offsets_);
}

uint32_t SharedStrings::add(std::string_view utf8) {
  checkOpen();
  encoded_.clear();
  appendXlString(encoded_, utf8, 2, units_);
  ++references_;
  return findOrInsert(encoded_);
}

uint32_t SharedStrings::addNear(std::string_view utf8, uint32_t& near) {
  constexpr uint32_t kLookAhead = 4;
  checkOpen();
  encoded_.clear();
  appendXlString(encoded_, utf8, 2, units_);
  ++references_;
  // Each text is stored once, so a text found by looking is the one a lookup would find.
  for (uint32_t index = near + 1; index <= near + kLookAhead && index < uniqueCount(); ++index)
    if (entry(index) == encoded_) return near = index;
  return near = findOrInsert(encoded_);
}

uint32_t SharedStrings::findOrInsert(std::string_view encoded) {
  const auto hash = static_cast<uint32_t>(hashOf(encoded));
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.indexPlusOne == 0) {
      const auto index = static_cast<uint32_t>(offsets_.size());
      offsets_.push_back(static_cast<uint32_t>(arena_.size()));
      arena_ += encoded;
      slot = {index + 1, hash};
      if (offsets_.size() * 10 > slots_.size() * 7) grow();  // at most 70 % full
      return index;
    }
    // The kept hash spares reading the texts of other slots.
    if (slot.hash == hash && entry(slot.indexPlusOne - 1) == encoded) return slot.indexPlusOne - 1;
  }
}

void SharedStrings::grow() {
  std::vector<Slot> larger(slots_.size() * 2);
  const size_t mask = larger.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.indexPlusOne == 0) continue;
    size_t at = slot.hash & mask;
    while (larger[at].indexPlusOne != 0) at = (at + 1) & mask;
    larger[at] = slot;
  }
  slots_.swap(larger);
}

// A text's count and option byte stay in one record; its characters may be split across
// records, whole characters only, and each continuation repeats the option byte.
void SharedStrings::writeTo(Bytes& out, uint32_t streamOffset, const Drain& drain) const {
  const uint32_t perBucket = std::max<uint32_t>(8, uniqueCount() / 128 + 1);
  Bytes buckets;
  ContinuedRecord sst(out, record::Sst, drain);
  sst.u32(references_);
  sst.u32(uniqueCount());
  for (uint32_t index = 0; index < uniqueCount(); ++index) {
    std::string_view text = entry(index);
    const size_t unit = (text[2] & 1) ? 2 : 1;
    const size_t header = text.size() > 3 ? 3 + unit : 3;
    if (sst.room() < header) sst.startContinue();
    if (index % perBucket == 0) {
      buckets.u32(streamOffset + static_cast<uint32_t>(sst.position()));
      buckets.u16(static_cast<uint16_t>(sst.offsetInRecord()));
      buckets.u16(0);
    }
    sst.put(text.substr(0, 3));
    std::string_view characters = text.substr(3);
    for (;;) {
      size_t fits = std::min(characters.size(), sst.room() / unit * unit);
      if (splitsSurrogatePair(characters, fits, unit)) fits -= 2;
      sst.put(characters.substr(0, fits));
      characters.remove_prefix(fits);
      if (characters.empty()) break;
      sst.startContinue();
      sst.put(text.substr(2, 1));
    }
  }
  sst.finish();
  out.beginRecord(record::ExtSst);
  out.u16(static_cast<uint16_t>(perBucket));
  out.append(std::string_view(reinterpret_cast<const char*>(buckets.data()), buckets.size()));
  out.endRecord();
}

}  // namespace orvakit::xls
