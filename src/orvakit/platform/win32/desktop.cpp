/*
 * Opens web addresses, folders and mail messages through the Windows shell, and reports the
 * processor type and a font family list. Each opening function checks its argument before the
 * shell sees it, because the shell's "open" verb would also start a program or open a document.
 */
#include "orvakit/platform/desktop.h"

#include <windows.h>
#include <shellapi.h>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {

namespace {

// Hands the address (or a folder) to the program the shell associates with it.
bool openWithShell(const std::wstring& wide) {
  // ShellExecute reports success with a value above 32.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

bool openWithShell(const std::string& url) { return openWithShell(win32::widen(url)); }

}  // namespace

bool openInBrowser(const std::string& url) { return isWebAddress(url) && openWithShell(url); }

bool openFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // The error_code overload makes an unreadable path count as no folder instead of throwing.
  return folder.is_absolute() && std::filesystem::is_directory(folder, error) && openWithShell(folder.wstring());
}

bool startMailMessage(const std::string& address) {
  return isMailAddress(address) && openWithShell("mailto:" + address);
}

std::string machineType() {
  SYSTEM_INFO info{};
  // A 32-bit build on 64-bit Windows gets the machine's own type here, where GetSystemInfo would
  // describe the emulated one.
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    default: return "";
  }
}

const char* helveticaFontFamily() { return "Arial,sans"; }

}  // namespace orvakit::platform
