#pragma once
// Processing of new scans: a saved document becomes an Excel workbook of measurements beside it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/logger_files.h"

#include "orvakit/util/value.h"

namespace lg4c {

// The fixed processing preferences of the download road. Two entries of the desktop program's
// preference map that hold lists ("closedList", "UserConfig") are left out: no processing step
// reads them and they are not values of this map.
const orvakit::ValueMap& defaultProcessingPreferences();
// The preferences of the workbook beside a document: the fixed ones, with every unit the user
// moved away from its default (the data files' units). With the default units it is exactly the
// fixed map, so the workbook stays as the companion and users' sheets know it.
orvakit::ValueMap workbookPreferences(const sensorlib::Preferences& units);

// What processing added to the measurement archive and the logger's files.
struct DataFilesReport {
  long long newRecords = 0;
  LoggerFilesUpdate files;       // what was written in the logger's folder
  std::string failure;           // why the archive or the files were not updated; empty when they were
};

class CookAndProcessDB;

// Loads the document into a temporary device database (removed afterwards, also on failure),
// cooks it under the workbook's preferences for the chosen units and writes the workbook beside
// it; `then` sees the cooked database before it goes. Returns the workbook's path; failures pass
// to the caller.
std::filesystem::path writeProcessedWorkbook(const std::filesystem::path& document,
                                             const std::function<void(CookAndProcessDB&)>& then = {});

// writeProcessedWorkbook, then adds the records to the measurement archive and updates the
// logger's files: a failure there is logged and told in `report`, and leaves the workbook in
// place.
std::filesystem::path processDocument(const std::filesystem::path& document, DataFilesReport* report = nullptr);

// Fills the measurement archive from saved documents in one transaction (a failed or killed
// import adds nothing), then brings each logger's files up to date.
struct ImportResult {
  long long records = 0;     // records in the documents
  long long newRecords = 0;  // of those, new to the archive
  std::vector<std::filesystem::path> folders;
};
using ImportProgress = std::function<void(const std::filesystem::path& document)>;
ImportResult importDocuments(const std::vector<std::filesystem::path>& documents, const ImportProgress& progress = {});

// Why a document handed to the program (opened from a file manager) cannot be processed, in
// words that follow "... was not processed: " ("" when it can): not named as a data document,
// no such file, not a file, or unreadable. The document is only looked at here.
std::string handedOverDocumentProblem(const std::filesystem::path& document);

// The measurement archive of the application folder, made (with the folder) when missing.
MeasurementArchive openArchive();
// The kinds of files kept per logger and their units, as the archive keeps them: the defaults
// while there is no archive yet (reading makes none).
DataFileSettings dataFileSettings();
void saveDataFileSettings(const DataFileSettings& settings);

// Removes the temporary databases and half-written files that killed runs left in the
// temporary and the Auto Import folders; those of running processes stay.
void removeLeftoversOfDeadRuns();

}  // namespace lg4c
