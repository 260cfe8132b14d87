#pragma once
// Whole files. Writing a file that another program may pick up: the content goes to a
// temporary name in the target's folder, is flushed to disk, and is renamed over the target.
// Readers see the old file or the whole new one, never a part.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvakit {

class ReplacingFile {
 public:
  // The temporary files start with this and the writer's process id (leftovers.h).
  static constexpr const char* kTemporaryPrefix = ".lg4c-";

  // Creates the temporary file; fails with PlatformError when the folder is not writable. The
  // first in a folder in this run removes the temporaries that killed runs left there.
  explicit ReplacingFile(std::filesystem::path target);
  // Removes the temporary file unless commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* stream() { return stream_; }
  // Appends the bytes; UtilError on failure.
  void write(std::string_view bytes);
  // For a library that writes a file by its name: closes the stream and gives the temporary
  // file's path to write; commit() then flushes what the library left there.
  const std::filesystem::path& releaseToWriter();

  // Flushes and syncs the content, closes it and renames it into place; fails with
  // UtilError and leaves the target untouched when any step fails or when the target
  // exists and is not a regular file (a device, a pipe, a folder).
  void commit();
  // The same under `target` in the same folder, but never over an existing file: false when
  // the name is taken, and the content stays ready for another name.
  bool commitAsNew(const std::filesystem::path& target);

 private:
  void finishWriting();
  void syncTargetFolder();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* stream_ = nullptr;
  bool ready_ = false;  // written, flushed and closed
  bool released_ = false;  // written by another writer through the path
  bool committed_ = false;
};

// The whole of `bytes` as the new content of `target`, the same way; UtilError or PlatformError on failure.
void replaceFileContent(const std::filesystem::path& target, std::string_view bytes);

// The bytes of a file, read in one allocation; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

}  // namespace orvakit
