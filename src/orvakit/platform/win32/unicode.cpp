#include "orvakit/platform/unicode.h"

#include <windows.h>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {

std::string compatibilityDecomposition(std::string_view utf8) {
  const std::wstring wide = win32::widen(utf8);
  if (wide.empty()) return std::string(utf8);
  // The first call estimates the length; the estimate may fall short, so grow until it fits.
  int size = NormalizeString(NormalizationKD, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0);
  for (int attempt = 0; size > 0 && attempt < 4; ++attempt) {
    std::wstring normalised(static_cast<size_t>(size), L'\0');
    const int written = NormalizeString(NormalizationKD, wide.c_str(), static_cast<int>(wide.size()), normalised.data(), size);
    if (written > 0) return win32::narrow(std::wstring_view(normalised.data(), static_cast<size_t>(written)));
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    size = -written;
  }
  return std::string(utf8);
}

}  // namespace orvakit::platform
