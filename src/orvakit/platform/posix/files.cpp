/*
 * Opens, creates, renames and syncs files with POSIX calls. New names are taken by calls that test
 * for an existing entry and claim the name in one step, so two processes cannot both obtain it.
 * The two sync functions complement each other: one flushes a file's data, the other the folder
 * entries that a creation or rename has changed.
 */
#include "orvakit/platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#include "orvakit/platform/error.h"

namespace orvakit::platform {
namespace fs = std::filesystem;

std::FILE* openFile(const fs::path& file, const char* mode) { return std::fopen(file.c_str(), mode); }

std::FILE* openPrivateForAppend(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "ab");
  // fdopen takes over the descriptor only when it succeeds, so a failure leaves it to be closed
  // here.
  if (!stream) ::close(fd);
  return stream;
}

std::FILE* createUniqueFile(const fs::path& folder, const std::string& stem, const std::string& suffix, bool sharedRead,
                            fs::path& created) {
  std::string pattern = (folder / stem).string();
  pattern += "XXXXXX";  // appended rather than concatenated: GCC 12 warns on the latter (-Wrestrict)
  pattern += suffix;
  // mkstemps overwrites the six X's in place and so needs a writable, null-terminated buffer. With
  // stem "log" and suffix ".tmp" the pattern ends in "logXXXXXX.tmp", and the suffix length 4
  // tells it where the X's end.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw PlatformError("cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno));
  created = name.data();
  // mkstemps creates the file with mode 0600; fchmod widens it regardless of the umask. If that
  // fails, the null pointer leads into the same cleanup as a failed fdopen.
  std::FILE* file = !sharedRead || ::fchmod(fd, 0644) == 0 ? ::fdopen(fd, "w+b") : nullptr;
  if (!file) {
    // Saved first, because close and unlink may overwrite errno.
    const int error = errno;
    ::close(fd);
    ::unlink(name.data());
    throw PlatformError("cannot open " + created.string() + ": " + std::strerror(error));
  }
  return file;
}

fs::path createUniqueFolder(const fs::path& folder, const std::string& stem) {
  std::string pattern = (folder / stem).string();
  pattern += "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data()))  // mode 0700, and never a name that exists
    throw PlatformError("cannot create a folder in " + folder.string() + ": " + std::strerror(errno));
  return fs::path(name.data());
}

// lstat judges a symbolic link by its own owner, not its target's. A path that cannot be examined
// counts as not owned.
bool ownedByCurrentUser(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// Only data already handed to the kernel is synced: the caller must flush the stream's own buffer
// first.
bool syncFileToDisk(std::FILE* file) { return ::fdatasync(::fileno(file)) == 0; }

namespace {

PlatformError renameFailure(const fs::path& from, const fs::path& to, int error) {
  return PlatformError("cannot rename " + from.string() + " to " + to.string() + ": " + std::strerror(error));
}

}  // namespace

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // These three codes mean that the kernel or the file system lacks the flag; other errors are
  // genuine failures.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) throw renameFailure(from, to, errno);
  // A file system without the no-replace rename: a hard link is just as exclusive.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    throw renameFailure(from, to, errno);
  }
  ::unlink(from.c_str());  // the file stands under its new name; a stale second name would be harmless
  return true;
}

bool syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

std::string_view textLineEnd() { return "\n"; }

std::string withSystemLineEnds(std::string text) { return text; }

}  // namespace orvakit::platform
