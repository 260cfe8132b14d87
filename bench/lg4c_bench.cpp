// lg4c-bench: the download road on long histories and many subscriptions. Every case reports
// wall time (Time), CPU time of the benchmark thread (CPU), records per second, the process's
// peak resident memory during the case, and its ratio to a floor measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>

#include "bench_world.h"
#include "document_generator.h"
#include "floors.h"
#include "orvakit/lgx/lgx_save.h"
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
constexpr int kManyLoggers = 100;
constexpr long kManyLoggerScans = 2 * 288;
const char* const kAccountEmail = "bench@example.org";
const char* const kAccountPassword = "Bench-Pass-1";

std::string yearLoggerId() { return "4C1Y0001"; }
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
  for (int n = 1; n <= kManyLoggers; ++n) device(manyLoggerId(n), kManyLoggerScans);
  return toml;
}

// The download form a subscription that has seen every record of a many-day logger sends.
std::string nothingNewForm(const std::string& id) {
  return "email=bench%40example.org&userpass=" + std::string(kAccountPassword) + "&deviceid=" + id +
         "&devicepass=" + devicePassword(id) + "&report=1&mrid=" + std::to_string(kManyLoggerScans + 1);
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

  // Seconds per iteration of a floor: as measured by its own case, or else measured here.
  template <class Floor>
  double floorSeconds(const std::string& name, Floor floor) {
    if (auto found = floors_.find(name); found != floors_.end()) return found->second;
    floor();  // warm the file cache and the connection code as the floor's own case does
    const auto begin = std::chrono::steady_clock::now();
    constexpr int kRounds = 3;
    for (int i = 0; i < kRounds; ++i) floor();
    return floors_[name] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / kRounds;
  }
  void setFloor(const std::string& name, double seconds) { floors_[name] = seconds; }

 private:
  BenchFolder folder_;
  std::map<long, fs::path> documents_;
  std::map<std::string, double> floors_;
  std::unique_ptr<StandInService> service_;
};

Run* run = nullptr;

// Times each iteration on the wall clock and sets the figures every case reports; returns the
// wall seconds per iteration (0 when the case failed, with the reason in its row).
template <class Body>
double measure(benchmark::State& state, long records, Body body) {
  resetPeakResident();
  double seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    try {
      body();
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return 0;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  const double perIteration = seconds / static_cast<double>(state.iterations());
  state.counters["records/s"] = static_cast<double>(records) / perIteration;
  state.counters["peak_MB"] = static_cast<double>(peakResidentBytes()) / 1e6;
  return perIteration;
}

void reportRatio(benchmark::State& state, double perIteration, double floor) {
  if (perIteration > 0 && floor > 0) state.counters["x_floor"] = perIteration / floor;
}

std::string readFloorName(long scans) { return "read+parse/" + std::to_string(scans); }

// Floor: read the document file and parse it with pugixml.
void floorReadAndParse(benchmark::State& state) {
  const long scans = state.range(0);
  const fs::path& file = run->document(scans);
  const double seconds = measure(state, scans, [&] { benchmark::DoNotOptimize(readAndParse(file)); });
  if (seconds > 0) run->setFloor(readFloorName(scans), seconds);
  reportRatio(state, seconds, seconds);
}

// Conversion to 1.0 and saving into the Auto Import folder, from the document file as received.
void convertAndSave(benchmark::State& state) {
  const long scans = state.range(0);
  const fs::path& file = run->document(scans);
  const double floor = run->floorSeconds(readFloorName(scans), [&] { readAndParse(file); });
  GeneratedLogger logger;
  logger.scans = scans;
  const double seconds = measure(state, scans, [&] {
    const auto [saved, name] = orvakit::lgx::saveData(readDocument(file), logger.id, "127.0.0.1:8443", answerTime(logger));
    if (!saved) throw std::runtime_error("the document was not saved");
  });
  reportRatio(state, seconds, floor);
}

std::string httpsFloorName(long requests) { return "https/" + std::to_string(requests); }

// Floor: bare HTTPS downloads that find nothing new, one per subscription of a cycle.
void bareRequests(long requests) {
  StandInService& service = run->service();
  const std::string url = service.endpoint() + "/bin/lgx.cgi";
  for (long i = 0; i < requests; ++i)
    if (bareHttpsRequests(url, nothingNewForm(manyLoggerId(static_cast<int>(i % kManyLoggers) + 1)), service.caFile(), 1) != 1)
      throw std::runtime_error("the stand-in service did not answer 200");
}

void floorHttps(benchmark::State& state) {
  const long requests = state.range(0);
  run->service();
  const double seconds = measure(state, 0, [&] { bareRequests(requests); });
  state.counters.erase("records/s");
  if (seconds > 0) run->setFloor(httpsFloorName(requests), seconds);
  reportRatio(state, seconds, seconds);
}

void registerDocumentCases() {
  for (long scans : kHistories)
    benchmark::RegisterBenchmark("floor/read+parse", floorReadAndParse)->Arg(scans)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (long scans : kHistories)
    benchmark::RegisterBenchmark("convert+save", convertAndSave)->Arg(scans)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void registerFloorsOfTheCycle() {
  for (long requests : {1L, static_cast<long>(kManyLoggers)})
    benchmark::RegisterBenchmark("floor/https", floorHttps)->Arg(requests)->UseManualTime()->Unit(benchmark::kMillisecond);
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
    bench::registerFloorsOfTheCycle();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& error) {
    std::cerr << "lg4c-bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
