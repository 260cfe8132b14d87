#include "orvakit/lgx/lgx_save.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/text.h"

namespace orvakit::lgx {
namespace fs = std::filesystem;

namespace {

std::string platformLineEnds(std::string text) {
#ifdef _WIN32
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
#else
  return text;
#endif
}

#ifdef _WIN32

bool replaceFile(const fs::path& file, std::string_view bytes, std::string& error) {
  fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      error = "cannot write " + temporary.string();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);  // MoveFileEx with MOVEFILE_REPLACE_EXISTING
  if (ec) {
    error = "cannot rename " + temporary.string() + " to " + file.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

#else

std::string failure(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

// Temporary file in the same folder, flushed, renamed over the target, folder synced: the
// target holds either the old content or the whole new one, also after a crash.
bool replaceFile(const fs::path& file, std::string_view bytes, std::string& error) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = failure("cannot create a temporary file in", folder);
    return false;
  }
  const fs::path temporary(name.data());
  bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes) && ::fdatasync(fd) == 0;
  if (!ok) error = failure("cannot write", temporary);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = failure("cannot write", temporary);
  }
  if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
    ok = false;
    error = failure("cannot rename " + temporary.string() + " to", file);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  if (!syncFolder(folder)) {
    error = failure("cannot flush the folder", folder);
    return false;
  }
  return true;
}

#endif

}  // namespace

std::optional<fs::path> GetAutoImportDirectory() { return autoImportFolder(); }

std::string safeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c)) c = '_';
  if (!safe.empty() && safe.front() == '.') safe.front() = '_';
  return safe;
}

std::string lgxFileName(std::string_view deviceId, OrvaSeconds now, std::string_view host) {
  return safeFileName(std::string(deviceId) + "-" + std::to_string(now) + "-" + std::string(host) + ".lgx");
}

bool writeLgxFile(std::string_view text, const fs::path& file) {
  const std::optional<std::string> latin1 = utf8ToLatin1(text);
  if (!latin1) {
    std::cout << "Error: " << file.string() << " not written: the document holds a character that 8-bit text cannot hold"
              << std::endl;
    return false;
  }
  std::string error;
  if (!replaceFile(file, platformLineEnds(*latin1), error)) {
    std::cout << "Error: " << error << std::endl;
    return false;
  }
  return true;
}

bool saveLGX(const std::optional<std::string>& text, const std::string& fileName) {
  if (!text || text->empty()) {
    std::cout << "Error: No LGX Passed" << std::endl;
    return false;
  }
  const std::optional<fs::path> folder = GetAutoImportDirectory();
  if (!folder) {
    std::cout << "Error: no Auto Import folder on this system" << std::endl;
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) {
    fs::create_directories(*folder, ec);
    if (ec) {
      std::cout << "Error " << folder->string() << ": " << ec.message() << std::endl;
      return false;
    }
  }
  return writeLgxFile(*text, *folder / safeFileName(fileName));
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host) {
  return saveData(document, deviceId, host, getOrvaSec());
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host,
                                      OrvaSeconds now) {
  const std::optional<std::string> converted = lgx20tolgx10(document, deviceId);
  std::string fileName = lgxFileName(deviceId, now, host);
  return {saveLGX(converted, fileName), fileName};
}

bool convertLgxFile(const fs::path& input, const fs::path& output, std::string_view deviceId) {
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cout << "Error: cannot read " << input.string() << std::endl;
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::optional<std::string> converted = lgx20tolgx10(content.str(), deviceId);
  if (!converted) return false;
  return writeLgxFile(*converted, output);
}

}  // namespace orvakit::lgx
