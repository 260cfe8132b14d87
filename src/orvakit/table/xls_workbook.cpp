/*
 * Builds a BIFF8 workbook in memory and writes it as the "Workbook" stream of a compound file.
 * Sheets check each cell and hand it to a compact per-sheet cell store, while texts, fonts, number
 * formats and styles are shared through the workbook's globals and cells refer to them by index.
 * Deferred texts let cells be written before their text is known; they have to be settled before
 * saving. Saving is final: it closes the workbook, measures the globals and sheets to learn the
 * stream positions, then writes the globals and the sheets in order, freeing memory on the way. A
 * sheet series sits on top and spreads a long run of data rows over as many sheets as it needs,
 * repeating header, widths and frozen panes.
 */
#include "orvakit/table/xls_workbook.h"


#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "orvakit/platform/compound_file.h"
#include "orvakit/table/biff.h"
#include "orvakit/util/replace_file.h"
#include "orvakit/table/shared_strings.h"
#include "orvakit/table/table_error.h"
#include "orvakit/util/text.h"

namespace orvakit::xls {

namespace {

// The standard palette from index 8, written out so that every reader shows the same colours.
constexpr std::array<uint32_t, 56> kPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Ids below this belong to the format's built-in number formats; formatIndex() counts the
// workbook's own formats up from here.
constexpr uint16_t kFirstCustomFormat = 164;
constexpr size_t kFirstCellStyle = 16;  // XFs 0-14 are styles, 15 the default cell format
constexpr size_t kMaxStyles = 4000;
constexpr size_t kMinimumStreamSize = 4096;  // smaller streams would land in the mini stream
// A text cell's value with this bit is the number of a deferred text, not yet a shared string.
constexpr uint32_t kDeferredText = 0x80000000u;
constexpr size_t kValueOffset = 10;  // of a cell record's value, after its header, row, column and style

// Orders cells by row, then column, as long as the column stays below 256: row 2, column 3 gives
// 515, and the next row starts at 768.
uint32_t cellKey(uint32_t row, uint32_t column) { return row << 8 | column; }

// The writers call this before they touch the shared strings or the cell store, so a rejected cell
// leaves nothing behind.
void checkCell(const std::string& sheet, uint32_t row, uint32_t column) {
  if (row >= kMaxRows || column >= kMaxColumns)
    throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(column) + ") lies outside sheet \"" +
                            sheet + "\"");
}

// Opens a substream: kind 0x0005 for the globals, 0x0010 for a sheet. Each needs a matching eof().
void bof(Bytes& out, uint16_t kind) {
  out.beginRecord(record::Bof);
  out.u16(0x0600);  // BIFF8
  out.u16(kind);
  out.u16(0x0DBB);
  out.u16(0x07CC);
  out.u32(0);
  out.u32(6);
  out.endRecord();
}

void eof(Bytes& out) {
  out.beginRecord(record::Eof);
  out.endRecord();
}

// For the fields whose character count is one byte wide, such as sheet and font names; a longer
// text makes appendXlString throw std::length_error.
void appendShortString(Bytes& out, std::string_view utf8) {
  std::string encoded;
  std::u16string scratch;
  appendXlString(encoded, utf8, 1, scratch);
  out.append(encoded);
}

}  // namespace

// Whole days count from day 0 and the time of day is the fraction: Unix second 0 gives 25569.0,
// and 43200 gives 25569.5.
double serialDate(const DateTime& time) {
  constexpr long long kDaysFrom1899To1970 = 25569;  // from 1899-12-30, the format's day 0
  const long long unixSeconds = getUnixSec(getOrvaSec(time));
  // Rounds down for times before 1970 as well, which keeps the seconds left over between 0 and
  // 86399. Second -1 gives day -1 with 86399 seconds left, where plain division would give day 0
  // and -1.
  const long long days = unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400);
  return static_cast<double>(days + kDaysFrom1899To1970) + static_cast<double>(unixSeconds - days * 86400) / 86400.0;
}

// ---------------------------------------------------------------------------------------------
// The cell records of one sheet. Records that arrive in row order go into large chunks as
// they come, in a compact form; the rare ones that arrive out of order wait in a side list and
// are merged into place when the sheet is written.

class Sheet::Cells {
 public:
  using Record = std::array<uint8_t, 18>;  // header and body of the largest cell record

  // Only a key above all earlier compact ones may go into the chunks, which keeps them strictly
  // ascending without sorting. A second write to the last cell has an equal key and so goes to the
  // side list, where it can replace the first. After columns 0 and 2 of a row, column 1 goes there
  // too.
  void add(uint16_t type, uint32_t row, uint32_t column, uint16_t style, const uint8_t* value, size_t valueSize) {
    const uint32_t key = cellKey(row, column);
    // The very first cell may have key 0, which is not above the initial lastKey_, hence the test
    // of any_. extend() sets any_, so it has to run after this comparison.
    if (!any_ || key > lastKey_) {
      appendCompact(type, row, column, style, value, valueSize);
      lastKey_ = key;
    } else {
      Record record{};
      const size_t size = fullRecord(type, row, column, style, value, valueSize, record);
      late_.push_back({key, static_cast<uint32_t>(late_.size()), static_cast<uint8_t>(size), record});
      lateSorted_ = false;
    }
    extend(row, column);
  }

  bool empty() const { return !any_; }
  uint32_t firstRow() const { return firstRow_; }
  uint32_t lastRow() const { return lastRow_; }
  uint32_t firstColumn() const { return firstColumn_; }
  uint32_t lastColumn() const { return lastColumn_; }

  // Calls sink(bytes, size) for every record in row and column order; a cell written twice
  // gives the later record only. Deferred texts become their shared strings' indices.
  template <class Sink>
  void forEach(Sink&& sink, const std::vector<uint32_t>* settled = nullptr) {
    // The merge below relies on the side list being in key order with one record per cell.
    sortLate();
    size_t next = 0;
    // Row and style live outside the chunk loop because an entry names them only when they change;
    // the first entry of a later chunk may rely on values from the chunk before.
    uint32_t row = 0;
    uint16_t style = 0;
    Record record{};
    for (const Chunk& chunk : chunks_) {
      for (const uint8_t* at = chunk.bytes.get(); at < chunk.bytes.get() + chunk.used;) {
        const uint8_t lead = *at++;
        if (lead & kNewRow) {
          row = static_cast<uint32_t>(at[0] | at[1] << 8);
          at += 2;
        }
        const uint32_t column = *at++;
        if (lead & kNewStyle) {
          style = static_cast<uint16_t>(at[0] | at[1] << 8);
          at += 2;
        }
        const Kind& kind = kKinds[lead & kKindMask];
        const size_t size = fullRecord(kind.type, row, column, style, at, kind.valueSize, record);
        at += kind.valueSize;
        const uint32_t key = cellKey(row, column);
        // Late records that belong before this cell go out first. One with the same key stays
        // pending: the compact record is skipped below, and the late one follows at the next
        // higher key or in the final loop.
        for (; next < late_.size() && late_[next].key < key; ++next) sinkLate(late_[next], settled, sink);
        if (next == late_.size() || late_[next].key != key) {
          // Works on the scratch record, so the stored cell keeps its deferred number and the walk
          // can be repeated.
          if (settled && kind.type == record::LabelSst) settle(record, *settled);
          sink(record.data(), size);
        }
      }
    }
    for (; next < late_.size(); ++next) sinkLate(late_[next], settled, sink);
  }

  // The size forEach() will produce, needed before writing to place the sheets. With late records
  // present, some compact cells may be replaced, so only a trial walk gives the right sum.
  // Settling changes values but not lengths, so it can be left out here.
  uint64_t byteCount() {
    if (late_.empty()) return compactBytes_;
    uint64_t total = 0;
    forEach([&](const uint8_t*, size_t size) { total += size; });
    return total;
  }

  // Frees the records but keeps the first and last row and column, so Sheet::rowCount() still
  // answers after saving.
  void release() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    late_.clear();
    late_.shrink_to_fit();
  }

 private:
  // An entry is never split over two chunks; up to 13 bytes at a chunk's end can stay unused, as
  // the longest entry has 14.
  static constexpr size_t kChunkSize = 256 * 1024;
  struct Chunk {
    std::unique_ptr<uint8_t[]> bytes;
    size_t used = 0;
  };
  // A full record waiting to be merged. The sequence number tells which of several writes to the
  // same cell came last.
  struct Late {
    uint32_t key;
    uint32_t sequence;
    uint8_t size;
    Record bytes;
  };

  // Cells in order are kept compact, as a year of them is millions: a lead byte (the record
  // kind; whether a row and a style follow), the row when it changed, the column (one byte:
  // a sheet has 256), the style when it changed, the value. Saving writes the full records.
  static constexpr uint8_t kNewRow = 0x80, kNewStyle = 0x40, kKindMask = 0x03;
  // The position in kKinds is what the low two bits of a lead byte store, so the table can hold at
  // most four kinds, and appendCompact() and forEach() have to share it.
  struct Kind {
    uint16_t type;
    size_t valueSize;
  };
  static constexpr Kind kKinds[] = {{record::Blank, 0}, {record::LabelSst, 4}, {record::Rk, 4}, {record::Number, 8}};

  // A text cell's record with its deferred text's shared-string index.
  static void settle(Record& record, const std::vector<uint32_t>& settled) {
    // The value is stored low byte first. 0x80000002 is deferred text 2 and becomes settled[2]; a
    // value without the top bit is already a shared-string index and stays as it is.
    uint8_t* at = record.data() + kValueOffset;
    uint32_t value = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
    if (!(value & kDeferredText)) return;
    value = settled.at(value & ~kDeferredText);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }

  template <class Sink>
  static void sinkLate(const Late& late, const std::vector<uint32_t>* settled, Sink& sink) {
    const uint16_t type = static_cast<uint16_t>(late.bytes[0] | late.bytes[1] << 8);
    if (!settled || type != record::LabelSst) return sink(late.bytes.data(), late.size);
    // Settles a copy, since the side list is only read here.
    Record record = late.bytes;
    settle(record, *settled);
    sink(record.data(), late.size);
  }

  // Throws std::logic_error for a record type that has no compact form.
  static uint8_t kindOf(uint16_t type) {
    for (uint8_t kind = 0; kind < std::size(kKinds); ++kind)
      if (kKinds[kind].type == type) return kind;
    throw std::logic_error("not a cell record");
  }

  // Fills the record and returns how many of its bytes count. The length field leaves out the
  // 4-byte header: an RK cell takes 14 bytes with a body of 10, a Number cell all 18 with a body
  // of 14.
  static size_t fullRecord(uint16_t type, uint32_t row, uint32_t column, uint16_t style, const uint8_t* value,
                           size_t valueSize, Record& record) {
    const size_t size = 4 + 6 + valueSize;
    const uint16_t body = static_cast<uint16_t>(size - 4);
    const uint8_t fields[] = {uint8_t(type),  uint8_t(type >> 8),   uint8_t(body),   uint8_t(body >> 8),
                              uint8_t(row),   uint8_t(row >> 8),    uint8_t(column), uint8_t(column >> 8),
                              uint8_t(style), uint8_t(style >> 8)};
    std::memcpy(record.data(), fields, sizeof fields);
    if (valueSize > 0) std::memcpy(record.data() + sizeof fields, value, valueSize);
    return size;
  }

  void appendCompact(uint16_t type, uint32_t row, uint32_t column, uint16_t style, const uint8_t* value,
                     size_t valueSize) {
    // Room for the longest entry: lead, row, column, style and an 8-byte value.
    uint8_t entry[1 + 2 + 1 + 2 + 8];
    size_t size = 1;
    uint8_t lead = kindOf(type);
    // Row and style are written only when they differ from the compact cell before. An RK cell at
    // row 5, column 3, style 16 after a cell of another row and style takes 10 bytes with lead
    // 0xC2; its neighbour in column 4 with the same style takes 6 with lead 0x02, against 14 as a
    // full record.
    if (chunks_.empty() || row != compactRow_) {
      lead |= kNewRow;
      entry[size++] = uint8_t(row);
      entry[size++] = uint8_t(row >> 8);
    }
    entry[size++] = uint8_t(column);
    if (chunks_.empty() || style != compactStyle_) {
      lead |= kNewStyle;
      entry[size++] = uint8_t(style);
      entry[size++] = uint8_t(style >> 8);
    }
    // The lead byte comes first but is known only now, once both change flags are settled.
    entry[0] = lead;
    if (valueSize > 0) std::memcpy(entry + size, value, valueSize);
    append(entry, size + valueSize);
    // Counts the full record that saving will write, not the shorter entry just stored.
    compactBytes_ += kValueOffset + valueSize;
    compactRow_ = row;
    compactStyle_ = style;
  }

  void append(const uint8_t* bytes, size_t size) {
    if (chunks_.empty() || kChunkSize - chunks_.back().used < size)
      chunks_.push_back({std::make_unique_for_overwrite<uint8_t[]>(kChunkSize), 0});
    Chunk& chunk = chunks_.back();
    std::memcpy(chunk.bytes.get() + chunk.used, bytes, size);
    chunk.used += size;
  }

  // Covers compact and late cells alike; the result feeds the sheet's Dimensions record and
  // rowCount().
  void extend(uint32_t row, uint32_t column) {
    if (!any_) {
      firstRow_ = lastRow_ = row;
      firstColumn_ = lastColumn_ = column;
      any_ = true;
      return;
    }
    firstRow_ = std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
    firstColumn_ = std::min(firstColumn_, column);
    lastColumn_ = std::max(lastColumn_, column);
  }

  // Sorted by cell; of several records for one cell only the last written stays.
  void sortLate() {
    if (lateSorted_) return;
    // Within one cell the highest sequence comes first, and std::unique keeps the first of equal
    // neighbours. Writes 0 and 3 to the same cell therefore leave only write 3.
    std::sort(late_.begin(), late_.end(),
              [](const Late& a, const Late& b) { return a.key != b.key ? a.key < b.key : a.sequence > b.sequence; });
    late_.erase(std::unique(late_.begin(), late_.end(), [](const Late& a, const Late& b) { return a.key == b.key; }),
                late_.end());
    lateSorted_ = true;
  }

  std::vector<Chunk> chunks_;
  // Includes cells that a late record will replace, which is why byteCount() uses it only when the
  // side list is empty.
  uint64_t compactBytes_ = 0;  // of the compact cells' full records
  uint32_t compactRow_ = 0;  // of the last compact cell
  uint16_t compactStyle_ = 0;
  std::vector<Late> late_;
  bool lateSorted_ = true;
  bool any_ = false;
  // The highest key in the chunks; late cells do not change it.
  uint32_t lastKey_ = 0;
  uint32_t firstRow_ = 0, lastRow_ = 0, firstColumn_ = 0, lastColumn_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Fonts, number formats, cell formats and shared strings of the workbook.

class Workbook::Globals {
 public:
  SharedStrings strings;

  // Font 0 is the default font, which the default formats in writeStyles() refer to.
  Globals() { fonts_.push_back(Font{}); }

  // Equal styles share one id, and ids follow the order of first use: the first style that differs
  // from the default gets 16, the next one 17. writeStyles() has to write them in this same order.
  StyleId addStyle(const CellStyle& style) {
    if (style == CellStyle{}) return kDefaultStyle;
    const auto known = std::find(styles_.begin(), styles_.end(), style);
    if (known != styles_.end()) return static_cast<StyleId>(kFirstCellStyle + (known - styles_.begin()));
    if (styles_.size() >= kMaxStyles) throw std::length_error("too many cell styles in one workbook");
    // Registers the font and number format now. Their records come before the cell formats in the
    // stream, so entries first added in writeStyles() would be missing from the file.
    fontIndex(style.font);
    formatIndex(style.numberFormat);
    styles_.push_back(style);
    return static_cast<StyleId>(kFirstCellStyle + styles_.size() - 1);
  }

  // Everything before the first sheet, at the start of the stream, with the sheets' stream
  // positions (zeros for a pass that only counts the bytes); `drain` as SharedStrings::writeTo.
  void write(Bytes& out, const std::vector<std::unique_ptr<Sheet>>& sheets, const std::vector<uint32_t>& sheetOffsets,
             const SharedStrings::Drain& drain) {
    bof(out, 0x0005);
    Bytes body;
    body.u16(1200);  // texts are UTF-16
    out.record(record::CodePage, body);
    writeWindow1(out);
    body.clear();
    body.u16(0);
    out.record(record::Date1904, body);
    writeFonts(out);
    writeFormats(out);
    writeStyles(out);
    body.clear();
    body.u16(0x8000);  // built-in style of XF 0
    body.u8(0);        // "Normal"
    body.u8(0xFF);
    out.record(record::Style, body);
    writePalette(out);
    for (size_t i = 0; i < sheets.size(); ++i) {
      out.beginRecord(record::BoundSheet);
      // A fixed four bytes, so the counting pass with zeros comes out as long as the pass with the
      // real positions.
      out.u32(sheetOffsets.at(i));
      out.u8(0);  // visible
      out.u8(0);  // worksheet
      appendShortString(out, sheets[i]->name());
      out.endRecord();
    }
    // The offset is 0 because nothing has been drained yet: out still begins at the first byte of
    // the stream. What follows the last drain stays in out, and the caller has to take it from
    // there.
    strings.writeTo(out, 0, drain);
    eof(out);
  }

 private:
  // Finds or adds the font and turns its position into the file's index, which skips 4: positions
  // 0, 1 and 2 give 0, 5 and 6.
  uint16_t fontIndex(const Font& font) {
    auto known = std::find(fonts_.begin(), fonts_.end(), font);
    if (known == fonts_.end()) known = fonts_.insert(fonts_.end(), font);
    const auto index = static_cast<uint16_t>(known - fonts_.begin());
    return index == 0 ? 0 : index + 4;  // records 0-3 are the default font; index 4 does not exist
  }

  // Finds or adds the format. "General" is built in as 0 and gets no record; the first other
  // format gets 164, the next one 165.
  uint16_t formatIndex(const std::string& format) {
    if (format == "General") return 0;
    auto known = std::find(formats_.begin(), formats_.end(), format);
    if (known == formats_.end()) known = formats_.insert(formats_.end(), format);
    return static_cast<uint16_t>(kFirstCustomFormat + (known - formats_.begin()));
  }

  static void writeWindow1(Bytes& out) {
    out.beginRecord(record::Window1);
    for (uint16_t v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 600}) out.u16(v);
    out.endRecord();
  }

  static void writeFont(Bytes& out, const Font& font) {
    out.beginRecord(record::Font);
    out.u16(font.height);
    out.u16(static_cast<uint16_t>((font.bold ? 0x0001 : 0) | (font.italic ? 0x0002 : 0)));
    out.u16(font.colour);
    out.u16(font.bold ? 700 : 400);
    out.u16(0);  // no super- or subscript
    out.u8(0);   // no underline
    out.u8(0);   // family
    out.u8(0);   // character set
    out.u8(0);
    appendShortString(out, font.name);
    out.endRecord();
  }

  // The default font is written four times so that font 1 becomes the fifth record, the one the
  // file calls index 5. Changing the number of copies would shift the indices fontIndex() gives
  // out.
  void writeFonts(Bytes& out) const {
    for (int i = 0; i < 4; ++i) writeFont(out, fonts_[0]);
    for (size_t i = 1; i < fonts_.size(); ++i) writeFont(out, fonts_[i]);
  }

  void writeFormats(Bytes& out) const {
    std::string encoded;
    std::u16string scratch;
    for (size_t i = 0; i < formats_.size(); ++i) {
      // appendXlString adds to the end of its output, so the buffer has to be emptied for each
      // format.
      encoded.clear();
      appendXlString(encoded, formats_[i], 2, scratch);
      out.beginRecord(record::Format);
      out.u16(static_cast<uint16_t>(kFirstCustomFormat + i));
      out.append(encoded);
      out.endRecord();
    }
  }

  static void writeXf(Bytes& out, uint16_t font, uint16_t format, uint16_t kind, uint8_t alignment, uint8_t used,
                      uint32_t borders, uint32_t bordersAndPattern, uint16_t fillColours) {
    out.beginRecord(record::Xf);
    out.u16(font);
    out.u16(format);
    out.u16(kind);
    out.u8(alignment);
    out.u8(0);  // rotation
    out.u8(0);  // indent, shrink, reading order
    out.u8(used);
    out.u32(borders);
    out.u32(bordersAndPattern);
    out.u16(fillColours);
    out.endRecord();
  }

  // A cell format's number is its place in this sequence: 15 style formats, the default cell
  // format as number 15, then the added styles from 16 on, as addStyle() promised.
  void writeStyles(Bytes& out) {
    constexpr uint16_t kDefaultFill = colour::Automatic | colour::AutomaticBackground << 7;
    for (int i = 0; i < 15; ++i) writeXf(out, 0, 0, 0xFFF5, 0x20, i == 0 ? 0x00 : 0xF4, 0, 0, kDefaultFill);
    writeXf(out, 0, 0, 0x0001, 0x20, 0x00, 0, 0, kDefaultFill);
    for (const CellStyle& style : styles_) {
      const Alignment& a = style.alignment;
      const Borders& b = style.borders;
      const auto line = [](Line l) { return static_cast<uint32_t>(l); };
      // A side without a line gets colour 0, whatever colour the borders carry.
      const auto colourOf = [&](Line l) -> uint32_t { return l == Line::None ? 0 : b.colour; };
      // Horizontal alignment sits in the lowest bits, wrapping in bit 3 and vertical alignment
      // from bit 4.
      const auto align = static_cast<uint8_t>(static_cast<unsigned>(a.horizontal) | (a.wrap ? 0x08 : 0) |
                                              static_cast<unsigned>(a.vertical) << 4);
      // Four bits per line style for left, right, top and bottom, then seven bits each for the
      // left and right colour. Line value 1 left and right in colour 64 gives 0x20400011.
      const uint32_t sides = line(b.left) | line(b.right) << 4 | line(b.top) << 8 | line(b.bottom) << 12 |
                             colourOf(b.left) << 16 | colourOf(b.right) << 23;
      // The top colour takes bits 0 to 6, the bottom colour bits 7 to 13, and the fill pattern
      // starts at bit 26.
      const uint32_t rest = colourOf(b.top) | colourOf(b.bottom) << 7 | static_cast<uint32_t>(style.fill.pattern) << 26;
      const auto fill = static_cast<uint16_t>(style.fill.foreground | style.fill.background << 7);
      writeXf(out, fontIndex(style.font), formatIndex(style.numberFormat), 0x0001, align, 0xFC, sides, rest, fill);
    }
  }

  // Each colour goes out as red, green, blue and a zero byte: 0x3366FF becomes 33 66 FF 00.
  static void writePalette(Bytes& out) {
    out.beginRecord(record::Palette);
    out.u16(static_cast<uint16_t>(kPalette.size()));
    for (uint32_t rgb : kPalette) {
      out.u8(static_cast<uint8_t>(rgb >> 16));
      out.u8(static_cast<uint8_t>(rgb >> 8));
      out.u8(static_cast<uint8_t>(rgb));
      out.u8(0);
    }
    out.endRecord();
  }

  // Entries of these three lists are only appended, never moved or removed, because their
  // positions are the indices already handed out.
  std::vector<Font> fonts_;
  std::vector<std::string> formats_;
  std::vector<CellStyle> styles_;
};

// ---------------------------------------------------------------------------------------------

Sheet::Sheet(Workbook& book, std::string name)
    : book_(book), name_(std::move(name)), cells_(std::make_unique<Cells>()), widths_(kMaxColumns, 0) {}

// Defined here, where Cells is a complete type, as destroying the pointer to it requires.
Sheet::~Sheet() = default;

// An empty text becomes a blank cell that keeps its style and takes no shared string.
void Sheet::writeText(uint32_t row, uint32_t column, std::string_view utf8, StyleId style) {
  if (utf8.empty()) return writeBlank(row, column, style);
  book_.checkOpen();
  checkCell(name_, row, column);
  const uint32_t index = book_.globals_->strings.add(utf8);
  const uint8_t value[] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24)};
  cells_->add(record::LabelSst, row, column, style, value, sizeof value);
}

// Stores the text's number with the top bit set; saving swaps it for the shared-string index that
// Workbook::settle() found. Numbers run from 0 in the order of these calls, across the sheets that
// use the set.
void Sheet::writeDeferredText(uint32_t row, uint32_t column, DeferredTexts& texts, StyleId style) {
  book_.checkOpen();
  checkCell(name_, row, column);
  // The sheet's numbers are all looked up in one settled list when it is written, so numbers from
  // a second set would be ambiguous.
  if (deferred_ && deferred_ != &texts) throw std::logic_error("sheet \"" + name_ + "\" takes deferred texts of one set");
  deferred_ = &texts;
  const uint32_t index = kDeferredText | texts.next();
  const uint8_t value[] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24)};
  cells_->add(record::LabelSst, row, column, style, value, sizeof value);
}

// Uses the 4-byte RK form when it holds the number exactly, otherwise the 8-byte double, so no
// precision is lost either way.
void Sheet::writeNumber(uint32_t row, uint32_t column, double number, StyleId style) {
  book_.checkOpen();
  checkCell(name_, row, column);
  if (const auto rk = rkValue(number)) {
    const uint8_t value[] = {uint8_t(*rk), uint8_t(*rk >> 8), uint8_t(*rk >> 16), uint8_t(*rk >> 24)};
    cells_->add(record::Rk, row, column, style, value, sizeof value);
    return;
  }
  uint8_t value[8];
  const uint64_t bits = std::bit_cast<uint64_t>(number);
  for (int i = 0; i < 8; ++i) value[i] = static_cast<uint8_t>(bits >> (8 * i));
  cells_->add(record::Number, row, column, style, value, sizeof value);
}

// A date is stored as a plain number; only the style's number format makes it appear as a date.
void Sheet::writeDate(uint32_t row, uint32_t column, const DateTime& time, StyleId style) {
  writeNumber(row, column, serialDate(time), style);
}

void Sheet::writeBlank(uint32_t row, uint32_t column, StyleId style) {
  book_.checkOpen();
  checkCell(name_, row, column);
  cells_->add(record::Blank, row, column, style, nullptr, 0);
}

// A width of 0 means not set: writePrelude() writes no ColInfo record for it and the column keeps
// the sheet's default width.
void Sheet::setColumnWidth(uint32_t column, uint16_t width) {
  checkCell(name_, 0, column);
  widths_[column] = width;
}

// Takes counts, not indices, so the last frozen row and column are what gets checked. Zero for
// both means no frozen panes.
void Sheet::freezePanes(uint32_t rows, uint32_t columns) {
  checkCell(name_, rows == 0 ? 0 : rows - 1, columns == 0 ? 0 : columns - 1);
  frozenRows_ = rows;
  frozenColumns_ = columns;
}

// One past the last row written, not the number of filled rows: a single cell in row 9 gives 10.
uint32_t Sheet::rowCount() const { return cells_->empty() ? 0 : cells_->lastRow() + 1; }

// ---------------------------------------------------------------------------------------------

namespace {

bool validSheetName(std::string_view name) {
  if (name.empty() || name.find_first_of(":\\/?*[]") != std::string_view::npos) return false;
  return utf8Length(name) <= 31;
}

// Ignores case for A to Z only; other characters have to match byte for byte. "Data" and "DATA"
// are the same name.
bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Collects small writes into large ones for the compound-file stream.
class StreamWriter {
 public:
  explicit StreamWriter(platform::CompoundStreamWriter& stream) : stream_(stream) {}
  void write(const uint8_t* bytes, size_t size) {
    // Flushing first keeps the bytes in order even when a block larger than the buffer then goes
    // straight to the stream, as the drained shared strings do. There is no flush on destruction,
    // so the owner has to call flush() at the end.
    if (used_ + size > buffer_.size()) flush();
    if (size > buffer_.size()) return put(bytes, size);
    std::memcpy(buffer_.data() + used_, bytes, size);
    used_ += size;
    written_ += size;
  }
  void write(const Bytes& bytes) { write(bytes.data(), bytes.size()); }
  void flush() {
    // These bytes were counted when they entered the buffer, so they are not counted again.
    if (used_ > 0) put(buffer_.data(), used_, false);
    used_ = 0;
  }
  uint64_t written() const { return written_; }

 private:
  void put(const uint8_t* bytes, size_t size, bool count = true) {
    stream_.write(bytes, size);
    if (count) written_ += size;
  }
  platform::CompoundStreamWriter& stream_;
  std::array<uint8_t, 64 * 1024> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

uint32_t DeferredTexts::next() {
  if (isSettled_) throw std::logic_error("deferred texts that are settled take no more cells");
  // Keeps numbers below 2^31, leaving the top bit free as the mark of a deferred text.
  if (count_ & kDeferredText) throw std::length_error("too many deferred texts");
  return count_++;
}

Workbook::Workbook() : globals_(std::make_unique<Globals>()) {}

Workbook::~Workbook() = default;

// saved_ is set before any writing starts, so a save that fails halfway closes the workbook too.
void Workbook::checkOpen() const {
  if (saved_) throw std::logic_error("the workbook has been saved and takes no more cells");
}

StyleId Workbook::addStyle(const CellStyle& style) { return globals_->addStyle(style); }

DeferredTexts& Workbook::deferTexts() {
  checkOpen();
  return *deferred_.emplace_back(new DeferredTexts());
}

// Asks for each text once, in ascending number order, and stores its shared-string index. Texts
// "a", "b", "a" in a workbook without other texts give 0, 1, 0. `near` follows the last text
// found, so texts that repeat in their earlier order are found by a short look ahead instead of a
// hash lookup.
void Workbook::settle(DeferredTexts& texts, const std::function<std::string(uint32_t number)>& textOf) {
  checkOpen();
  if (texts.isSettled_) throw std::logic_error("deferred texts settled twice");
  texts.settled_.resize(texts.count_);
  uint32_t near = 0;
  for (uint32_t number = 0; number < texts.count_; ++number)
    texts.settled_[number] = globals_->strings.addNear(textOf(number), near);
  // Set last: if textOf throws, the set still counts as unsettled and settle() can be called
  // again.
  texts.isSettled_ = true;
}

Sheet& Workbook::addSheet(std::string name) { return insertSheet(sheets_.size(), std::move(name)); }

Sheet& Workbook::addSheetAfter(const Sheet& previous, std::string name) {
  // Compares addresses, not names, so a sheet of another workbook is not found even if it has the
  // same name.
  const auto at = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == &previous; });
  if (at == sheets_.end()) throw TableError("sheet \"" + previous.name() + "\" is not in this workbook");
  return insertSheet(static_cast<size_t>(at - sheets_.begin()) + 1, std::move(name));
}

// The position decides the sheet's place in the file. Sheets are held by pointer, so references
// handed out earlier stay valid when one is inserted before them.
Sheet& Workbook::insertSheet(size_t position, std::string name) {
  checkOpen();
  if (!validSheetName(name)) throw TableError("\"" + name + "\" cannot name a sheet");
  for (const auto& sheet : sheets_)
    if (sameName(sheet->name(), name)) throw TableError("a sheet named \"" + name + "\" exists already");
  auto sheet = std::unique_ptr<Sheet>(new Sheet(*this, std::move(name)));
  return **sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(position), std::move(sheet));
}

// Needs at least one sheet and every set of deferred texts settled. These checks come before the
// workbook is closed, so a refused save can be repeated once the cause is gone.
void Workbook::save(const std::filesystem::path& file) {
  checkOpen();
  if (sheets_.empty()) throw std::logic_error("a workbook needs at least one sheet");
  for (const auto& texts : deferred_)
    if (!texts->isSettled_) throw std::logic_error("a workbook with deferred texts not settled cannot be saved");
  saved_ = true;
  globals_->strings.releaseLookup();  // its memory goes to the file's buffers

  // The globals come first and name each sheet's position, which follows from their own size:
  // a first pass counts their bytes, the second writes them with the positions. Both drain their
  // buffer as they go, so the shared strings are never held twice.
  std::vector<uint32_t> sheetOffsets(sheets_.size(), 0);
  uint64_t globalsSize = 0;
  {
    Bytes counted;
    // Throws the bytes away after counting them. What is left in the buffer after the last drain
    // is added below.
    globals_->write(counted, sheets_, sheetOffsets, [&](Bytes& out) {
      globalsSize += out.size();
      out.clear();
    });
    globalsSize += counted.size();
  }
  // Prelude and trailer are built ahead because their sizes are part of the sheet positions; the
  // cells are only measured here and produced later.
  struct Frame {
    Bytes prelude, trailer;
    uint64_t size;
  };
  std::vector<Frame> frames(sheets_.size());
  uint64_t offset = globalsSize;
  for (size_t i = 0; i < sheets_.size(); ++i) {
    Sheet& sheet = *sheets_[i];
    sheet.writePrelude(frames[i].prelude);
    sheet.writeTrailer(frames[i].trailer, i == 0);
    if (offset > UINT32_MAX) throw std::length_error("workbook larger than the format allows");
    // Each sheet starts where the one before ends: with 5000 bytes of globals and a first sheet of
    // 3000, the positions are 5000 and 8000.
    sheetOffsets[i] = static_cast<uint32_t>(offset);
    frames[i].size = frames[i].prelude.size() + sheet.cells_->byteCount() + frames[i].trailer.size();
    offset += frames[i].size;
  }

  ReplacingFile target(file);
  {
    platform::CompoundStreamWriter container(target.stream(), "Workbook");
    StreamWriter writer(container);
    {
      Bytes globals;
      globals_->write(globals, sheets_, sheetOffsets, [&](Bytes& out) {
        writer.write(out);
        out.clear();
      });
      writer.write(globals);
      // The sheet positions already written are right only if both passes produce the same number
      // of bytes.
      if (writer.written() != globalsSize) throw std::logic_error("the workbook's globals changed between two passes");
    }
    // The cells need only string indices from here on, so the texts can go before the sheets are
    // written.
    globals_->strings.release();
    for (size_t i = 0; i < sheets_.size(); ++i) {
      writer.write(frames[i].prelude);
      const DeferredTexts* deferred = sheets_[i]->deferred_;
      sheets_[i]->cells_->forEach([&](const uint8_t* bytes, size_t size) { writer.write(bytes, size); },
                                  deferred ? &deferred->settled_ : nullptr);
      sheets_[i]->cells_->release();
      writer.write(frames[i].trailer);
    }
    // Zeros after the last sheet's end record bring a short stream up to the minimum: 3000 bytes
    // get 1096 more.
    static const std::array<uint8_t, kMinimumStreamSize> zeros{};
    if (writer.written() < kMinimumStreamSize) writer.write(zeros.data(), kMinimumStreamSize - writer.written());
    // The last buffered bytes have to reach the container before it is finished.
    writer.flush();
    container.finish();
  }
  // Reached only when everything was written without an exception, and after the container has
  // been destroyed.
  target.commit();
}

// Has to run after the sheet's last cell is in, since the Dimensions record states the area the
// cells cover.
void Sheet::writePrelude(Bytes& out) const {
  bof(out, 0x0010);
  out.beginRecord(record::DefColWidth);
  out.u16(8);
  out.endRecord();
  for (uint16_t column = 0; column < widths_.size(); ++column) {
    if (widths_[column] == 0) continue;
    out.beginRecord(record::ColInfo);
    // First and last column of the range: one record per column, even when neighbours have the
    // same width.
    out.u16(column);
    out.u16(column);
    out.u16(widths_[column]);
    out.u16(kDefaultStyle);
    out.u16(0);
    out.u16(0);
    out.endRecord();
  }
  out.beginRecord(record::Dimensions);
  const bool empty = cells_->empty();
  out.u32(empty ? 0 : cells_->firstRow());
  // The first row is inclusive and the last exclusive, as with the columns below: cells in rows 2
  // to 9 give 2 and 10.
  out.u32(empty ? 0 : cells_->lastRow() + 1);
  out.u16(static_cast<uint16_t>(empty ? 0 : cells_->firstColumn()));
  out.u16(static_cast<uint16_t>(empty ? 0 : cells_->lastColumn() + 1));
  out.u16(0);
  out.endRecord();
}

void Sheet::writeTrailer(Bytes& out, bool first) const {
  const uint32_t frozenRows = frozenRows_, frozenColumns = frozenColumns_;
  const bool frozen = frozenRows > 0 || frozenColumns > 0;
  // Grid lines, headers, zeros, default header colour, outline symbols; the first sheet is
  // the selected and shown one.
  uint16_t flags = 0x00B6;
  if (first) flags |= 0x0600;
  // A first sheet with frozen panes ends up with 0x07BE.
  if (frozen) flags |= 0x0108;
  out.beginRecord(record::Window2);
  out.u16(flags);
  out.u16(0);
  out.u16(0);
  out.u16(colour::Automatic);
  out.u16(0);
  out.u16(0);
  out.u16(0);
  out.u32(0);
  out.endRecord();
  if (frozen) {
    out.beginRecord(record::Pane);
    // The split position comes as columns then rows, followed by the first row and the first
    // column of the scrolling part. With nothing hidden, those are the same two numbers in the
    // opposite order.
    out.u16(static_cast<uint16_t>(frozenColumns));
    out.u16(static_cast<uint16_t>(frozenRows));
    out.u16(static_cast<uint16_t>(frozenRows));
    out.u16(static_cast<uint16_t>(frozenColumns));
    // The pane that scrolls is the active one: 0 is bottom right, 2 bottom left when only rows are
    // frozen, 1 top right when only columns are.
    out.u8(frozenRows > 0 && frozenColumns > 0 ? 0 : frozenRows > 0 ? 2 : 1);  // the active pane
    out.u8(0);
    out.endRecord();
  }
  eof(out);
}

// ---------------------------------------------------------------------------------------------

SheetSeries::SheetSeries(Workbook& book, std::string name, uint32_t headerRows)
    : book_(book), name_(std::move(name)), headerRows_(headerRows) {
  // The header rows are repeated on each sheet of the series, so at least one row has to remain
  // for data.
  if (headerRows >= kMaxRows) throw TableError("a sheet series needs room for data rows");
  sheets_.push_back(&book_.addSheet(name_));
}

void SheetSeries::writeHeaderText(uint32_t row, uint32_t column, std::string_view utf8, StyleId style) {
  if (row >= headerRows_) throw std::out_of_range("header row beyond the series' header rows");
  for (Sheet* sheet : sheets_) sheet->writeText(row, column, utf8, style);
  // Kept as a copy so that prepare() can repeat it on sheets added later, when the caller's text
  // may be gone.
  header_.push_back({row, column, std::string(utf8), style});
}

void SheetSeries::setColumnWidth(uint32_t column, uint16_t width) {
  for (Sheet* sheet : sheets_) sheet->setColumnWidth(column, width);
  widths_.emplace_back(column, width);
}

void SheetSeries::freezePanes(uint32_t rows, uint32_t columns) {
  for (Sheet* sheet : sheets_) sheet->freezePanes(rows, columns);
  frozenRows_ = rows;
  frozenColumns_ = columns;
}

// Replays the settings and header recorded so far on a new sheet; later changes reach it through
// the loops over sheets_.
void SheetSeries::prepare(Sheet& sheet) const {
  for (const auto& [column, width] : widths_) sheet.setColumnWidth(column, width);
  sheet.freezePanes(frozenRows_, frozenColumns_);
  for (const HeaderCell& cell : header_) sheet.writeText(cell.row, cell.column, cell.text, cell.style);
}

// Finds the sheet and row for a data row, adding the sheets up to it. With 100 data rows per sheet
// and one header row, data row 250 is row 51 of the third sheet.
std::pair<Sheet*, uint32_t> SheetSeries::locate(uint64_t dataRow) {
  const uint64_t index = dataRow / rowsPerSheet();
  while (sheets_.size() <= index) {
    // Placed right behind the series' last sheet, so the series stays together when other sheets
    // follow it. The full name has to pass insertSheet()'s checks: with " (2)" added, the base
    // name can have at most 27 characters.
    Sheet& next = book_.addSheetAfter(*sheets_.back(), name_ + " (" + std::to_string(sheets_.size() + 1) + ")");
    prepare(next);
    sheets_.push_back(&next);
  }
  return {sheets_[index], headerRows_ + static_cast<uint32_t>(dataRow % rowsPerSheet())};
}

void SheetSeries::writeText(uint64_t dataRow, uint32_t column, std::string_view utf8, StyleId style) {
  const auto [sheet, row] = locate(dataRow);
  sheet->writeText(row, column, utf8, style);
}

void SheetSeries::writeNumber(uint64_t dataRow, uint32_t column, double value, StyleId style) {
  const auto [sheet, row] = locate(dataRow);
  sheet->writeNumber(row, column, value, style);
}

void SheetSeries::writeDate(uint64_t dataRow, uint32_t column, const DateTime& time, StyleId style) {
  const auto [sheet, row] = locate(dataRow);
  sheet->writeDate(row, column, time, style);
}

void SheetSeries::writeDeferredText(uint64_t dataRow, uint32_t column, DeferredTexts& texts, StyleId style) {
  const auto [sheet, row] = locate(dataRow);
  sheet->writeDeferredText(row, column, texts, style);
}

// Adds the sheets for that many rows ahead of the data. Zero is left out because subtracting 1
// would wrap round to a huge row number.
void SheetSeries::reserveRows(uint64_t dataRows) {
  if (dataRows > 0) locate(dataRows - 1);
}

}  // namespace orvakit::xls
