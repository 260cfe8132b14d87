#include "orvakit/platform/desktop.h"

#include <windows.h>
#include <shellapi.h>

#include "orvakit/platform/registry.h"
#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {

namespace {

// Hands the address to the program the shell associates with its scheme.
bool openWithShell(const std::string& url) {
  const std::wstring wide = win32::widen(url);
  // ShellExecute reports success with a value above 32.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace

bool openInBrowser(const std::string& url) { return isWebAddress(url) && openWithShell(url); }

bool startMailMessage(const std::string& address) {
  return isMailAddress(address) && openWithShell("mailto:" + address);
}

std::string machineType() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    default: return "";
  }
}

std::string userDateTimeFormat() {
  const std::string key = "Control Panel\\International";
  const auto date = readRegistryText(RegistryHive::CurrentUser, key, "sShortDate");
  auto time = readRegistryText(RegistryHive::CurrentUser, key, "sTimeFormat");
  if (!date || !time) return kDefaultDateTimeFormat;
  for (size_t at = 0; (at = time->find("tt", at)) != std::string::npos; at += 5) time->replace(at, 2, "AM/PM");
  return *date + " " + *time;
}

}  // namespace orvakit::platform
