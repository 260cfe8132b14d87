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

// The bytes of the file: 8-bit text with the platform's line ends. A character that 8-bit text
// cannot hold is printed and gives nothing.
std::optional<std::string> fileBytes(std::string text, const fs::path& file) {
  if (!utf8ToLatin1InPlace(text)) {
    std::cout << "Error: " << file.string() << " not written: the document holds a character that 8-bit text cannot hold"
              << std::endl;
    return std::nullopt;
  }
  return platformLineEnds(std::move(text));
}

// The Auto Import folder, created with its parents when missing; failures are printed.
std::optional<fs::path> preparedAutoImportFolder() {
  const std::optional<fs::path> folder = GetAutoImportDirectory();
  if (!folder) {
    std::cout << "Error: no Auto Import folder on this system" << std::endl;
    return std::nullopt;
  }
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) {
    fs::create_directories(*folder, ec);
    if (ec) {
      std::cout << "Error " << folder->string() << ": " << ec.message() << std::endl;
      return std::nullopt;
    }
  }
  return folder;
}

struct PreparedDocument {
  fs::path folder;
  std::string bytes;
};

// The folder and the file's bytes of a document about to be saved as `fileName`; failures are
// printed, no text (the conversion failed) as "Error: No LGX Passed".
std::optional<PreparedDocument> prepareDocument(std::optional<std::string> text, const std::string& fileName) {
  if (!text || text->empty()) {
    std::cout << "Error: No LGX Passed" << std::endl;
    return std::nullopt;
  }
  std::optional<fs::path> folder = preparedAutoImportFolder();
  if (!folder) return std::nullopt;
  std::optional<std::string> bytes = fileBytes(std::move(*text), *folder / fileName);
  if (!bytes) return std::nullopt;
  return PreparedDocument{std::move(*folder), std::move(*bytes)};
}

// Runs a write, printing its failure; whether it succeeded.
template <class Write>
bool printingFailure(Write write) {
  try {
    return write();
  } catch (const std::exception& failure) {
    std::cout << "Error: " << failure.what() << std::endl;
    return false;
  }
}

// Replaces the file with the bytes, so that the companion program never sees half a document;
// a failure is printed.
bool replaceFilePrinting(const fs::path& file, std::string_view bytes) {
  return printingFailure([&] {
    replaceFileContent(file, bytes);
    return true;
  });
}

// How many following seconds a download may take for its name when its own second is taken.
constexpr int kLaterNames = 1000;

// Writes the bytes as a new document of the device, never over an earlier one: two downloads
// of one device within a second would otherwise replace a document whose records the store
// already counts as received. A name is free when neither it nor its workbook exists.
std::optional<std::string> writeNewDocument(const fs::path& folder, std::string_view bytes, std::string_view deviceId,
                                            OrvaSeconds now, std::string_view host) {
  ReplacingFile file(folder / lgxFileName(deviceId, now, host));
  file.write(bytes);
  for (int later = 0; later < kLaterNames; ++later) {
    std::string name = lgxFileName(deviceId, now + later, host);
    if (fs::exists(workbookPathFor(folder / name))) continue;
    if (file.commitAsNew(folder / name)) return name;
  }
  std::cout << "Error: every file name of " << deviceId << " for the next " << kLaterNames << " seconds is taken in "
            << folder.string() << std::endl;
  return std::nullopt;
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

fs::path workbookPathFor(const fs::path& document) {
  std::string path = document.string();
  if (path.size() >= 4) path.resize(path.size() - 4);
  return path + ".xls";
}

bool writeLgxFile(std::string text, const fs::path& file) {
  const std::optional<std::string> bytes = fileBytes(std::move(text), file);
  return bytes && replaceFilePrinting(file, *bytes);
}

bool saveLGX(std::optional<std::string> text, const std::string& fileName) {
  const std::string name = safeFileName(fileName);
  const std::optional<PreparedDocument> prepared = prepareDocument(std::move(text), name);
  return prepared && replaceFilePrinting(prepared->folder / name, prepared->bytes);
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host) {
  return saveData(document, deviceId, host, getOrvaSec());
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host,
                                      OrvaSeconds now) {
  std::string fileName = lgxFileName(deviceId, now, host);
  const std::optional<PreparedDocument> prepared = prepareDocument(lgx20tolgx10(document, deviceId), fileName);
  const bool saved = prepared && printingFailure([&] {
                       std::optional<std::string> taken = writeNewDocument(prepared->folder, prepared->bytes, deviceId, now, host);
                       if (taken) fileName = std::move(*taken);
                       return taken.has_value();
                     });
  return {saved, fileName};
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
