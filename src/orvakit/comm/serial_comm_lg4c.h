#pragma once
// SerialCommLG4C: the link to an LG4 logger with a GSM module: the module's switches and
// queries, the settings with which the logger reaches the data service over the cellular
// network, and a telemetry test (module up, IP address, round trip to the service).
#include <string>

#include "orvakit/comm/serial_comm_lg4.h"

namespace orvakit::comm {

// The module's own answers to the self-test commands.
struct GsmSelfTest {
  std::string signalStrength;  // "gsm -rssi"
  std::string carrier;         // "gsm -carrier": the network operator
  std::string testCall;        // "gsm -testcall"
};

class SerialCommLG4C : public SerialCommLG4 {
 public:
  using SerialCommLG4::SerialCommLG4;
  // Switches the module off when the logger has one; failures then are ignored.
  ~SerialCommLG4C() override;

  // Each fails with CommError(NoGsm) "Firmware has not been configured with GSM Module" when
  // the logger's traits have no GSM module.
  void enableGsmModule();
  void disableGsmModule();
  bool initGsmModule();
  bool shutdownGsmModule();
  std::string getSIMStatus();
  std::string getICCID();
  std::string getIMEI();
  std::string getModuleFWversion();
  GsmSelfTest gsmSelfTest();
  std::string getFWversion();
  std::string setDefaultReportTime();

  // Settings by name (device_name, device_id, serial_number, auth_key, device_time, device_date,
  // device_time_zone, access_point_name, apn_user_name, host_name, ip_port). A write checks the
  // value first and fails with CommError(InvalidValue) "Invalid Assignment Value" without sending.
  std::string setting(const std::string& name);
  void setSetting(const std::string& name, const std::string& value);

  std::string device_name() { return setting("device_name"); }
  void device_name(const std::string& value) { setSetting("device_name", value); }
  std::string device_id() { return setting("device_id"); }
  void device_id(const std::string& value) { setSetting("device_id", value); }
  std::string serial_number() { return setting("serial_number"); }
  void serial_number(const std::string& value) { setSetting("serial_number", value); }
  std::string auth_key() { return setting("auth_key"); }
  void auth_key(const std::string& value) { setSetting("auth_key", value); }
  std::string device_time() { return setting("device_time"); }
  void device_time(const std::string& value) { setSetting("device_time", value); }
  std::string device_date() { return setting("device_date"); }
  std::string device_time_zone() { return setting("device_time_zone"); }
  void device_time_zone(const std::string& value) { setSetting("device_time_zone", value); }
  std::string access_point_name() { return setting("access_point_name"); }
  void access_point_name(const std::string& value) { setSetting("access_point_name", value); }
  std::string apn_user_name() { return setting("apn_user_name"); }
  void apn_user_name(const std::string& value) { setSetting("apn_user_name", value); }
  void apn_password(const std::string& value) { setSetting("apn_password", value); }
  std::string host_name() { return setting("host_name"); }
  void host_name(const std::string& value) { setSetting("host_name", value); }
  std::string ip_port() { return setting("ip_port"); }
  void ip_port(const std::string& value) { setSetting("ip_port", value); }

  // Brings the module up, obtains an IP address and checks a round trip; returns when every step
  // passed, fails with DeviceFailed carrying the failed step's message.
  void testTelemetry();
  // Seconds of one waiting step of the telemetry test (1 by default; tests make it short).
  void setTelemetryStep(double seconds) { telemetryStep_ = seconds; }

 private:
  void requireGsm();
  void wait(int steps);
  void enableCellModule();
  void getIPAddress();
  void roundTripCall();

  double telemetryStep_ = 1;
};

}  // namespace orvakit::comm
