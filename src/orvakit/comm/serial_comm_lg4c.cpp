/*
 * Talks to the logger in text commands through query(), which comes from the base link. Settings
 * are looked up by name in one table of read and write commands, while the GSM commands first
 * check the logger's traits. The telemetry test runs three private steps in a fixed order and
 * pauses between commands with wait(); a step that fails throws DeviceFailed.
 */
#include "orvakit/comm/serial_comm_lg4c.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <thread>

#include "orvakit/util/console.h"
#include "orvakit/util/log.h"

namespace orvakit::comm {
namespace {

struct SettingCommands {
  const char* read;   // nullptr: cannot be read back
  const char* write;  // nullptr: cannot be written
};

// One row per setting, so setting() and setSetting() need no code per name. A missing command is a
// nullptr, which both test before they use it: device_date cannot be written, apn_password cannot
// be read.
const std::map<std::string, SettingCommands>& settingTable() {
  static const std::map<std::string, SettingCommands> table{
      {"device_name", {"get -name", "set -name"}},
      {"device_id", {"get -devid", "set -devid"}},
      {"serial_number", {"get -sn", "set -sn"}},
      {"auth_key", {"get -authkey", "set -authkey"}},
      {"device_time", {"get -t", "set -t"}},
      {"device_date", {"get -d", nullptr}},
      {"device_time_zone", {"get -tz", "set -tz"}},
      {"access_point_name", {"get -apn", "set -apn"}},
      {"apn_user_name", {"get -user", "set -user"}},
      {"apn_password", {nullptr, "set -passwd"}},
      {"host_name", {"get -host", "set -host"}},
      {"ip_port", {"get -ipport", "set -ipport"}},
  };
  return table;
}

// An answer as an integer; an empty answer counts as 0, an unreadable one as nothing.
std::optional<long> answerNumber(const std::string& answer) {
  if (answer.empty()) return 0;
  long value = 0;
  const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  // The whole text must be a number: "5" gives 5, but "5 x" stops at the blank and gives nothing,
  // as does a value too large for long.
  if (error != std::errc() || end != answer.data() + answer.size()) return std::nullopt;
  return value;
}

}  // namespace

SerialCommLG4C::~SerialCommLG4C() {
  if (!port().isOpen()) return;
  // hasGSMRadio() stands inside the try as well, because an exception leaving a destructor would
  // end the program.
  try {
    if (hasGSMRadio()) query("gsm -off");
  } catch (const std::exception&) {
  }
}

void SerialCommLG4C::requireGsm() {
  if (!hasGSMRadio()) throw CommError(CommError::Kind::NoGsm, "Firmware has not been configured with GSM Module");
}

void SerialCommLG4C::enableGsmModule() {
  requireGsm();
  query("set -trait +gsm");
}

void SerialCommLG4C::disableGsmModule() {
  requireGsm();
  query("set -trait !gsm");
}

bool SerialCommLG4C::initGsmModule() {
  requireGsm();
  query("gsm -init");
  return true;
}

bool SerialCommLG4C::shutdownGsmModule() {
  requireGsm();
  query("gsm -off");
  return true;
}

std::string SerialCommLG4C::getSIMStatus() {
  requireGsm();
  return query("gsm -sim");
}

std::string SerialCommLG4C::getICCID() {
  requireGsm();
  return query("gsm -iccid");
}

std::string SerialCommLG4C::getIMEI() {
  requireGsm();
  return query("gsm -imei");
}

std::string SerialCommLG4C::getModuleFWversion() {
  requireGsm();
  return query("gsm -fwver");
}

GsmSelfTest SerialCommLG4C::gsmSelfTest() {
  requireGsm();
  GsmSelfTest result;
  result.signalStrength = query("gsm -rssi");
  result.carrier = query("gsm -carrier");
  result.testCall = query("gsm -testcall");
  return result;
}

std::string SerialCommLG4C::getFWversion() { return query("get -ver"); }
std::string SerialCommLG4C::setDefaultReportTime() { return query("set -report 16852032"); }

std::string SerialCommLG4C::setting(const std::string& name) {
  const auto found = settingTable().find(name);
  if (found == settingTable().end() || !found->second.read)
    throw CommError(CommError::Kind::Other, "The setting " + name + " cannot be read from the logger");
  return query(found->second.read);
}

void SerialCommLG4C::setSetting(const std::string& name, const std::string& value) {
  const auto found = settingTable().find(name);
  if (found == settingTable().end() || !found->second.write)
    throw CommError(CommError::Kind::Other, "The setting " + name + " cannot be written to the logger");
  if (!acceptedSetting(name, value)) throw CommError(CommError::Kind::InvalidValue, kInvalidAssignment);
  query(std::string(found->second.write) + " " + value);
}

void SerialCommLG4C::wait(int steps) {
  // The window keeps running through each step, not only between steps: a step is made of the
  // link's short waiting steps.
  using Clock = std::chrono::steady_clock;
  const auto slice = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options().waitStep));
  for (int step = 0; step < steps; ++step) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(telemetryStep_));
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
      pump();
      // The last sleep is cut to what is left of the step: with slices of 0.3 and a step of 1
      // second the sleeps are about 0.3, 0.3, 0.3 and 0.1.
      std::this_thread::sleep_for(std::min(slice, end - now));
    }
  }
}

void SerialCommLG4C::testTelemetry() {
  if (!hasGSMRadio()) throw DeviceFailed("This device doesn't have a GSM Modem.");
  // The order matters: the address is asked for once the module is registered, and the round trip
  // needs the address. An exception from one step skips the rest.
  enableCellModule();
  getIPAddress();
  roundTripCall();
}

void SerialCommLG4C::enableCellModule() {
  query("set -trait +gsm");
  query("gsm -init");
  wait(10);
  const std::string sim = query("gsm -sim");
  if (sim != "1") {
    query("gsm -off");
    throw DeviceFailed("SIM Error: " + simStatusMessage(sim) + " - SIM Status: " + sim);
  }
  std::string answer = query("gsm -gprs");
  // States 1 and 5 count as registered. An empty answer reads as 0 and keeps the loop waiting,
  // while text that is no number ends the test at once.
  auto registered = [](const std::optional<long>& state) { return state && (*state == 1 || *state == 5); };
  auto state = answerNumber(answer);
  if (!state) throw DeviceFailed("Error registering to GPRS Network");
  int steps = 0;
  // At most 240 steps, four minutes with one-second steps plus the time of the queries. The state
  // is asked again only after odd steps (1, 3, 5 and so on).
  while (!registered(state) && steps < 240) {
    wait(1);
    ++steps;
    if (steps == 120) console("GPRS registration: extended attempt");
    if (steps % 2 == 1) {
      answer = query("gsm -gprs");
      state = answerNumber(answer);
      if (!state) throw DeviceFailed("Error registering to GPRS Network");
    }
  }
  if (!registered(state)) {
    query("gsm -off");
    throw DeviceFailed("GPRS Connection Failure - " + answer);
  }
}

void SerialCommLG4C::getIPAddress() {
  query("gsm -callip");
  std::string address;
  // One series is up to 21 tries, a step apart; the second runs only if the first found nothing,
  // so 42 in all. `address` lives outside the lambda so that the error message can show the last
  // answer.
  auto series = [&] {
    for (int attempt = 0; attempt < 21; ++attempt) {
      wait(1);
      address = query("get -ipadd");
      if (address != "0" && address != "NOT SET") return true;
    }
    return false;
  };
  if (series() || series()) return;
  throw DeviceFailed("Device Cannot Obtain IP Address - IP Address " + address);
}

void SerialCommLG4C::roundTripCall() {
  query("gsm -udp");
  wait(2);
  // Each try repeats the command, waits ten steps and asks for the acknowledgement, so failing
  // takes 2 + 5 * 10 = 52 steps. An unreadable answer counts like 0 here and leads to the next
  // try.
  for (int attempt = 0; attempt < 5; ++attempt) {
    query("gsm -udpt");
    wait(10);
    const auto acknowledged = answerNumber(query("gsm -ack"));
    if (acknowledged && *acknowledged != 0) return;
  }
  query("gsm -off");
  throw DeviceFailed("Round Trip Call Failed");
}

}  // namespace orvakit::comm
