/*
 * Converts between UTF-8, Latin-1 and ASCII, with one strict decoder under the UTF-8 side.
 * nextCodePoint() takes one character or one bad byte off the front of a view; utf8Length() counts
 * those steps, and toLatin1InPlace() writes their results back over the input. Both public
 * conversions to Latin-1 share that routine and differ in whether an unfit character is dropped or
 * fails the call.
 */
#include "orvakit/util/text.h"

#include <cstdint>

namespace orvakit {
namespace {

// Latin-1 is never longer than UTF-8, so the text is rewritten where it stands; the plain ASCII
// that most of it is stays untouched.
bool toLatin1InPlace(std::string& text, bool dropUnfit) {
  size_t read = 0;
  while (read < text.size() && static_cast<unsigned char>(text[read]) < 0x80) ++read;
  size_t written = read;
  // The view covers the same buffer that is written to. A character takes at least as many bytes
  // as the one it leaves, so writes stay behind the unread part; the resize has to wait until the
  // loop is done.
  std::string_view rest = std::string_view(text).substr(read);
  while (!rest.empty()) {
    const std::optional<char32_t> codePoint = nextCodePoint(rest);
    if (codePoint && *codePoint <= 0xFF)
      text[written++] = static_cast<char>(*codePoint);
    else if (!dropUnfit)
      return false;
  }
  text.resize(written);
  return true;
}

}  // namespace

std::optional<char32_t> nextCodePoint(std::string_view& text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Needs a non-empty text; the loops here stop once it is empty.
  const unsigned char lead = byte(0);
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > text.size()) {
    text.remove_prefix(1);
    return std::nullopt;
  }
  // The mask keeps the payload bits of the lead byte. For C3 A9 it is 0x1F, giving 3, and the loop
  // makes (3 << 6) | 0x29 = 0xE9.
  char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      text.remove_prefix(1);
      return std::nullopt;
    }
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length: C0 80 decodes to 0, below the 0x80 that two bytes must reach, and is
  // refused.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    text.remove_prefix(1);
    return std::nullopt;
  }
  text.remove_prefix(length);
  return codePoint;
}

size_t utf8Length(std::string_view text) {
  size_t count = 0;
  while (!text.empty()) {
    nextCodePoint(text);
    ++count;
  }
  return count;
}

std::string utf8ToLatin1Lossy(std::string_view utf8) {
  std::string text(utf8);
  toLatin1InPlace(text, true);
  return text;
}

bool utf8ToLatin1InPlace(std::string& text) { return toLatin1InPlace(text, false); }

std::string latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

std::string asciiOnly(std::string_view utf8) {
  std::string out;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  return out;
}

std::string_view trimmed(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string trim(std::string_view text) { return std::string(trimmed(text)); }

}  // namespace orvakit
