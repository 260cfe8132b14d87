#pragma once
// Saving converted documents where the companion program imports them. A document is written
// to a temporary name in the folder, flushed to disk and renamed into place, so the companion
// never reads half a file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvakit/util/orvasec.h"

namespace orvakit::lgx {

// The companion program's "Auto Import" folder (documents folder, "AQVIO Plotwell", "Auto Import").
std::optional<std::filesystem::path> GetAutoImportDirectory();

// The name with every character that cannot stand in a Windows file name or that could lead
// out of the folder (\ / : * ? " < > |, control characters, a leading dot) replaced by '_'.
std::string safeFileName(std::string_view name);
// device id, "-", the time, "-", the host, ".lgx"; made safe ("127.0.0.1:8443" gives "127.0.0.1_8443").
std::string lgxFileName(std::string_view deviceId, OrvaSeconds now, std::string_view host);

// The workbook beside a document: the same name with ".xls" for ".lgx".
std::filesystem::path workbookPathFor(const std::filesystem::path& document);

// Writes the text into the Auto Import folder under `fileName`, replacing a file of that name,
// creating the folder and its parents when missing. No text (the conversion failed) prints
// "Error: No LGX Passed" and returns false.
bool saveLGX(std::optional<std::string> text, const std::string& fileName = "out.lgx");

struct SavedDocument {
  bool saved = false;
  bool converted = false;  // false: the document is unusable
  std::string fileName;    // within the Auto Import folder
  std::string failure;     // the lines saving prints when it fails
};

// saveData's work, printing nothing.
SavedDocument saveDocument(std::string_view document, std::string_view deviceId, std::string_view host, OrvaSeconds now);

// Converts a 2.0 document from the service and saves it as a new file named by lgxFileName
// with `now`. It never replaces a file: when that name or its workbook's is taken (two
// downloads of a device within one second), the first free name of the following seconds is
// used. Returns whether it was saved and the file name (within the Auto Import folder).
std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host);
std::pair<bool, std::string> saveData(std::string_view document, std::string_view deviceId, std::string_view host,
                                      OrvaSeconds now);

// Converts a saved 2.0 document into a 1.0 file, as a download would. Returns why it could not
// (empty when it did); prints nothing. A missing attribute fails with LgxConversionError.
// `warning` (when given) tells of an answer whose Device id is not `deviceId`.
std::string convertLgxFile(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::string_view deviceId, std::string* warning = nullptr);

}  // namespace orvakit::lgx
