#pragma once
// The workbook's table of shared strings. Every text cell refers to its text by index, so
// each distinct text is stored once. The texts live back to back in one buffer in their
// encoded form, found again through an open-addressing hash table: adding a text that is
// already known costs no allocation.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/table/biff.h"

namespace orvakit::xls {

class SharedStrings {
 public:
  SharedStrings();
  // The index of the text, adding it when new; counts one more reference.
  uint32_t add(std::string_view utf8);
  // add() for texts that often follow one another here as they did when first added (the
  // same times in a second sheet): looks a few texts past `near` first, and leaves `near` at
  // the text's index.
  uint32_t addNear(std::string_view utf8, uint32_t& near);
  uint32_t uniqueCount() const { return static_cast<uint32_t>(offsets_.size()); }
  // Frees the table that finds texts again, once the last text is in (when saving); add()
  // fails with std::logic_error afterwards.
  void releaseLookup();
  uint32_t referenceCount() const { return references_; }
  // Frees the texts once written (when saving); neither add() nor writeTo() may follow.
  void release();

  // Appends the SST record (continued in CONTINUE records where it is longer than one record
  // may be) and the EXTSST record. `streamOffset` is the stream position of out's first byte.
  // `drain`, when given, is called between records once out holds a good amount: it takes
  // the bytes away (out is empty afterwards), so the texts never need a second copy at once.
  using Drain = std::function<void(Bytes& out)>;
  void writeTo(Bytes& out, uint32_t streamOffset, const Drain& drain = {}) const;

 private:
  std::string_view entry(uint32_t index) const;
  uint32_t findOrInsert(std::string_view encoded);
  void checkOpen() const;
  void grow();

  std::string arena_;              // encoded texts, back to back
  std::vector<uint32_t> offsets_;  // start of each text in arena_
  struct Slot {
    uint32_t indexPlusOne = 0;  // 0: free
    uint32_t hash = 0;
  };
  std::vector<Slot> slots_;        // hash table of the texts
  uint32_t references_ = 0;
  std::string encoded_;            // scratch for the text being added
  std::u16string units_;           // scratch for its UTF-16 form
};

}  // namespace orvakit::xls
