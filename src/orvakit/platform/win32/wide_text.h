/*
 * Converts text at the border to the wide Windows functions; each conversion calls the system
 * twice, first for the size and then for the data.
 */
#pragma once
// UTF-8 <-> UTF-16 for the wide-character Windows functions, and the system's text for an error.
#include <windows.h>

#include <string>
#include <string_view>

namespace orvakit::platform::win32 {

inline std::wstring widen(std::string_view text) {
  // A length of 0 is an error for the conversion function, so empty text is answered here. Lengths
  // are passed explicitly, so no terminator is counted or needed.
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

inline std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// The system's text for an error code, without the trailing line break.
inline std::string systemMessage(DWORD code) {
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer here, which LocalFree must
  // release. It stays null if the code has no text, and the result is then "error " and the
  // number.
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", buffer ? length : 0);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : narrow(text);
}

}  // namespace orvakit::platform::win32
