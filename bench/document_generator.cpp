#include "document_generator.h"

#include <fstream>
#include <stdexcept>

#include "standin/service_document.h"

namespace bench {

namespace {

standin::SimulatedLogger simulated(const GeneratedLogger& logger) {
  standin::SimulatedLogger simulated;
  simulated.id = simulated.serial = logger.id;
  simulated.password = "bench-device";
  simulated.name = "Bench " + logger.id;
  simulated.interval = logger.interval;
  simulated.start = logger.start;
  simulated.maxRecords = logger.scans;
  simulated.sensors = logger.sensors;
  simulated.depths = {10, 20, 0, 0, 0};
  return simulated;
}

}  // namespace

// With 2016 scans 300 seconds apart the last falls at start + 604500 and the answer at start +
// 604560. Zero scans give start + 60.
orvakit::OrvaSeconds answerTime(const GeneratedLogger& logger) {
  return logger.start + (logger.scans > 0 ? logger.scans - 1 : 0) * logger.interval + 60;
}

std::string generateDocument(const GeneratedLogger& logger) {
  const standin::SimulatedLogger source = simulated(logger);
  const orvakit::OrvaSeconds now = answerTime(logger);
  return standin::downloadDocument(source, standin::recordsFrom(source, 0, now), now);
}

void writeDocument(const GeneratedLogger& logger, const std::filesystem::path& file) {
  const std::string text = generateDocument(logger);
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so the test below also catches a write that fails only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace bench
