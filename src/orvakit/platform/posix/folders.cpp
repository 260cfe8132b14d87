/*
 * Finds the user's folders from environment variables first, then from configuration files or the
 * password database, and ends in a fixed default, so each lookup yields some path without checking
 * that the folder exists. The two permission functions work on the paths they are given and report
 * through their return value and the error text instead of throwing PlatformError.
 */
#include "orvakit/platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace orvakit::platform {
namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback.
fs::path xdgFolder(const char* variable, const fs::path& fallback) {
  fs::path value = environment(variable);
  return value.is_absolute() ? value : fallback;
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Documents".
fs::path userDirsDocuments() {
  std::ifstream in(xdgFolder("XDG_CONFIG_HOME", homeFolder() / ".config") / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    // The key must stand at the very start of the line, which also passes over commented-out
    // entries.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (auto quote = value.find('"'); quote != std::string::npos) value.resize(quote);
    // "$HOME/Documents" loses its first 6 characters and gives "Documents"; a bare "$HOME" has 5
    // and gives an empty rest. The slash has to go too, since joining an absolute path would
    // discard the home folder.
    if (value.rfind("$HOME", 0) == 0) return homeFolder() / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

}  // namespace

fs::path homeFolder() {
  if (auto home = environment("HOME"); !home.empty()) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

fs::path documentsFolder() {
  if (auto fromEnv = environment("XDG_DOCUMENTS_DIR"); !fromEnv.empty() && fromEnv[0] == '/') return fromEnv;
  if (auto fromFile = userDirsDocuments(); !fromFile.empty()) return fromFile;
  return homeFolder() / "Documents";
}

fs::path localAppDataFolder() { return xdgFolder("XDG_DATA_HOME", homeFolder() / ".local" / "share"); }

fs::path roamingAppDataFolder() { return localAppDataFolder(); }

fs::path temporaryFolder() {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  // The lookup fails when, for example, TMPDIR names something that is not a folder.
  return ec ? fs::path("/tmp") : folder;
}

bool createPrivateFolder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  // A folder that already exists is accepted with its permissions untouched.
  if (fs::is_directory(folder, ec)) return true;
  fs::path parent = folder.parent_path();
  // Parents are created from the outermost inwards: for /a/b/c with only /a present, /a/b comes
  // first. The recursion ends at an existing folder, at an empty parent (a relative path such as
  // "a") or at the root, which is its own parent.
  if (!parent.empty() && parent != folder && !createPrivateFolder(parent, error)) return false;
  // EEXIST is no failure here, as another process may have created the folder since the test
  // above; the next check tells whether it really is a folder.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create folder " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    error = "not a folder: " + folder.string();
    return false;
  }
  return true;
}

bool restrictToOwner(const fs::path& path, std::string& error) {
  struct stat info {};
  // Links are left alone because chmod would follow them and change the target.
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
  // Only access for group and others matters: 0755 & 077 is 055, so the mode is tightened, while
  // 0500 & 077 is 0 and the stricter mode stays.
  if ((info.st_mode & 0777) == wanted || (info.st_mode & 077) == 0) return false;
  if (::chmod(path.c_str(), wanted) != 0) {
    error = "cannot restrict " + path.string() + " to its owner: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool isWindows() { return false; }

std::string platformDescription() {
  utsname names{};
  if (uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + "-" + names.release + "-" + names.version;
}

}  // namespace orvakit::platform
