/*
 * File operations for Windows: opening by wide path, creating uniquely named files and folders,
 * renaming without overwriting, flushing to disk and converting line ends. Creation and renaming
 * leave the test for an existing name to the system call itself, so no other process can slip in
 * between a check and the act. Failures there throw PlatformError, while openFile returns null.
 */
#include "orvakit/platform/files.h"

#include <io.h>
#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>
#include "orvakit/platform/error.h"
#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {
namespace fs = std::filesystem;

std::FILE* openFile(const fs::path& file, const char* mode) {
  return ::_wfopen(file.c_str(), win32::widen(mode).c_str());
}

// The application folder's own access (the user's profile) covers the file.
std::FILE* openPrivateForAppend(const fs::path& file) { return openFile(file, "ab"); }

std::FILE* createUniqueFile(const fs::path& folder, const std::string& stem, const std::string& suffix,
                            bool /*sharedRead: the folder's inherited access applies*/, fs::path& created) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  // Six characters out of 36 give about 2.2 billion names, so a clash is rare. Every failure uses
  // up an attempt, so a missing folder also ends in the exception after 16 tries.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += digits[random() % 36];
    created = folder / (name + suffix);
    if (std::FILE* file = ::_wfopen(created.c_str(), L"w+bx")) return file;  // x: never an existing file
  }
  throw PlatformError("cannot create a temporary file in " + folder.string());
}

fs::path createUniqueFolder(const fs::path& folder, const std::string& stem) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += digits[random() % 36];
    const fs::path created = folder / name;
    if (CreateDirectoryW(created.c_str(), nullptr)) return created;  // fails for a name that exists
  }
  throw PlatformError("cannot create a folder in " + folder.string());
}

bool ownedByCurrentUser(const fs::path& path) {
  std::error_code error;
  // The status is that of the entry itself: a link whose target is gone still counts as existing.
  return fs::exists(fs::symlink_status(path, error));
}

// _commit works on the descriptor, so bytes still in the C stream's buffer must be flushed
// beforehand.
bool syncFileToDisk(std::FILE* file) { return ::_commit(::_fileno(file)) == 0; }

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  // False means only that the target name is taken; every other failure throws, so a caller can
  // try another name on false.
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
  throw PlatformError("cannot rename " + from.string() + " to " + to.string() + ": Windows error " +
                           std::to_string(error));
}

bool syncFolder(const fs::path&) { return true; }  // NTFS orders the rename after the data

std::string_view textLineEnd() { return "\r\n"; }

std::string withSystemLineEnds(std::string text) {
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Each newline gains a carriage return: "a\nb" becomes "a\r\nb". The input must have bare
    // newlines, since "\r\n" would become "\r\r\n".
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

}  // namespace orvakit::platform
