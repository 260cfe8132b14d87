#pragma once
// The workbook written beside each processed document: a sheet of the processed table and a
// sheet of the raw channel readings, each with three frozen header rows. Records beyond what a
// sheet holds continue on "Processed (2)", "Unprocessed (2)", ... with the same header rows.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "devicedb/cook_and_process.h"

namespace lg4c {

// Progress of the export on the bus: (percentage, text).
inline constexpr const char* kPublishStatus = "publishStatus";
using PublishStatus = std::pair<int, std::string>;

// Writes the workbook for the preferences to `filename` (an empty path: the device's name and
// ".xls" in the working folder), through a temporary file renamed into place. The used outputs
// are cooked first where the cache lacks them. Fails when the file cannot be written.
void pushToExcel(CookAndProcessDB& db, const std::filesystem::path& filename, const sensorlib::Preferences& preferences);

// The name of an export without a given path: the latest device row's name (made safe for a
// file name), or "Unknown" without a device row, followed by the extension.
std::filesystem::path exportFileName(PWDatabase& db, std::string_view extension);

}  // namespace lg4c
