/*
 * Turns a simulated logger and its records into the text of a format 2.0 document, and supplies
 * the damaged variants of it. A normal answer is filled in as an Lgx20Document and then written
 * out, while the two editing functions change finished text in place and so depend on how its
 * attributes are spelled.
 */
#include "service_document.h"

#include "orvakit/lgx/lgx20_writer.h"
#include "sensorlib/registry.h"

namespace standin {

using orvakit::lgx::Lgx20Document;

namespace {

// Fills in all parts except the data, so an answer without records still describes the logger, its
// ports and its battery at `now`.
Lgx20Document describe(const SimulatedLogger& logger, orvakit::OrvaSeconds now) {
  Lgx20Document document;
  document.device.name = logger.name;
  document.device.type = logger.type;
  document.device.id = logger.id;
  document.device.sn = logger.serial;
  // Firmware is a single integer with the minor part in the last two digits: 213 gives "2.13"
  // after the type.
  document.device.version = logger.type + " " + std::to_string(logger.firmware / 100) + "." +
                            std::to_string(logger.firmware % 100);
  document.device.ver = logger.firmware;
  document.configuration.time = logger.start;
  document.configuration.trait = logger.trait;
  // The interval is in seconds and wake in whole minutes, so 300 becomes 5.
  document.configuration.wake = logger.interval / 60;
  document.configuration.reportMode = logger.reportMode;
  document.configuration.location = {logger.latitude, logger.longitude, -7, logger.site};
  for (int port = 1; port <= 5; ++port) {
    const int number = logger.sensors[port - 1];
    document.configuration.ports.push_back({port, number, sensorlib::getSensor(number).sensorName(), logger.depths[port - 1]});
  }
  document.status.timestamp = now;
  document.status.batt = batteryAt(logger, now);
  document.sessions.push_back({now, -71, 1});
  return document;
}

}  // namespace

std::string downloadDocument(const SimulatedLogger& logger, const std::vector<Record>& records,
                             orvakit::OrvaSeconds now) {
  Lgx20Document document = describe(logger, now);
  if (!records.empty()) {
    std::vector<orvakit::lgx::RawRecord> raw;
    raw.reserve(records.size());
    for (const Record& record : records)
      raw.push_back({record.time, {record.channels[0], record.channels[1], record.channels[2], record.channels[3],
                                   record.channels[4]}});
    document.data = orvakit::lgx::makeLgx20Data(orvakit::lgx::kDefaultDatatype, raw, records.back().rid);
    // Start and stop are taken from the two ends, so records must come oldest first, as
    // recordsFrom returns them.
    document.data->start = records.front().time;
    document.data->stop = records.back().time;
  }
  return orvakit::lgx::writeLgx20(document);
}

std::string documentWithoutDevice() {
  return "<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"2.0\">\n\t<Note text=\"no logger here\"/>\n"
         "</AQVIO_Devices>";
}

// Each search passes npos on, so a document without the element or attribute stays unchanged. The
// match starts at the space before id and its 5 characters end at the opening quote; erasing
// through the closing quote leaves the neighbouring attributes properly spaced.
void dropDeviceId(std::string& document) {
  const auto device = document.find("<Device ");
  const auto id = device == std::string::npos ? device : document.find(" id=\"", device);
  const auto end = id == std::string::npos ? id : document.find('"', id + 5);
  if (end != std::string::npos) document.erase(id, end + 1 - id);
}

// The 8 characters of the match end just after the opening quote, so the x lands in front of the
// first digit.
void spoilFirstPort(std::string& document) {
  const auto port = document.find("<Port ");
  const auto value = port == std::string::npos ? port : document.find(" value=\"", port);
  if (value != std::string::npos) document.insert(value + 8, 1, 'x');
}

}  // namespace standin
