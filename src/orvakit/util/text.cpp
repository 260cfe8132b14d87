#include "orvakit/util/text.h"

#include <cstdint>

namespace orvakit {
namespace {

// Decodes one UTF-8 sequence at `pos`; returns false for a malformed one (pos moves past one byte).
bool nextCodePoint(std::string_view text, size_t& pos, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return false;
  }
  codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  pos += length;
  return true;
}

// Latin-1 is never longer than UTF-8, so the text is rewritten where it stands; the plain ASCII
// that most of it is stays untouched.
bool toLatin1InPlace(std::string& text, bool dropUnfit) {
  size_t read = 0;
  while (read < text.size() && static_cast<unsigned char>(text[read]) < 0x80) ++read;
  size_t written = read;
  while (read < text.size()) {
    char32_t codePoint = 0;
    if (nextCodePoint(text, read, codePoint) && codePoint <= 0xFF)
      text[written++] = static_cast<char>(codePoint);
    else if (!dropUnfit)
      return false;
  }
  text.resize(written);
  return true;
}

}  // namespace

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
