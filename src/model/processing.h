#pragma once
// Processing of new scans: a saved document becomes an Excel workbook of measurements beside it.
#include <filesystem>
#include <string>

#include "orvakit/util/value.h"

namespace lg4c {

// The fixed processing preferences of the download road. Two entries of the desktop program's
// preference map that hold lists ("closedList", "UserConfig") are left out: no processing step
// reads them and they are not values of this map.
const orvakit::ValueMap& defaultProcessingPreferences();

// Loads the document into a temporary device database (removed afterwards, also on failure),
// cooks it under the default processing preferences and writes the workbook. Returns the
// workbook's path; failures pass to the caller.
std::filesystem::path processDocument(const std::filesystem::path& document);

// Why a document handed to the program (opened from a file manager) cannot be processed, in
// words that follow "... was not processed: " ("" when it can): not named as a data document,
// no such file, not a file, or unreadable. The document is only looked at here.
std::string handedOverDocumentProblem(const std::filesystem::path& document);

// Removes the temporary databases and half-written files that killed runs left in the
// temporary and the Auto Import folders; those of running processes stay.
void removeLeftoversOfDeadRuns();

}  // namespace lg4c
