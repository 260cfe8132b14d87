#include "orvakit/lgx/lgx_save.h"

#include <cstring>
#include <iostream>

#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/replace_file.h"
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

// The companion program must never see half a document.
bool replaceFile(const fs::path& file, std::string_view bytes, std::string& error) {
  try {
    replaceFileContent(file, bytes);
    return true;
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
}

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

bool writeLgxFile(std::string text, const fs::path& file) {
  if (!utf8ToLatin1InPlace(text)) {
    std::cout << "Error: " << file.string() << " not written: the document holds a character that 8-bit text cannot hold"
              << std::endl;
    return false;
  }
  std::string error;
  if (!replaceFile(file, platformLineEnds(std::move(text)), error)) {
    std::cout << "Error: " << error << std::endl;
    return false;
  }
  return true;
}

bool saveLGX(std::optional<std::string> text, const std::string& fileName) {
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
  return writeLgxFile(std::move(*text), *folder / safeFileName(fileName));
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host) {
  return saveData(document, deviceId, host, getOrvaSec());
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host,
                                      OrvaSeconds now) {
  std::string fileName = lgxFileName(deviceId, now, host);
  return {saveLGX(lgx20tolgx10(document, deviceId), fileName), fileName};
}

bool convertLgxFile(const fs::path& input, const fs::path& output, std::string_view deviceId) {
  const std::optional<std::string> content = readWholeFile(input);
  if (!content) {
    std::cout << "Error: cannot read " << input.string() << std::endl;
    return false;
  }
  std::optional<std::string> converted = lgx20tolgx10(*content, deviceId);
  if (!converted) return false;
  return writeLgxFile(std::move(*converted), output);
}

}  // namespace orvakit::lgx
