#pragma once
// SerialCommLG4: the link to the LG4 family of loggers: identity, clock, wake interval, sensor
// ports and depths, location, traits, record counts, the self-test and erasing, with the
// firmware checks that recognise a logger stuck in its uploader or a link that echoes commands.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvakit/comm/serial_comm.h"
#include "orvakit/util/value.h"

namespace orvakit::comm {

class SerialCommLG4 : public SerialComm {
 public:
  using SerialComm::SerialComm;

  std::string targetDevice() const override { return "LG4"; }
  std::string simpleCmd() override { return query("get -ver"); }
  long getNumRecords(std::optional<long> fromRecordId = std::nullopt) override;
  void changeBaud(int baudRate) override;
  DeviceInfo getInfo() override;
  std::string setTime(OrvaSeconds time) override;
  std::string erase() override;

  std::string firmwareTest();
  std::string initSettings();
  OrvaSeconds getTime();
  OrvaSeconds seconds() { return getTime(); }
  void seconds(OrvaSeconds time) { setTime(time); }
  long getWake();
  std::string setWake(long wake);
  std::vector<long> getPorts();
  std::vector<long> ports() { return getPorts(); }
  void ports(const std::vector<long>& sensorNumbers);
  // Empty entries for "Unsupported".
  std::vector<std::optional<long>> getDepths();
  std::vector<std::optional<long>> depths() { return getDepths(); }
  void depths(const std::vector<long>& values);
  long getLastRid();
  std::string getVersion();
  // (version text, major * 100 + minor)
  std::pair<std::string, int> getFullVersion();
  std::vector<std::string> teltst();
  // -1 when the answer cannot be read.
  int getBatt();
  std::string deviceType();
  std::string ver();
  std::string sn();
  std::string name();
  void name(const std::string& newName);
  std::string getDeluxeDeviceType();
  ValueMap location();
  // Writes nothing for an empty map or a part that is not a number.
  void location(const ValueMap& place);
  std::string getTraits();
  Traits traits();
  bool hasMaxStream() { return traits().hasMaxStream; }
  bool has35VExcitation() { return traits().has35VExcitation; }
  bool hasPCBTestButton() { return traits().hasPCBTestButton; }
  bool hasGSMRadio() { return traits().hasGSMRadio; }
  void displayTraits();

  // Whether an LG4 answers directly on the port (a link opened with its console silenced).
  static bool isLG4(const PortSpec& port, int attempts = 3, double timeout = 1);

 protected:
  double defaultProbeTimeout() const override { return 1.25; }
  std::optional<std::string> performBasicTests(const std::string& versionText) override;
};

}  // namespace orvakit::comm
