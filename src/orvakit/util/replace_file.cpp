#include "orvakit/util/replace_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "orvakit/platform/files.h"
#include "orvakit/util/leftovers.h"
#include "orvakit/util/errors.h"

namespace orvakit {
namespace fs = std::filesystem;

namespace {

fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

UtilError failure(const std::string& what, const fs::path& path, int error) {
  return UtilError(what + " " + path.string() + ": " + std::strerror(error));
}

// The temporaries that killed runs left in `folder`, removed once per folder and run: whatever
// command writes there next cleans up after them.
void sweepDeadTemporaries(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<fs::path> swept;
  std::error_code ec;
  const fs::path key = fs::weakly_canonical(folder, ec);
  {
    std::lock_guard lock(mutex);
    if (!swept.insert(ec ? folder : key).second) return;
  }
  removeLeftoversOfDeadProcesses(folder, ReplacingFile::kTemporaryPrefix);
}

}  // namespace

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target)) {
  sweepDeadTemporaries(folderOf(target_));
  // Hidden, and named after this process so that a later run can remove it if we are killed.
  stream_ = platform::createUniqueFile(folderOf(target_), ownedName(kTemporaryPrefix) + "-", "", true, temporary_);
}

ReplacingFile::~ReplacingFile() {
  if (stream_) std::fclose(stream_);
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

const fs::path& ReplacingFile::releaseToWriter() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  released_ = true;
  return temporary_;
}

void ReplacingFile::finishWriting() {
  if (ready_) return;
  if (released_) stream_ = platform::openFile(temporary_, "r+b");
  if (!stream_) throw UtilError("cannot write " + temporary_.string() + ": an earlier write failed");
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && platform::syncFileToDisk(stream_);
  const int writeError = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) throw failure("cannot write", temporary_, written ? errno : writeError);
  ready_ = true;
}

void ReplacingFile::syncTargetFolder() {
  if (!platform::syncFolder(folderOf(target_))) throw failure("cannot flush the folder", folderOf(target_), errno);
}

void ReplacingFile::commit() {
  finishWriting();
  std::error_code ec;
  // Only a file is replaced: a rename would put a regular file in place of a device, a pipe or
  // a folder's entry that the user pointed us at.
  const fs::file_status existing = fs::symlink_status(target_, ec);
  if (fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_symlink(existing))
    throw UtilError(target_.string() + " exists and is not a regular file; it is left as it is");
  fs::rename(temporary_, target_, ec);  // on Windows MoveFileEx with MOVEFILE_REPLACE_EXISTING
  if (ec) throw UtilError("cannot rename " + temporary_.string() + " to " + target_.string() + ": " + ec.message());
  committed_ = true;
  syncTargetFolder();
}

bool ReplacingFile::commitAsNew(const fs::path& target) {
  finishWriting();
  if (!platform::renameWithoutReplacing(temporary_, target)) return false;
  target_ = target;
  committed_ = true;
  syncTargetFolder();
  return true;
}

void ReplacingFile::write(std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
    throw failure("cannot write", temporary_, errno);
}

void replaceFileContent(const fs::path& target, std::string_view bytes) {
  ReplacingFile file(target);
  file.write(bytes);
  file.commit();
}

std::optional<std::string> readWholeFile(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

}  // namespace orvakit
