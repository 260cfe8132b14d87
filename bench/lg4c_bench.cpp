// lg4c-bench: the download road on long histories and many subscriptions. Every case reports
// wall time (Time), CPU time of the benchmark thread (CPU), records per second, the process's
// peak resident memory during the case, its page faults, and its ratio to a floor measured next to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "archive/logger_files.h"
#include "archive/quick_plot.h"
#include "bench_world.h"
#include "devicedb/cook_and_process.h"
#include "devicedb/excel_export.h"
#include "devicedb/lgx_holder.h"
#include "document_generator.h"
#include "floors.h"
#include "model/model.h"
#include "model/processing.h"
#include "orvakit/lgx/lgx_save.h"
#include "orvakit/net/service_client.h"
#include "orvakit/platform/memory.h"
#include "orvakit/util/paths.h"
#include "peak_memory.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// A week, a year and five years of five-minute scans.
const std::vector<long> kHistories = {2016, 105120, 525600};

// The service's loggers for the cycle cases: one with a year of scans, and a hundred with two
// days each, of which a subscription has seen all or all but the last day.
constexpr orvakit::OrvaSeconds kServiceNow = 788918400;  // 2025-01-01 00:00
constexpr long kYearScans = 105120;
constexpr long kFiveYearScans = 525600;
constexpr int kManyLoggers = 100;
constexpr long kManyLoggerScans = 2 * 288;
const char* const kAccountEmail = "bench@example.org";
const char* const kAccountPassword = "Bench-Pass-1";

std::string yearLoggerId() { return "4C1Y0001"; }
std::string fiveYearLoggerId() { return "4C5Y0001"; }
std::string manyLoggerId(int n) {
  const std::string number = std::to_string(n);
  return "4C1D" + std::string(4 - number.size(), '0') + number;
}
std::string devicePassword(const std::string& id) { return "pass-" + id; }

std::string devicesToml() {
  std::string toml = std::string("[[account]]\nemail = \"") + kAccountEmail + "\"\npassword = \"" + kAccountPassword + "\"\n";
  const auto device = [&](const std::string& id, long scans) {
    toml += "\n[[device]]\nid = \"" + id + "\"\npassword = \"" + devicePassword(id) + "\"\nname = \"Bench " + id +
            "\"\ninterval = 300\nstart = " + std::to_string(kServiceNow - (scans - 1) * 300) +
            "\nsensors = [122, 251, 187, 159, 250]\n";
  };
  device(yearLoggerId(), kYearScans);
  device(fiveYearLoggerId(), kFiveYearScans);
  for (int n = 1; n <= kManyLoggers; ++n) device(manyLoggerId(n), kManyLoggerScans);
  return toml;
}

// The download form a subscription that has seen every record of a many-day logger sends.
std::string nothingNewForm(const std::string& id) {
  return "email=bench%40example.org&userpass=" + std::string(kAccountPassword) + "&deviceid=" + id +
         "&devicepass=" + devicePassword(id) + "&report=1&mrid=" + std::to_string(kManyLoggerScans + 1);
}

// The document saved as a download saves it, then moved into `folder` under the name the
// download gave it ("<device id>-<time>-<host>.lgx"): processing and import take the logger's
// id from that name, as the documents carry none.
fs::path saveAsDownloaded(const std::string& document, const GeneratedLogger& logger, const fs::path& folder) {
  const auto [saved, name] = orvakit::lgx::saveData(document, logger.id, "127.0.0.1:8443", answerTime(logger));
  if (!saved) throw std::runtime_error("the generated document was not saved");
  fs::create_directories(folder);
  const fs::path file = folder / name;
  fs::rename(orvakit::autoImportFolder() / name, file);
  return file;
}

// The scratch folder, the generated documents, the stand-in service and the floors of this run.
class Run {
 public:
  const BenchFolder& folder() const { return folder_; }

  // The service, started on first use.
  StandInService& service() {
    if (!service_) service_ = std::make_unique<StandInService>(folder_.path() / "service", devicesToml(), kServiceNow);
    return *service_;
  }

  // The 2.0 document with `scans` scans, generated on first use.
  const fs::path& document(long scans) {
    auto found = documents_.find(scans);
    if (found != documents_.end()) return found->second;
    GeneratedLogger logger;
    logger.scans = scans;
    const fs::path file = folder_.path() / ("service-" + std::to_string(scans) + ".lgx");
    writeDocument(logger, file);
    return documents_.emplace(scans, file).first->second;
  }

  // The document as the conversion saved it (format 1.0), made on first use and kept outside
  // the Auto Import folder, which the cycle cases empty.
  const fs::path& savedDocument(long scans) {
    auto found = savedDocuments_.find(scans);
    if (found != savedDocuments_.end()) return found->second;
    GeneratedLogger logger;
    logger.scans = scans;
    const fs::path file = saveAsDownloaded(readDocument(document(scans)), logger, folder_.path() / ("saved-" + std::to_string(scans)));
    return savedDocuments_.emplace(scans, file).first->second;
  }

  // A device database with the saved document loaded, made on first use; cases work on copies.
  const fs::path& loadedDatabase(long scans) {
    auto found = loadedDatabases_.find(scans);
    if (found != loadedDatabases_.end()) return found->second;
    const fs::path file = scratchFile("loaded-" + std::to_string(scans));
    {
      lg4c::CookAndProcessDB database(file.string());
      lg4c::GenerateLGXHolder(savedDocument(scans).string(), &database);
    }
    return loadedDatabases_.emplace(scans, file).first->second;
  }

  // A path in the scratch folder with nothing at it.
  fs::path scratchFile(const std::string& name) const {
    const fs::path file = folder_.path() / (name + ".db");
    fs::remove(file);
    fs::remove(file.string() + "-journal");
    return file;
  }

  // The subscription model with the account and a subscription to every logger of the service,
  // made on first use. Each cycle case enables the subscriptions it asks for.
  lg4c::Model& model() {
    if (model_) return *model_;
    StandInService& standIn = service();
    orvakit::setCaBundleFile(standIn.caFile());
    orvakit::Config config;
    config.defaultEndpoint.url = standIn.endpoint();
    config.endpointProbeHost = "127.0.0.1";  // asked only when an endpoint fails: stay on loopback
    lg4c::Model::Services services{config, nullptr, folder_.path(), nullptr};
    services.displayMessage = [](const std::string& message, const std::string&, int) {
      throw std::runtime_error("the cycle showed a message: " + message);
    };
    services.onOutcome = [this](const lg4c::SubscriptionOutcome& outcome) {
      if (!outcome.failure.empty()) cycleFailure_ = outcome.deviceid + ": " + outcome.failure;
    };
    model_ = std::make_unique<lg4c::Model>((folder_.path() / "subscriptions.db").string(), services);
    lg4c::RequestMap account = {{"email", kAccountEmail}, {"password", kAccountPassword}, {"name", "Bench"}, {"company", "Bench"}};
    for (const char* field : {"add1", "add2", "city", "state", "zip", "country", "phone", "mobile"}) account[field] = "";
    if (!model_->saveUserConfig(account))
      throw std::runtime_error("the account was not registered");
    std::vector<std::string> ids = {yearLoggerId(), fiveYearLoggerId()};
    for (int n = 1; n <= kManyLoggers; ++n) ids.push_back(manyLoggerId(n));
    for (const std::string& id : ids)
      if (!model_->addSubscription({{"deviceid", id}, {"name", ""}, {"password", devicePassword(id)},
                                    {"server", standIn.endpoint()}, {"retrieve", "All Data Points"}}))
        throw std::runtime_error("the subscription to " + id + " was not added");
    return *model_;
  }
  // The last failure a cycle reported for a subscription, cleared by reading it.
  std::string takeCycleFailure() { return std::exchange(cycleFailure_, std::string()); }


 private:
  BenchFolder folder_;
  std::map<long, fs::path> documents_;
  std::map<long, fs::path> savedDocuments_;
  std::map<long, fs::path> loadedDatabases_;
  std::unique_ptr<StandInService> service_;
  std::unique_ptr<lg4c::Model> model_;
  std::string cycleFailure_;
};

Run* run = nullptr;

// Standard output swallowed: the program's diagnostic lines go there (and on to its log), and
// the benchmark table must stay readable.
class QuietStandardOutput {
 public:
  QuietStandardOutput() : previous_(std::cout.rdbuf(&sink_)) {}
  ~QuietStandardOutput() { std::cout.rdbuf(previous_); }
  QuietStandardOutput(const QuietStandardOutput&) = delete;
  QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

 private:
  struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
  } sink_;
  std::streambuf* previous_;
};

// A floor a case is compared with, and the counter that gives the ratio; `prepare` runs
// untimed before each run of the floor.
struct Floor {
  const char* counter;
  std::function<void()> run;
  std::function<void()> prepare = {};
};

// Wall seconds of `body`, started with the memory freed before handed back to the system.
template <class Body>
double timeFromFreshMemory(Body&& body) {
  handBackFreedMemory();
  const auto begin = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Times `work(prepare())` on the wall clock, the preparation left out, and sets the figures
// every case reports; returns the wall seconds per iteration (0 when the case failed, with the
// reason in its row). The peak memory includes what the preparation holds.
//
// Each iteration starts with the memory the previous one freed handed back to the system, as a
// download or a processing run of the program starts: otherwise a case small enough for the
// allocator to keep its buffers would skip the first touches of its memory after the first
// iteration, and a large one would not. Each floor runs right before each iteration, the same
// way, and its ratio is the case's time over the floor's: both are measured at the same
// moments of a machine whose speed drifts.
template <class Prepare, class Work>
double measure(benchmark::State& state, long records, Prepare prepare, Work work, const std::vector<Floor>& floors = {}) {
  resetPeakResident();
  double seconds = 0;
  long faults = 0;
  std::vector<double> floorSeconds(floors.size(), 0.0);
  for (auto _ : state) {
    try {
      QuietStandardOutput quiet;
      for (size_t i = 0; i < floors.size(); ++i) {
        if (floors[i].prepare) floors[i].prepare();
        floorSeconds[i] += timeFromFreshMemory(floors[i].run);
      }
      auto prepared = prepare();
      const long faultsBefore = minorPageFaults();
      const double elapsed = timeFromFreshMemory([&] { work(prepared); });
      faults += minorPageFaults() - faultsBefore;
      state.SetIterationTime(elapsed);
      seconds += elapsed;
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return 0;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  const double perIteration = seconds / iterations;
  state.counters["records/s"] = static_cast<double>(records) / perIteration;
  state.counters["peak_MB"] = static_cast<double>(peakResidentBytes()) / 1e6;
  state.counters["faults"] = static_cast<double>(faults) / iterations;
  for (size_t i = 0; i < floors.size(); ++i)
    if (floorSeconds[i] > 0) state.counters[floors[i].counter] = seconds / floorSeconds[i];
  return perIteration;
}

template <class Body>
double measure(benchmark::State& state, long records, Body body, const std::vector<Floor>& floors = {}) {
  return measure(state, records, [] { return 0; }, [&](int) { body(); }, floors);
}

// The floor of the document cases: read the document file and parse it with pugixml.
Floor readAndParseFloor(const fs::path& file) {
  return {"x_floor", [file] { benchmark::DoNotOptimize(readAndParse(file)); }};
}

// The floor alone.
void floorReadAndParse(benchmark::State& state) {
  const long scans = state.range(0);
  measure(state, scans, readAndParseFloor(run->document(scans)).run);
}

// Conversion to 1.0 and saving into the Auto Import folder, from the document file as received.
void convertAndSave(benchmark::State& state) {
  const long scans = state.range(0);
  const fs::path& file = run->document(scans);
  GeneratedLogger logger;
  logger.scans = scans;
  const fs::path saved = orvakit::autoImportFolder() / orvakit::lgx::lgxFileName(logger.id, answerTime(logger), "127.0.0.1:8443");
  // A download never replaces a document: the previous iteration's is removed untimed.
  measure(
      state, scans, [&] { return static_cast<int>(fs::remove(saved)); },
      [&](int) {
        if (!orvakit::lgx::saveData(readDocument(file), logger.id, "127.0.0.1:8443", answerTime(logger)).first)
          throw std::runtime_error("the document was not saved");
      },
      {readAndParseFloor(file)});
}

// ---- Processing of the saved document

// The floor of the processing cases: read the saved 1.0 document and parse it with pugixml.
Floor savedFloor(long scans) { return readAndParseFloor(run->savedDocument(scans)); }

// The floor alone.
void floorReadSaved(benchmark::State& state) {
  const long scans = state.range(0);
  measure(state, scans, savedFloor(scans).run);
}

// A copy of the loaded database, opened, for a stage that starts where loading ends.
std::unique_ptr<lg4c::CookAndProcessDB> openLoadedCopy(long scans) {
  const fs::path copy = run->scratchFile("copy");
  fs::copy_file(run->loadedDatabase(scans), copy);
  return std::make_unique<lg4c::CookAndProcessDB>(copy.string());
}

const orvakit::ValueMap& preferences() { return lg4c::defaultProcessingPreferences(); }

// A processing run writes the workbook of a document just saved, under a new name: the one of
// the previous iteration is removed beforehand rather than replaced in the timed part.
int removeWorkbook(const fs::path& workbook) {
  fs::remove(workbook);
  return 0;
}

// The measurement archive and the loggers' files gone, as before a first download.
void removeArchiveAndFiles() {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(lg4c::MeasurementArchive::defaultFile().string() + suffix, ignored);
  fs::remove_all(lg4c::dataFilesFolder(), ignored);
}

// Processing as a first download of the document runs it, from an empty archive: the workbook
// beside it is removed and the archive with the logger's files (all of it untimed).
int prepareFirstProcessing(const fs::path& document) {
  removeArchiveAndFiles();
  return removeWorkbook(orvakit::lgx::workbookPathFor(document));
}

// The whole of processing: temporary database, load, cooking, the workbook, then the archive
// and the logger's files.
void processWhole(benchmark::State& state) {
  const long scans = state.range(0);
  const fs::path& document = run->savedDocument(scans);
  measure(
      state, scans, [&] { return prepareFirstProcessing(document); }, [&](int) { lg4c::processDocument(document); },
      {savedFloor(scans)});
}

// The floor of the archive cases: the whole processing of a year, as `process/105120` runs it.
Floor processYearFloor() {
  const fs::path document = run->savedDocument(kYearScans);
  return {"x_process_year", [document] { lg4c::processDocument(document); },
          [document] { prepareFirstProcessing(document); }};
}

// Stage: a new database file used as processing uses it, the reader and the loader.
void processLoad(benchmark::State& state) {
  const long scans = state.range(0);
  const fs::path& document = run->savedDocument(scans);
  measure(
      state, scans, [&] { return run->scratchFile("load"); },
      [&](const fs::path& file) {
        const orvakit::platform::RecycledMemoryScope recycled;  // as processing runs each stage
        lg4c::CookAndProcessDB database(file.string());
        database.useAsScratch();
        if (!lg4c::GenerateLGXHolder(document.string(), &database)) throw std::runtime_error("not a data document");
      },
      {savedFloor(scans)});
}

// Stage: cooking every used output of the loaded database, its raw records read first.
void processCook(benchmark::State& state) {
  const long scans = state.range(0);
  measure(
      state, scans, [&] { return openLoadedCopy(scans); },
      [&](const std::unique_ptr<lg4c::CookAndProcessDB>& database) {
        const orvakit::platform::RecycledMemoryScope recycled;
        database->genCookedPortCache(preferences());
      },
      {savedFloor(scans)});
}

// Stage: the workbook of a cooked database.
void processWorkbook(benchmark::State& state) {
  const long scans = state.range(0);
  const fs::path workbook = run->scratchFile("workbook").replace_extension(".xls");
  measure(
      state, scans,
      [&] {
        removeWorkbook(workbook);
        auto database = openLoadedCopy(scans);
        database->genCookedPortCache(preferences());
        return database;
      },
      [&](const std::unique_ptr<lg4c::CookAndProcessDB>& database) {
        const orvakit::platform::RecycledMemoryScope recycled;
        lg4c::pushToExcel(*database, workbook, preferences());
      },
      {savedFloor(scans)});
}

// The processing road up to the workbook (no measurement archive) on a saved document, its
// workbook of a previous iteration removed beforehand.
void processRoad(const fs::path& document) {
  removeWorkbook(orvakit::lgx::workbookPathFor(document));
  lg4c::writeProcessedWorkbook(document);
}

// The same steps as a plain script (bench/scripted_processing.py: a DOM parse, SQLite, numpy
// cooking, an xlwt workbook), run as a program; keeps its peak memory.
Floor scriptedFloor(const fs::path& document, size_t& peakBytes) {
  return {"x_script", [document, &peakBytes] {
            const fs::path workbook = run->folder().path() / "scripted.xls";
            const fs::path database = run->scratchFile("scripted");
            peakBytes = std::max(peakBytes, runProgram({LG4C_BENCH_PYTHON, LG4C_SCRIPTED_PROCESSING, document.string(),
                                                        workbook.string(), database.string()}));
            fs::remove(workbook);
          }};
}

// The processing road against the scripted pipeline, both run one after the other at each
// iteration; five years also against one year run next to it. `script_speedup` is the script's
// time over the road's, `script_peak_MB` the script's peak memory.
void processRoadVersusScript(benchmark::State& state) {
  const long scans = state.range(0);
  const fs::path& document = run->savedDocument(scans);
  size_t scriptPeak = 0;
  std::vector<Floor> floors = {savedFloor(scans), scriptedFloor(document, scriptPeak)};
  if (scans != kYearScans) floors.push_back({"x_one_year", [] { processRoad(run->savedDocument(kYearScans)); }});
  measure(
      state, scans, [&] { return removeWorkbook(orvakit::lgx::workbookPathFor(document)); },
      [&](int) { lg4c::writeProcessedWorkbook(document); }, floors);
  if (state.counters.count("x_script")) state.counters["script_speedup"] = 1 / state.counters["x_script"];
  state.counters["script_peak_MB"] = static_cast<double>(scriptPeak) / 1e6;
}

// The raw records of the loaded database and a copy of it without them, ready for ingest.
struct IngestInput {
  std::unique_ptr<lg4c::CookAndProcessDB> database;
  std::vector<lg4c::RawRecordRow> records;
};

// Ingest alone: the records of the document written in one transaction.
void ingestRecords(benchmark::State& state) {
  const long scans = state.range(0);
  const auto holder = [&] {
    QuietStandardOutput quiet;
    return lg4c::GenerateLGXHolder(run->savedDocument(scans).string());
  }();
  if (!holder) throw std::runtime_error("the saved document cannot be read");
  measure(
      state, scans,
      [&] {
        IngestInput input{openLoadedCopy(scans), {}};
        input.records = input.database->unpackageData(*holder);
        input.database->clearTable("raw");
        input.database->commit();
        return input;
      },
      [&](IngestInput& input) {
        if (!input.database->insertRawData(input.records)) throw std::runtime_error("some records were not written");
      },
      {savedFloor(scans)});
}

// Cooking alone, from raw records already in memory.
void cookFromRawCache(benchmark::State& state) {
  const long scans = state.range(0);
  measure(
      state, scans,
      [&] {
        auto database = openLoadedCopy(scans);
        database->cacheRawData();
        return database;
      },
      [&](const std::unique_ptr<lg4c::CookAndProcessDB>& database) { database->genCookedPortCache(preferences()); },
      {savedFloor(scans)});
}

// Floor: bare HTTPS downloads that find nothing new, one per subscription of a cycle.
void bareRequests(long requests, Connections connections) {
  StandInService& service = run->service();
  std::vector<std::string> forms;
  for (long i = 0; i < requests; ++i) forms.push_back(nothingNewForm(manyLoggerId(static_cast<int>(i % kManyLoggers) + 1)));
  if (bareHttpsRequests(service.endpoint() + "/bin/lgx.cgi", forms, service.caFile(), connections) != requests)
    throw std::runtime_error("the stand-in service did not answer 200");
}

Floor httpsFloor(long requests, Connections connections) {
  return {connections == Connections::KeptOpen ? "x_kept_floor" : "x_floor",
          [requests, connections] { bareRequests(requests, connections); }};
}

// The floor alone.
void floorHttps(benchmark::State& state, Connections connections) {
  run->service();
  measure(state, 0, httpsFloor(state.range(0), connections).run);
  state.counters.erase("records/s");
}

// ---- The download cycle

// What a cycle case asks of the service: which loggers, and from which record on.
struct CycleCase {
  std::vector<std::string> ids;
  long long firstRecord = 1;  // record ids count from 1
  long scansEach = 0;         // new scans each subscription receives
};

CycleCase cycleCase(int variant) {
  CycleCase cycle;
  if (variant == 0 || variant == 3) {
    cycle.ids = {variant == 0 ? yearLoggerId() : fiveYearLoggerId()};
    cycle.scansEach = variant == 0 ? kYearScans : kFiveYearScans;
    return cycle;
  }
  for (int n = 1; n <= kManyLoggers; ++n) cycle.ids.push_back(manyLoggerId(n));
  cycle.scansEach = variant == 1 ? 288 : 0;
  cycle.firstRecord = kManyLoggerScans - cycle.scansEach + 1;
  return cycle;
}

// Enables the case's subscriptions alone, sets their progress to the record before the first
// wanted, and empties the Auto Import folder, so that a cycle asks only for what the case says;
// the archive and the loggers' files go too, so that its records are new to them, as a
// download's are.
void prepareCycle(lg4c::Model& model, const CycleCase& cycle) {
  for (const lg4c::StoreRow& row : model.getSubscriptions()) {
    const std::string id = row.text("deviceid");
    const bool wanted = std::find(cycle.ids.begin(), cycle.ids.end(), id) != cycle.ids.end();
    if (!model.subscribe(wanted, row)) throw std::runtime_error("cannot enable or disable " + id);
    if (!wanted) continue;
    lg4c::ProgressRecord progress;
    progress.deviceid = id;
    progress.server = row.text("server");
    progress.lastrid = cycle.firstRecord;
    progress.battery = row.text("battery");
    model.updateSubscription(progress);
  }
  std::error_code ignored;
  fs::remove_all(orvakit::autoImportFolder(), ignored);
  removeArchiveAndFiles();
}

// A window repaints only when the event pump runs: the longest stretch without a call (before the
// first, between two, after the last) is how long it would stay frozen meanwhile.
class PumpGapWatch {
 public:
  PumpGapWatch() {
    orvakit::setEventPump([this] { lap(); });
  }
  ~PumpGapWatch() { orvakit::setEventPump(nullptr); }
  PumpGapWatch(const PumpGapWatch&) = delete;
  PumpGapWatch& operator=(const PumpGapWatch&) = delete;
  void start() { last_ = std::chrono::steady_clock::now(); }
  void lap() {
    const auto now = std::chrono::steady_clock::now();
    longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
    last_ = now;
  }
  double longestSeconds() const { return longest_; }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  double longest_ = 0;
};

// A whole download cycle: variant 0 is one subscription with a year of new scans, 1 is a
// hundred with a day each, 2 a hundred with nothing new, 3 a first download of five years.
void downloadCycle(benchmark::State& state, int variant) {
  const CycleCase cycle = cycleCase(variant);
  const long requests = static_cast<long>(cycle.ids.size());
  const long scans = requests * cycle.scansEach;
  lg4c::Model& model = run->model();
  PumpGapWatch gaps;
  measure(
      state, scans, [&] { return prepareCycle(model, cycle), 0; },
      [&](int) {
        gaps.start();
        const auto [flag, amount] = model.downloadSubscriptions();
        gaps.lap();
        if (const std::string failure = run->takeCycleFailure(); !failure.empty()) throw std::runtime_error(failure);
        if (!flag || amount != scans) throw std::runtime_error("the cycle brought " + std::to_string(amount) + " scans");
      },
      {httpsFloor(requests, Connections::FreshEach), httpsFloor(requests, Connections::KeptOpen)});
  if (scans == 0) state.counters.erase("records/s");
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["longest_gap_ms"] = gaps.longestSeconds() * 1000;
}

// ---- The measurement archive and the files made from it

// Five years of five-minute scans of one logger, imported once into an archive that the export,
// plot and cycle cases start from (a copy each, with the logger's files).
struct ArchiveTemplate {
  fs::path archive;  // the archive file, its write-ahead log checkpointed into it
  fs::path files;    // the logger's folder of files
};

const ArchiveTemplate& fiveYearArchive() {
  static std::optional<ArchiveTemplate> made;
  if (made) return *made;
  removeArchiveAndFiles();
  {
    QuietStandardOutput quiet;
    lg4c::importDocuments({run->savedDocument(kFiveYearScans)});
  }
  const fs::path folder = run->folder().path() / "archive-template";
  fs::create_directories(folder);
  {
    lg4c::MeasurementArchive archive(lg4c::MeasurementArchive::defaultFile());  // the last one closing checkpoints
  }
  fs::copy_file(lg4c::MeasurementArchive::defaultFile(), folder / "measurements.db", fs::copy_options::overwrite_existing);
  fs::copy(lg4c::dataFilesFolder(), folder / "files", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  made = ArchiveTemplate{folder / "measurements.db", folder / "files"};
  return *made;
}

// The five-year archive and its files in place, as a user's would be.
int restoreFiveYearArchive() {
  const ArchiveTemplate& from = fiveYearArchive();
  removeArchiveAndFiles();
  fs::copy_file(from.archive, lg4c::MeasurementArchive::defaultFile());
  fs::copy(from.files, lg4c::dataFilesFolder(), fs::copy_options::recursive);
  return 0;
}

std::string fiveYearDeviceId() { return GeneratedLogger{}.id; }

// Five years of the logger as `count` saved documents one after the other, as that many
// downloads left them in the Auto Import folder (one: the five-year document itself).
std::vector<fs::path> fiveYearDocuments(long count) {
  if (count == 1) return {run->savedDocument(kFiveYearScans)};
  static std::map<long, std::vector<fs::path>> made;
  std::vector<fs::path>& documents = made[count];
  if (!documents.empty()) return documents;
  for (long n = 0; n < count; ++n) {
    GeneratedLogger part;
    part.scans = kFiveYearScans / count;
    part.start = GeneratedLogger{}.start + n * part.scans * part.interval;
    documents.push_back(saveAsDownloaded(generateDocument(part), part, run->folder().path() / ("saved-parts-" + std::to_string(count))));
  }
  return documents;
}

// `import` of five years of documents into an empty archive, with the logger's files.
void archiveImport(benchmark::State& state) {
  const std::vector<fs::path> documents = [&] {
    QuietStandardOutput quiet;
    return fiveYearDocuments(state.range(0));
  }();
  measure(
      state, kFiveYearScans, [] { return removeArchiveAndFiles(), 0; },
      [&](int) {
        if (lg4c::importDocuments(documents).newRecords != kFiveYearScans) throw std::runtime_error("the import missed records");
      },
      {savedFloor(kFiveYearScans), processYearFloor()});
}

// A download's processing of one new day on top of five years: the workbook beside the
// document, the archive, the CSV, the year's workbook and the plot.
void archiveCycleDay(benchmark::State& state) {
  GeneratedLogger day;
  day.scans = 288;
  day.start = GeneratedLogger{}.start + kFiveYearScans * 300;
  static const fs::path document = saveAsDownloaded(generateDocument(day), day, run->folder().path() / "saved-next-day");
  measure(
      state, day.scans, [&] { return removeWorkbook(orvakit::lgx::workbookPathFor(document)), restoreFiveYearArchive(); },
      [&](int) {
        lg4c::DataFilesReport report;
        lg4c::processDocument(document, &report);
        if (!report.failure.empty()) throw std::runtime_error(report.failure);
        if (report.newRecords != day.scans || report.files.csvRewritten || report.files.yearsWritten.size() != 1)
          throw std::runtime_error("the day was not added as a download adds it");
      },
      {processYearFloor()});
}

// `export` of the five years to a CSV or a workbook.
void archiveExport(benchmark::State& state, const char* extension) {
  const fs::path out = run->folder().path() / (std::string("export") + extension);
  measure(
      state, kFiveYearScans, [] { return restoreFiveYearArchive(); },
      [&](int) {
        lg4c::MeasurementArchive archive(lg4c::MeasurementArchive::defaultFile());
        if (lg4c::exportRange(archive, fiveYearDeviceId(), 0, std::numeric_limits<long long>::max(), out) != kFiveYearScans)
          throw std::runtime_error("the export missed records");
      },
      {processYearFloor()});
}

// The plot of the last seven days of the five-year archive.
void archivePlot(benchmark::State& state) {
  const fs::path out = run->folder().path() / "plot.png";
  measure(
      state, 7 * 288, [] { return restoreFiveYearArchive(); },
      [&](int) {
        lg4c::MeasurementArchive archive(lg4c::MeasurementArchive::defaultFile());
        lg4c::drawQuickPlot(archive, fiveYearDeviceId(), 7, out);
      },
      {processYearFloor()});
}

void registerArchiveCases() {
  // The documents of five years: one first download of everything, or sixty monthly downloads.
  for (long documents : {1L, 60L})
    benchmark::RegisterBenchmark("archive/import", archiveImport)->Arg(documents)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("archive/cycle+day", archiveCycleDay)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("archive/export-csv", archiveExport, ".csv")->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("archive/export-xlsx", archiveExport, ".xlsx")->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("archive/plot-7days", archivePlot)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void registerDocumentCases() {
  for (long scans : kHistories)
    benchmark::RegisterBenchmark("floor/read+parse", floorReadAndParse)->Arg(scans)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (long scans : kHistories)
    benchmark::RegisterBenchmark("convert+save", convertAndSave)->Arg(scans)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void registerProcessingCases() {
  for (long scans : kHistories)
    benchmark::RegisterBenchmark("floor/read+parse-saved", floorReadSaved)->Arg(scans)->UseManualTime()->Unit(benchmark::kMillisecond);
  const std::pair<const char*, void (*)(benchmark::State&)> stages[] = {
      {"process", processWhole}, {"process/load", processLoad}, {"process/cook", processCook}, {"process/workbook", processWorkbook}};
  for (const auto& [name, stage] : stages)
    for (long scans : kHistories)
      benchmark::RegisterBenchmark(name, stage)->Arg(scans)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (long scans : {kYearScans, kFiveYearScans})
    benchmark::RegisterBenchmark("process/road", processRoadVersusScript)->Arg(scans)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ingest", ingestRecords)->Arg(kYearScans)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("cook-from-raw-cache", cookFromRawCache)->Arg(kYearScans)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void registerFloorsOfTheCycle() {
  for (Connections connections : {Connections::FreshEach, Connections::KeptOpen})
    for (long requests : {1L, static_cast<long>(kManyLoggers)})
      benchmark::RegisterBenchmark(connections == Connections::KeptOpen ? "floor/https-kept" : "floor/https", floorHttps,
                                   connections)
          ->Arg(requests)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
}

void registerCycleCases() {
  const std::pair<const char*, int> cases[] = {
      {"cycle/1x105120", 0}, {"cycle/100x288", 1}, {"cycle/100x0", 2}, {"cycle/1x525600", 3}};
  for (const auto& [name, variant] : cases)
    benchmark::RegisterBenchmark(name, downloadCycle, variant)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    bench::Run run;
    bench::run = &run;
    bench::registerDocumentCases();
    bench::registerProcessingCases();
    bench::registerFloorsOfTheCycle();
    bench::registerCycleCases();
    bench::registerArchiveCases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& error) {
    std::cerr << "lg4c-bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
