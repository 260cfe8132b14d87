#pragma once
// Text conversions shared by the log and the files we write for other programs.
#include <optional>
#include <string>
#include <string_view>

namespace orvakit {

// The program's one UTF-8 decoder, strict: the character at the front of `text`, which it
// consumes. A malformed sequence (a stray or missing continuation byte, an overlong form, a
// surrogate, a value above U+10FFFF) gives nothing and consumes one byte, so decoding moves on.
std::optional<char32_t> nextCodePoint(std::string_view& text);
// The number of characters a user sees: malformed bytes count one each.
size_t utf8Length(std::string_view text);

// UTF-8 to ISO-8859-1. Characters above U+00FF (and malformed bytes) are dropped.
std::string utf8ToLatin1Lossy(std::string_view utf8);
// UTF-8 to ISO-8859-1, rewriting `text` where it stands; false (text unspecified) when a
// character does not fit or the text is malformed.
bool utf8ToLatin1InPlace(std::string& text);
// ISO-8859-1 to UTF-8; every byte is a character.
std::string latin1ToUtf8(std::string_view latin1);
// Only the ASCII characters of a UTF-8 text.
std::string asciiOnly(std::string_view utf8);

// The text without the blanks at either end.
std::string trim(std::string_view text);
// The same, as a part of `text` (no copy).
std::string_view trimmed(std::string_view text);

}  // namespace orvakit
