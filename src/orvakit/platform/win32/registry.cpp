/*
 * Reads text values from the Windows registry and joins three of them into a description of the
 * system. A value that cannot be read comes back as nullopt.
 */
#include "orvakit/platform/registry.h"

#include <windows.h>

#include <vector>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {

std::optional<std::string> readRegistryText(RegistryHive hive, const std::string& key, const std::string& value) {
  HKEY root = hive == RegistryHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::wstring wideKey = win32::widen(key), wideValue = win32::widen(value);
  DWORD bytes = 0;
  if (RegGetValueW(root, wideKey.c_str(), wideValue.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The first call gave the size in bytes. The extra zeroed element keeps the buffer terminated,
  // which the conversion from buffer.data() relies on.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(root, wideKey.c_str(), wideValue.c_str(), RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return win32::narrow(std::wstring(buffer.data()));
}

std::string operatingSystemDescription() {
  const std::string key = "Software\\Microsoft\\Windows NT\\CurrentVersion";
  std::string description;
  for (const char* name : {"ProductName", "CurrentVersion", "CSDVersion"}) {
    // An unreadable value is skipped without leaving a separator, so if all three fail the result
    // is empty.
    if (auto text = readRegistryText(RegistryHive::LocalMachine, key, name)) {
      if (!description.empty()) description += " ";
      description += *text;
    }
  }
  return description;
}

}  // namespace orvakit::platform
