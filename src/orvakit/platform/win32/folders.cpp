#include "orvakit/platform/folders.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <system_error>

namespace orvakit::platform {
namespace fs = std::filesystem;

namespace {

// SHGetFolderPathW with a CSIDL value: 5 documents, 26 roaming, 28 local application data. The
// folder as the user's profile names it, even before it exists (the program creates what it
// needs below it), like the XDG folders on Linux.
fs::path shellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return fs::path(buffer);
  return {};
}

fs::path orHome(const fs::path& folder, const char* below) {
  return folder.empty() ? homeFolder() / below : folder;
}

}  // namespace

fs::path homeFolder() {
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile) return fs::path(profile);
  return fs::path(L"C:\\");
}

fs::path documentsFolder() { return orHome(shellFolder(CSIDL_PERSONAL), "My Documents"); }

fs::path localAppDataFolder() { return orHome(shellFolder(CSIDL_LOCAL_APPDATA), "Local Settings\\Application Data"); }

fs::path roamingAppDataFolder() { return orHome(shellFolder(CSIDL_APPDATA), "Application Data"); }

fs::path temporaryFolder() {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  return ec ? homeFolder() : folder;
}

bool createPrivateFolder(const fs::path& folder, std::string& error) {
  // Folders below the user's profile are private to the user by inheritance.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec && !fs::is_directory(folder)) {
    error = "cannot create folder " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool restrictToOwner(const fs::path&, std::string&) { return false; }

bool isWindows() { return true; }

std::string platformDescription() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return "Windows";
#pragma GCC diagnostic pop
  return "Windows-" + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "-" +
         std::to_string(info.dwBuildNumber);
}

}  // namespace orvakit::platform
