/*
 * Converts stored fields and rows to integers or text, and escapes non-ASCII text for output. The
 * integer and text readers treat NULL and a missing column alike, so callers need one check for
 * both.
 */
#include "devicedb/trace.h"

#include <cmath>
#include <cstdio>

#include "orvakit/lgx/lgx_format.h"
#include "orvakit/util/text.h"
#include "sensorlib/coefficients.h"

namespace lg4c {

std::string rowDictText(const Row& row) { return sensorlib::coefMapText(row); }

std::string escapeNonAscii(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += utf8[i++];
      continue;
    }
    std::string_view rest = utf8.substr(i);
    // A malformed byte is escaped as the byte it is.
    const char32_t codePoint = orvakit::nextCodePoint(rest).value_or(lead);
    // The decoder shortens the view by the bytes it used, and what remains gives the next
    // position.
    i = utf8.size() - rest.size();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, codePoint < 0x100 ? "\\x%02x" : codePoint < 0x10000 ? "\\u%04x" : "\\U%08x",
                  static_cast<unsigned>(codePoint));
    out += buffer;
  }
  return out;
}

std::optional<long long> fieldInteger(const Field& field) {
  if (!field) return std::nullopt;
  // Casting a double outside the range of long long is undefined, so infinities, NaN and
  // magnitudes from 9.2e18 up give nothing. Within range the fraction is dropped: -3.7 becomes -3.
  return std::visit(
      [](const auto& value) -> std::optional<long long> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>)
          return orvakit::lgx::parseInteger(value);
        else if constexpr (std::is_same_v<T, double>)
          return std::isfinite(value) && std::abs(value) < 9.2e18 ? std::optional<long long>(static_cast<long long>(value))
                                                                  : std::nullopt;
        else
          return static_cast<long long>(value);
      },
      *field);
}

std::optional<long long> rowInteger(const Row& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() ? std::nullopt : fieldInteger(it->second);
}

std::string rowText(const Row& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() || !it->second ? std::string() : orvakit::valueText(*it->second);
}

}  // namespace lg4c
