// serial-bench: the serial link's dump against the stand-in logger on a pseudo-terminal, and the
// cost of checking and splitting the packets.
//
//   serial/dump/N            a whole dump of N records at 115,200 baud (the stand-in paces its output at
//                            that rate, ten bits per byte); x_line = the time the stand-in's bytes take on
//                            the line / the wall time of the dump (1.0 is the line's own limit)
//   serial/checksum+parse/N  verifyChecksum and the split into record lines of N records in packets of 30
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "orvakit/comm/protocol.h"
#include "orvakit/comm/serial_comm_lg4.h"
#include "standin/launch.h"

namespace {

using namespace orvakit::comm;

// The stand-in logger on its pseudo-terminal for one case.
struct StandinLogger {
  standin::ReadyProcess process;
  explicit StandinLogger(std::vector<std::string> words) {
    words.insert(words.begin(), LG4C_STANDIN_LOGGER);
    process = standin::startUntilReady(std::move(words));
  }
  const std::string& path() const { return process.ready; }
};

// The bytes the logger sends for a dump of these record lines: packets of 30 with their checksum
// lines and prompts, and the final empty packet.
double dumpBytes(const std::vector<std::string>& lines) {
  double bytes = 0;
  for (size_t start = 0; start <= lines.size(); start += 30) {
    const size_t end = std::min(lines.size(), start + 30);
    bytes += static_cast<double>(
        makePacket(std::vector<std::string>(lines.begin() + static_cast<long>(start), lines.begin() + static_cast<long>(end)))
            .size() +
        3);
    if (end == lines.size()) break;
  }
  return bytes;
}

void dump(benchmark::State& state) {
  const long records = state.range(0);
  StandinLogger logger({"--records", std::to_string(records)});
  SerialCommOptions options;
  options.port = logger.path();
  auto link = connectLink<SerialCommLG4>(options);
  double lineSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const DumpResult result = link->getSmartDump();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (result.lines.size() != static_cast<size_t>(records)) state.SkipWithError("incomplete dump");
    lineSeconds = dumpBytes(result.lines) * 10 / 115200;
    state.counters["x_line"] = lineSeconds / seconds;
    state.counters["records/s"] = static_cast<double>(records) / seconds;
    state.counters["line_s"] = lineSeconds;
  }
}

void checksumAndParse(benchmark::State& state) {
  const long records = state.range(0);
  std::vector<std::string> packets;
  for (long start = 0; start < records; start += 30) {
    std::vector<std::string> lines;
    for (long i = start; i < std::min(records, start + 30); ++i)
      lines.push_back(std::to_string(850557000 + 300 * i) + ",2328032056,1704,0,411014,0");
    packets.push_back(makePacket(lines));
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& packet : packets) {
      if (!verifyChecksum(packet)) state.SkipWithError("bad checksum");
      auto lines = replyLines(packet);
      lines.pop_back();
      total += lines.size();
    }
    benchmark::DoNotOptimize(total);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["ns_per_record"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * static_cast<double>(records));
}

}  // namespace

BENCHMARK(dump)->Name("serial/dump")->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(checksumAndParse)->Name("serial/checksum+parse")->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
