#pragma once
// Folders of the current user, as the operating system names them.
// posix/ implements them with the XDG conventions, win32/ with the shell folder lookup.
#include <filesystem>
#include <string>

namespace orvakit::platform {

std::filesystem::path homeFolder();
// The user's documents folder (XDG_DOCUMENTS_DIR on Linux, "My Documents" on Windows).
std::filesystem::path documentsFolder();
// Per-user data that stays on this machine ($XDG_DATA_HOME, or CSIDL_LOCAL_APPDATA).
std::filesystem::path localAppDataFolder();
// Per-user data that may roam with the user ($XDG_DATA_HOME, or CSIDL_APPDATA).
std::filesystem::path roamingAppDataFolder();
std::filesystem::path temporaryFolder();

// Creates the folder and its missing parents; on POSIX the folders it creates get mode 0700.
// Returns false (and leaves an explanation in `error`) when it cannot.
bool createPrivateFolder(const std::filesystem::path& folder, std::string& error);

// Makes an existing file or folder reachable by the user alone when others may reach it (POSIX:
// a folder gets mode 0700, a file 0600). Returns true when it changed the permissions; `error`
// tells why it could not. On Windows the profile's inherited access applies: nothing changes.
bool restrictToOwner(const std::filesystem::path& path, std::string& error);

bool isWindows();
// A short description of the running system: name, release and version joined by hyphens.
std::string platformDescription();

}  // namespace orvakit::platform
