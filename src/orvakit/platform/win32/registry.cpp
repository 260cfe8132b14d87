#include "orvakit/platform/registry.h"

#include <windows.h>

#include <vector>

namespace orvakit::platform {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

std::optional<std::string> readRegistryText(RegistryHive hive, const std::string& key, const std::string& value) {
  HKEY root = hive == RegistryHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::wstring wideKey = widen(key), wideValue = widen(value);
  DWORD bytes = 0;
  if (RegGetValueW(root, wideKey.c_str(), wideValue.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(root, wideKey.c_str(), wideValue.c_str(), RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return narrow(std::wstring(buffer.data()));
}

std::string operatingSystemDescription() {
  const std::string key = "Software\\Microsoft\\Windows NT\\CurrentVersion";
  std::string description;
  for (const char* name : {"ProductName", "CurrentVersion", "CSDVersion"}) {
    if (auto text = readRegistryText(RegistryHive::LocalMachine, key, name)) {
      if (!description.empty()) description += " ";
      description += *text;
    }
  }
  return description;
}

}  // namespace orvakit::platform
