// The workbook's container, read back by a small reader of the compound file format written here
// from the format's description, independent of the library (Linux) or system (Windows) that wrote it.
#include "orvakit/platform/compound_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "orvakit/platform/error.h"
#include "support/test_support.h"

namespace orvakit::platform {
namespace {

// Chain walks stop at any value from kEndOfChain upwards, so both markers end a chain.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE, kFreeSector = 0xFFFFFFFF;

// Reads the header, then the allocation table, and with it the directory, the mini table and the
// mini stream. Damaged input is reported by exceptions, so a broken file fails a test and does not
// yield wrong bytes.
class CompoundFileReader {
 public:
  explicit CompoundFileReader(std::string bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() < 512 || bytes_.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
      throw std::runtime_error("no compound file signature");
    // Sizes are stored as powers of two: a shift of 9 means 512 bytes and a shift of 6 means 64.
    sectorSize_ = size_t{1} << u16(0x1E);
    miniSectorSize_ = size_t{1} << u16(0x20);
    miniCutoff_ = u32(0x38);
    // The order is fixed: chain() needs the allocation table, and entryStart() needs the directory
    // that chain() delivers.
    readFat();
    directory_ = chain(fat_, u32(0x30));
    miniFat_ = toEntries(chain(fat_, u32(0x3C)));
    miniStream_ = chain(fat_, entryStart(0));  // the root entry holds the mini stream
  }

  // The named stream's bytes, or nothing when the root has no such entry.
  std::optional<std::string> stream(const std::u16string& name) const {
    for (size_t offset = 0; offset + 128 <= directory_.size(); offset += 128) {
      if (static_cast<uint8_t>(directory_[offset + 66]) != 2) continue;  // not a stream
      // The length counts bytes and includes the closing null. "Workbook" has 8 characters, so 18
      // is stored; 18 / 2 - 1 gives 8 characters, and 16 bytes are copied.
      const size_t nameBytes = at16(directory_, offset + 64);
      if (nameBytes < 2 || nameBytes > 64) continue;
      std::u16string entryName(nameBytes / 2 - 1, u'\0');
      std::memcpy(entryName.data(), directory_.data() + offset, nameBytes - 2);
      if (entryName != name) continue;
      const uint64_t size = at32(directory_, offset + 120);  // the high half is unused in version 3
      // Streams below the cut-off lie in the mini stream. With a cut-off of 4096, a stream of 4095
      // bytes is read from there and one of 4096 from regular sectors.
      const std::string data = size < miniCutoff_ ? miniChain(at32(directory_, offset + 116))
                                                  : chain(fat_, at32(directory_, offset + 116));
      // Chains deliver whole sectors, so the data is usually longer than the stream and the rest
      // is padding. A stream of 100 bytes comes from two mini sectors of 64, and the last 28 bytes
      // are cut off.
      if (data.size() < size) throw std::runtime_error("stream chain shorter than its size");
      return data.substr(0, size);
    }
    return std::nullopt;
  }

 private:
  // Copying avoids an unaligned read. The bytes are taken in the machine's own order, which must
  // be little-endian to match the format, and the caller has to keep offset + 4 within the data.
  static uint32_t at32(const std::string& data, size_t offset) {
    uint32_t value;
    std::memcpy(&value, data.data() + offset, 4);
    return value;
  }
  static uint16_t at16(const std::string& data, size_t offset) {
    uint16_t value;
    std::memcpy(&value, data.data() + offset, 2);
    return value;
  }
  uint32_t u32(size_t offset) const { return at32(bytes_, offset); }
  uint16_t u16(size_t offset) const { return at16(bytes_, offset); }

  std::string sector(uint32_t index) const {
    // The header takes up the place of one sector, hence the plus one: with 512-byte sectors,
    // sector 0 starts at byte 512.
    const size_t offset = (size_t{index} + 1) * sectorSize_;
    if (offset + sectorSize_ > bytes_.size()) throw std::runtime_error("sector past the end of the file");
    return bytes_.substr(offset, sectorSize_);
  }
  static std::vector<uint32_t> toEntries(const std::string& data) {
    std::vector<uint32_t> entries(data.size() / 4);
    // The copy is skipped for an empty table, whose data pointer may be null.
    if (!entries.empty()) std::memcpy(entries.data(), data.data(), entries.size() * 4);
    return entries;
  }
  // The allocation table's sectors: 109 listed in the header, the rest in a chain of list sectors.
  void readFat() {
    std::vector<uint32_t> fatSectors;
    for (size_t i = 0; i < 109; ++i) fatSectors.push_back(u32(0x4C + 4 * i));
    // The count in the header bounds the walk, so a list that links back to itself still ends.
    for (uint32_t next = u32(0x44), count = 0; next < kEndOfChain && count < u32(0x48); ++count) {
      std::vector<uint32_t> listed = toEntries(sector(next));
      // The last entry of a list sector is the link to the next one, not a table sector. A
      // 512-byte sector therefore lists 127 sectors and one link.
      next = listed.back();
      listed.pop_back();
      fatSectors.insert(fatSectors.end(), listed.begin(), listed.end());
    }
    std::string fat;
    for (uint32_t index : fatSectors)
      if (index != kFreeSector) fat += sector(index);
    fat_ = toEntries(fat);
  }
  std::string chain(const std::vector<uint32_t>& table, uint32_t start) const {
    std::string data;
    for (uint32_t index = start, steps = 0; index < kEndOfChain; index = table.at(index)) {
      // A chain without a loop visits each table entry at most once, so more steps than entries
      // prove a loop. An index beyond the table makes at() throw.
      if (++steps > table.size()) throw std::runtime_error("a sector chain loops");
      data += sector(index);
    }
    return data;
  }
  std::string miniChain(uint32_t start) const {
    std::string data;
    for (uint32_t index = start, steps = 0; index < kEndOfChain; index = miniFat_.at(index)) {
      if (++steps > miniFat_.size()) throw std::runtime_error("a mini sector chain loops");
      // Mini sectors are counted from the start of the mini stream with no header before it, so
      // there is no plus one here.
      data += miniStream_.substr(index * miniSectorSize_, miniSectorSize_);
    }
    return data;
  }
  uint32_t entryStart(size_t entry) const { return at32(directory_, entry * 128 + 116); }

  std::string bytes_, directory_, miniStream_;
  size_t sectorSize_ = 512, miniSectorSize_ = 64, miniCutoff_ = 4096;
  std::vector<uint32_t> fat_, miniFat_;
};

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  // The product alone repeats every 256 bytes and would make all sectors alike. The slowly growing
  // second term makes neighbouring sectors differ, so swapped ones are noticed.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class CompoundFileTest : public lg4c::test::IsolatedTest {
 protected:
  // Writes `content` as the one stream "Workbook", in pieces of `piece` bytes.
  std::string written(const std::string& content, size_t piece) {
    const auto path = temp / "book.xls";
    std::FILE* file = std::fopen(path.string().c_str(), "w+b");
    EXPECT_NE(file, nullptr);
    {
      // The inner block destroys the writer before the file is closed, since the test, not the
      // writer, closes the file.
      CompoundStreamWriter writer(file, "Workbook");
      for (size_t at = 0; at < content.size(); at += piece)
        writer.write(reinterpret_cast<const uint8_t*>(content.data()) + at, std::min(piece, content.size() - at));
      writer.finish();
    }
    std::fclose(file);
    return lg4c::test::readFile(path);
  }
};

TEST_F(CompoundFileTest, StreamReadsBackWhole) {
  // In the mini stream; at the cut-off into regular sectors; past 109 allocation sectors (7 MB),
  // where the table's sector list continues outside the header.
  for (const size_t size : {size_t{100}, size_t{4096}, size_t{70'000}, size_t{9'000'000}}) {
    // A table sector of 512 bytes covers 128 sectors, so the 109 in the header reach 109 * 128 *
    // 512 = 7,143,424 bytes. The size of 9,000,000 goes beyond that.
    const std::string content = pattern(size);
    const CompoundFileReader reader(written(content, 65'536));
    const auto stream = reader.stream(u"Workbook");
    ASSERT_TRUE(stream) << size;
    EXPECT_TRUE(*stream == content) << "stream of " << size << " bytes differs";
    EXPECT_FALSE(reader.stream(u"Book"));
  }
}

TEST_F(CompoundFileTest, SmallWritesMakeTheSameStreamAsOneLarge) {
  const std::string content = pattern(20'000);
  // Pieces of 3 bytes do not line up with sector borders, so some writes straddle one. The last
  // piece holds just 2 bytes, as 20,000 is not a multiple of 3.
  EXPECT_TRUE(CompoundFileReader(written(content, 3)).stream(u"Workbook") == content);
}

TEST_F(CompoundFileTest, FileThatRefusesWritesFails) {
  const auto path = temp / "read-only.xls";
  lg4c::test::writeFile(path, "");
  // Opened for reading only, the file rejects writes. The whole life of the writer is inside the
  // check below, because buffering may delay the error until finish().
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  const std::string content = pattern(10'000);
  EXPECT_THROW(
      {
        CompoundStreamWriter writer(file, "Workbook");
        writer.write(reinterpret_cast<const uint8_t*>(content.data()), content.size());
        writer.finish();
      },
      PlatformError);
  std::fclose(file);
}

}  // namespace
}  // namespace orvakit::platform
