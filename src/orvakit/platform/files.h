#pragma once
// File operations whose durable form differs between operating systems.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvakit::platform {

// The path a UTF-8 text names (a setting, an argument, a dialog's answer). The program keeps its
// text in UTF-8, but on Windows a path made from a std::string reads it in the C runtime's code
// page, which turns every letter outside ASCII into another or into nothing.
inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
}

// std::fopen for a path: on Windows by the file's wide name, which fopen's narrow one cannot
// carry when it has letters outside the code page.
std::FILE* openFile(const std::filesystem::path& file, const char* mode);
// Opens the file for appending in binary; a file it creates is readable by the user alone
// (a log holds addresses and request details). Null when it cannot be opened.
std::FILE* openPrivateForAppend(const std::filesystem::path& file);

// Creates a new file named `stem`, six random characters and `suffix` in `folder`, and opens it
// for binary writing and reading back (a container's writer may read what it wrote);
// `created` receives its path. It is readable by the user alone, or also by
// everyone who may read the folder when `sharedRead`. Fails with PlatformError naming the folder.
std::FILE* createUniqueFile(const std::filesystem::path& folder, const std::string& stem, const std::string& suffix,
                            bool sharedRead, std::filesystem::path& created);
// Creates a new folder named `stem` and six random characters in `folder`, for the user alone
// (POSIX: mode 0700; Windows: the folder's inherited access), never one that exists already, and
// returns its path. Fails with PlatformError naming the folder.
std::filesystem::path createUniqueFolder(const std::filesystem::path& folder, const std::string& stem);
// Whether the file or folder (a link itself, not what it points to) belongs to the user this
// process runs as. Windows: its temporary and profile folders are the user's, so true for what
// exists.
bool ownedByCurrentUser(const std::filesystem::path& path);
// Pushes the file's data to the disk (after fflush).
bool syncFileToDisk(std::FILE* file);
// Renames `from` to `to` unless `to` exists, atomically: false when the name is taken (`from`
// stays). Fails with PlatformError on any other failure.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a rename in the folder durable.
bool syncFolder(const std::filesystem::path& folder);

// The line end of the system's text files: "\r\n" on Windows, "\n" elsewhere.
std::string_view textLineEnd();
// `text` with each line feed made that line end.
std::string withSystemLineEnds(std::string text);

}  // namespace orvakit::platform
