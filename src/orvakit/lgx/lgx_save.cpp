#include "orvakit/lgx/lgx_save.h"

#include <cstring>
#include <fmt/format.h>

#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/console.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/replace_file.h"
#include "orvakit/util/text.h"

namespace orvakit::lgx {
namespace fs = std::filesystem;

namespace {

// A step of saving: its value, or why it failed in the words printed for it.
template <class T>
struct Step {
  std::optional<T> value;
  std::string failure;
};

// UTF-8 to ISO-8859-1 for the text of an XML document: a character above U+00FF becomes a
// decimal character reference ("&#321;" for "Ł"), which every XML reader decodes; a text that
// fits comes out exactly as utf8ToLatin1InPlace makes it. False only for malformed UTF-8. The
// document's names are Latin-1 (a reference stands only in text and attribute values).
bool utf8ToLatin1XmlInPlace(std::string& text) {
  bool fits = true;  // most documents: rewritten where they stand
  for (std::string_view rest = text; !rest.empty() && fits;) {
    const std::optional<char32_t> codePoint = nextCodePoint(rest);
    if (!codePoint) return false;
    fits = *codePoint <= 0xFF;
  }
  if (fits) return utf8ToLatin1InPlace(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::string_view rest = text; !rest.empty();) {
    const std::optional<char32_t> codePoint = nextCodePoint(rest);
    if (!codePoint) return false;
    if (*codePoint <= 0xFF)
      out.push_back(static_cast<char>(*codePoint));
    else
      out.append("&#").append(std::to_string(static_cast<unsigned long>(*codePoint))).append(";");
  }
  text = std::move(out);
  return true;
}

// The bytes of the file: 8-bit text with the platform's line ends; a character that 8-bit text
// cannot hold (a logger named in Polish or Russian) is written as a character reference.
Step<std::string> fileBytes(std::string text, const fs::path& file) {
  if (!utf8ToLatin1XmlInPlace(text))
    return {std::nullopt, "Error: " + file.string() + " not written: the document's text is not valid UTF-8"};
  return {platform::withSystemLineEnds(std::move(text)), ""};
}

// The Auto Import folder, created with its parents when missing.
Step<fs::path> preparedAutoImportFolder() {
  const std::optional<fs::path> folder = GetAutoImportDirectory();
  if (!folder) return {std::nullopt, "Error: no Auto Import folder on this system"};
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) {
    fs::create_directories(*folder, ec);
    if (ec) return {std::nullopt, "Error " + folder->string() + ": " + ec.message()};
  }
  return {folder, ""};
}

struct PreparedDocument {
  fs::path folder;
  std::string bytes;
};

// The folder and the file's bytes of a document about to be saved as `fileName`; no text (the
// conversion failed) fails as "Error: No LGX Passed".
Step<PreparedDocument> prepareDocument(std::optional<std::string> text, const std::string& fileName) {
  if (!text || text->empty()) return {std::nullopt, "Error: No LGX Passed"};
  Step<fs::path> folder = preparedAutoImportFolder();
  if (!folder.value) return {std::nullopt, folder.failure};
  Step<std::string> bytes = fileBytes(std::move(*text), *folder.value / platform::pathFromUtf8(fileName));
  if (!bytes.value) return {std::nullopt, bytes.failure};
  return {PreparedDocument{std::move(*folder.value), std::move(*bytes.value)}, ""};
}

// Runs a write; its result, or the failure it raised as "Error: " and the reason.
template <class T, class Write>
Step<T> writing(Write write) {
  try {
    return write();
  } catch (const std::exception& failure) {
    return {std::nullopt, std::string("Error: ") + failure.what()};
  }
}

// Replaces the file with the bytes, so that the companion program never sees half a document.
std::string replaceFileReportingFailure(const fs::path& file, std::string_view bytes) {
  return writing<bool>([&]() -> Step<bool> {
           replaceFileContent(file, bytes);
           return {true, ""};
         })
      .failure;
}

// Prints a failure; whether there was none.
bool printed(const std::string& failure) {
  if (!failure.empty()) consoleLine(failure);
  return failure.empty();
}

// How many following seconds a download may take for its name when its own second is taken.
constexpr int kLaterNames = 1000;

// Writes the bytes as a new document of the device, never over an earlier one: two downloads
// of one device within a second would otherwise replace a document whose records the store
// already counts as received. A name is free when neither it nor its workbook exists.
Step<std::string> writeNewDocument(const fs::path& folder, std::string_view bytes, std::string_view deviceId,
                                   OrvaSeconds now, std::string_view host) {
  ReplacingFile file(folder / platform::pathFromUtf8(lgxFileName(deviceId, now, host)));
  file.write(bytes);
  for (int later = 0; later < kLaterNames; ++later) {
    std::string name = lgxFileName(deviceId, now + later, host);
    const fs::path document = folder / platform::pathFromUtf8(name);
    if (fs::exists(workbookPathFor(document))) continue;
    if (file.commitAsNew(document)) return {std::move(name), ""};
  }
  return {std::nullopt, fmt::format("Error: every file name of {} for the next {} seconds is taken in {}", deviceId,
                                    kLaterNames, folder.string())};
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
  fs::path workbook = document;
  return workbook.replace_extension(".xls");
}

bool saveLGX(std::optional<std::string> text, const std::string& fileName) {
  const std::string name = safeFileName(fileName);
  const Step<PreparedDocument> prepared = prepareDocument(std::move(text), name);
  if (!prepared.value) return printed(prepared.failure);
  const fs::path document = prepared.value->folder / platform::pathFromUtf8(name);
  return printed(replaceFileReportingFailure(document, prepared.value->bytes));
}

SavedDocument saveDocument(std::string_view document, std::string_view deviceId, std::string_view host, OrvaSeconds now) {
  SavedDocument result;
  result.fileName = lgxFileName(deviceId, now, host);
  Conversion conversion = convertLgx20(document, deviceId);
  if (!conversion.text) {
    result.failure = conversion.failure + "\nError: No LGX Passed";
    return result;
  }
  result.converted = true;
  const Step<PreparedDocument> prepared = prepareDocument(std::move(conversion.text), result.fileName);
  Step<std::string> written = prepared.value ? writing<std::string>([&] {
    return writeNewDocument(prepared.value->folder, prepared.value->bytes, deviceId, now, host);
  })
                                             : Step<std::string>{std::nullopt, prepared.failure};
  result.saved = written.value.has_value();
  if (written.value) result.fileName = std::move(*written.value);
  result.failure = std::move(written.failure);
  return result;
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host) {
  return saveData(document, deviceId, host, getOrvaSec());
}

std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host,
                                      OrvaSeconds now) {
  SavedDocument saved = saveDocument(document, deviceId, host, now);
  printed(saved.failure);
  return {saved.saved, std::move(saved.fileName)};
}

std::string convertLgxFile(const fs::path& input, const fs::path& output, std::string_view deviceId,
                           std::string* warning) {
  std::error_code error;
  if (!fs::exists(input, error)) return "no such file";
  const std::optional<std::string> content = readWholeFile(input);
  if (!content) return "Error: cannot read " + input.string();
  Conversion conversion = convertLgx20(*content, deviceId);
  if (conversion.alreadyFormat10) return "it is a 1.0 document already; only a 2.0 answer of the service is converted";
  if (!conversion.text) return conversion.failure;
  if (warning && !conversion.answerDeviceId.empty() && conversion.answerDeviceId != deviceId)
    *warning = fmt::format("the document is the answer for logger {}, not {}; it was converted for {} all the same",
                           conversion.answerDeviceId, deviceId, deviceId);
  const Step<std::string> bytes = fileBytes(std::move(*conversion.text), output);
  return bytes.value ? replaceFileReportingFailure(output, *bytes.value) : bytes.failure;
}

}  // namespace orvakit::lgx
