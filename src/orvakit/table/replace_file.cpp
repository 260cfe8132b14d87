/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target, so the
 * target keeps its old content until the new one is complete. The constructor opens the temporary
 * file, the data goes through stream_, and commit flushes, closes and renames. Without a
 * successful rename the destructor removes the temporary file.
 */
#include "orvakit/table/replace_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvakit {
namespace fs = std::filesystem;

namespace {

std::runtime_error failure(const std::string& what, const fs::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// A bare name such as "a.xls" has an empty parent path and means the current folder. The temporary
// file shares the target's folder because a rename cannot cross file systems.
fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

#ifdef _WIN32

std::FILE* createTemporary(const fs::path& target, fs::path& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = folderOf(target) / ("." + target.filename().string() + "." + std::to_string(random()) + ".part");
    // The x mode fails when the name exists, so another file is never overwritten; the next
    // attempt draws a new number.
    if (std::FILE* file = ::_wfopen(temporary.c_str(), L"wbx")) return file;
  }
  throw failure("cannot create a temporary file in", folderOf(target));
}

bool syncToDisk(std::FILE* file) { return ::_commit(::_fileno(file)) == 0; }
bool syncFolder(const fs::path&) { return true; }  // NTFS orders the rename after the data

#else

std::FILE* createTemporary(const fs::path& target, fs::path& temporary) {
  const std::string pattern = (folderOf(target) / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw failure("cannot create a temporary file in", folderOf(target));
  temporary = name.data();
  // mkstemp creates the file readable by its owner alone, and the rename would carry that mode
  // over to the target.
  std::FILE* file = ::fchmod(fd, 0644) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    // close and unlink may change errno, which failure reads for its message.
    const int error = errno;
    ::close(fd);
    ::unlink(name.data());
    errno = error;
    throw failure("cannot open", temporary);
  }
  return file;
}

bool syncToDisk(std::FILE* file) { return ::fdatasync(::fileno(file)) == 0; }

bool syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

#endif

}  // namespace

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target)) {
  stream_ = createTemporary(target_, temporary_);
}

ReplacingFile::~ReplacingFile() {
  if (stream_) std::fclose(stream_);
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

// Call this once: it closes the stream. The buffer must be flushed before the sync, which covers
// just what the system has received.
void ReplacingFile::commit() {
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && syncToDisk(stream_);
  const int writeError = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    errno = written ? errno : writeError;
    throw failure("cannot write", temporary_);
  }
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec) throw std::runtime_error("cannot rename " + temporary_.string() + " to " + target_.string() + ": " + ec.message());
  // Set before the folder sync: by now the temporary name is gone, and a failed sync still leaves
  // the new file at the target.
  committed_ = true;
  if (!syncFolder(folderOf(target_))) throw failure("cannot flush the folder", folderOf(target_));
}

}  // namespace orvakit
