#include "model/processing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "archive/archive_batch.h"
#include "devicedb/cook_and_process.h"
#include "devicedb/lgx_holder.h"
#include "model/model.h"
#include "orvakit/lgx/lgx_save.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/platform/memory.h"
#include "orvakit/util/console.h"
#include "orvakit/util/leftovers.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/replace_file.h"
#include "orvakit/util/single_instance.h"

namespace lg4c {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTemporaryDatabasePrefix = "lg4c-processing-";

// A new, empty ".db" file in the temporary folder, removed with its journal when the run ends.
// Its name carries this process's id, so that a later run removes it if this one is killed.
class TemporaryDatabaseFile {
 public:
  TemporaryDatabaseFile() {
    std::FILE* file = orvakit::platform::createUniqueFile(orvakit::platform::temporaryFolder(),
                                                          orvakit::ownedName(kTemporaryDatabasePrefix) + "-", ".db",
                                                          false, path_);
    std::fclose(file);
  }
  ~TemporaryDatabaseFile() {
    std::error_code ec;
    fs::remove(path_, ec);
    fs::path journal = path_;
    journal += "-journal";
    fs::remove(journal, ec);
  }
  TemporaryDatabaseFile(const TemporaryDatabaseFile&) = delete;
  TemporaryDatabaseFile& operator=(const TemporaryDatabaseFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A document loaded into a temporary device database of its own.
class LoadedDocument {
 public:
  explicit LoadedDocument(const fs::path& document) : database_(temporary_.path().string()) {
    database_.useAsScratch();
    auto holder = GenerateLGXHolder(document);
    if (!holder) {
      throw ModelError(!fs::exists(document)               ? "no such file"
                       : !fs::is_regular_file(document)    ? "not a file"
                                                           : "not a data document (neither format 1.0 nor 2.0)");
    }
    holder->load(database_);
  }
  CookAndProcessDB& database() { return database_; }

 private:
  TemporaryDatabaseFile temporary_;
  CookAndProcessDB database_;
};

// The device id a saved file's name starts with ("<device id>-<time>-<host>.lgx"), for a
// document that does not carry its own.
std::string deviceIdOfFileName(const fs::path& document) {
  const std::u8string stem = document.stem().u8string();
  const std::string text(stem.begin(), stem.end());
  return text.substr(0, text.find('-'));
}


// Adds the processed records to the archive in one transaction and brings the logger's files
// up to date. The workbook beside the document is written already: a failure here is told
// and logged but does not undo it, and the next run or an import catches up.
void feedArchive(CookAndProcessDB& database, const fs::path& document, DataFilesReport& report) {
  try {
    MeasurementArchive archive = openArchive();
    const ArchiveBatch batch = batchFromDatabase(database, archive.settings().units, deviceIdOfFileName(document));
    archive.begin();
    archive.add(batch);
    report.newRecords = archive.commit().records;
    report.files = updateLoggerFiles(archive, batch.logger.deviceid);
  } catch (const std::exception& error) {
    orvakit::logCurrentFailure("feedArchive");
    report.failure = error.what();
  }
}

// The units chosen for the data files. An archive that cannot be read is told and gives the
// defaults: the workbook is still written, and the archive's update reports the failure again.
sensorlib::Preferences chosenUnits() {
  try {
    return dataFileSettings().units;
  } catch (const std::exception& error) {
    orvakit::logCurrentFailure("chosenUnits");
    orvakit::consoleLine(std::string("The unit preferences were not read, the workbook has the default units: ") + error.what());
    return defaultUnits();
  }
}

}  // namespace

const orvakit::ValueMap& defaultProcessingPreferences() {
  static const orvakit::ValueMap preferences = {
      {"upper", 100LL},
      {"lower", 12LL},
      {"PAR", std::string("Photosynthetic Active Radiation")},
      {"Water Content", std::string("% VWC (Percent VWC)")},
      {"Temperature", std::string("\xC2\xB0" "C (Celsius)")},
      {"MINIRR", std::string("Minutes Irrigation")},
      {"PWEC", std::string("Pore Water Electrical Conductivity (decisiemens/meter)")},
      {"DIRECTION", std::string("Wind Direction")},
      {"Humidity", std::string("Aw (Water Activity)")},
      {"KILOPASCAL", std::string("kPa (kilopascal)")},
      {"MILLIVOLT", std::string("mV (millivolts)")},
      {"Drainage", std::string("mm (millimeters)")},
      {"Wind Speed", std::string("m/s (meters per second)")},
      {"Water Potential", std::string("kPa (kilopascal)")},
      {"VPD", std::string("Vapor Pressure Deficit")},
      {"Precipitation", std::string("in (inches)")},
      {"SOLARRAD", std::string("Solar Radiation")},
      {"Electrical Conductvity", std::string("Bulk dS/m (decisiemens per meter)")},
      {"Volume", std::string("gallons")},
      {"PULSECOUNT", std::string("Pulse Counts")},
      {"GDD", std::string("Growing Degree Day")},
      {"PAW", std::string("Plant Available Water")},
      {"Leaf Wetness", std::string("Minutes")},
      {"Water Potential Axis Drawn:", std::string("Low to High")},
      {"timeFormatCh3", std::string("Use Windows Regional & Language Options")},
      {"clipboard_emf", false},
      {"clipboard_bmp", true},
      {"syncClock", true},
      {"multiyear", false},
      {"checkUpdatesCB", true},
      {"radioRetries", std::string("5 (default)")},
      {"directRetries", std::string("3 (default)")},
      {"maxBaud", std::string("115,200 (default)")},
      {"powerCh", std::string("60 Hz Power")},
      {"extraTime", std::string("0 seconds (default)")},
  };
  return preferences;
}

orvakit::ValueMap workbookPreferences(const sensorlib::Preferences& units) {
  orvakit::ValueMap preferences = defaultProcessingPreferences();
  const sensorlib::Preferences defaults = defaultUnits();
  for (const auto& [name, choice] : units) {
    const auto standard = defaults.find(name);
    if (standard != defaults.end() && standard->second != choice) preferences[name] = choice;
  }
  return preferences;
}

fs::path writeProcessedWorkbook(const fs::path& document, const std::function<void(CookAndProcessDB&)>& then) {
  const orvakit::platform::RecycledMemoryScope recycled;
  const fs::path workbook = orvakit::lgx::workbookPathFor(document);
  // The document's tree and text end with the loading: later stages reuse their memory.
  LoadedDocument loaded(document);
  CookAndProcessDB& database = loaded.database();
  const orvakit::ValueMap preferences = workbookPreferences(chosenUnits());
  database.genCookedPortCache(preferences);
  database.pushToExcel(workbook, preferences);
  if (then) then(database);
  return workbook;
}

fs::path processDocument(const fs::path& document, DataFilesReport* report) {
  DataFilesReport archived;
  const fs::path workbook =
      writeProcessedWorkbook(document, [&](CookAndProcessDB& database) { feedArchive(database, document, archived); });
  if (!archived.failure.empty())
    orvakit::consoleLine("The measurement archive was not updated from " + document.string() + ": " + archived.failure);
  if (report) *report = std::move(archived);
  return workbook;
}

ImportResult importDocuments(const std::vector<fs::path>& documents, const ImportProgress& progress) {
  ImportResult result;
  MeasurementArchive archive = openArchive();
  const sensorlib::Preferences units = archive.settings().units;
  std::set<std::string> loggers;
  archive.begin();  // every document or none: a failed or killed import leaves the archive as it was
  for (const fs::path& document : documents) {
    if (progress) progress(document);
    const orvakit::platform::RecycledMemoryScope recycled;
    LoadedDocument loaded(document);
    const ArchiveBatch batch = batchFromDatabase(loaded.database(), units, deviceIdOfFileName(document));
    archive.add(batch);
    loggers.insert(batch.logger.deviceid);
    result.records += static_cast<long long>(batch.times.size());
  }
  result.newRecords = archive.commit().records;
  for (const std::string& deviceid : loggers) result.folders.push_back(updateLoggerFiles(archive, deviceid).folder);
  return result;
}

void removeLeftoversOfDeadRuns() {
  orvakit::removeLeftoversOfDeadProcesses(orvakit::platform::temporaryFolder(), kTemporaryDatabasePrefix);
  orvakit::removeLeftoversOfDeadProcesses(orvakit::autoImportFolder(), orvakit::ReplacingFile::kTemporaryPrefix);
}

MeasurementArchive openArchive() {
  std::string error;
  if (!orvakit::platform::createPrivateFolder(orvakit::applicationFolder(), error)) throw ArchiveError(error);
  return MeasurementArchive(MeasurementArchive::defaultFile());
}

DataFileSettings dataFileSettings() {
  if (!fs::exists(MeasurementArchive::defaultFile())) return DataFileSettings{true, true, true, defaultUnits()};
  return MeasurementArchive(MeasurementArchive::defaultFile()).settings();
}

void saveDataFileSettings(const DataFileSettings& settings) { openArchive().saveSettings(settings); }

std::string handedOverDocumentProblem(const fs::path& document) {
  if (!orvakit::isDocumentArgument(document.string())) return "it is not a data document (.lgx or .lgz)";
  std::error_code ec;
  const fs::file_status status = fs::status(document, ec);
  if (status.type() == fs::file_type::not_found) return "there is no such file";
  if (ec) return "it cannot be read: " + ec.message();
  // A pipe or a device would never end, a folder is no document: only a file is read.
  if (status.type() != fs::file_type::regular) return "it is not a file";
  std::FILE* file = orvakit::platform::openFile(document, "rb");
  if (!file) return std::string("it cannot be read: ") + std::strerror(errno);
  std::fclose(file);
  return "";
}

std::string Model::processNewScans(const std::string& fileName) {
  return processSavedDocument(orvakit::autoImportFolder() / orvakit::platform::pathFromUtf8(fileName)).filename().string();
}

fs::path Model::processSavedDocument(const fs::path& document) { return processDocument(document); }

}  // namespace lg4c
