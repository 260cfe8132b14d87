#include "orvakit/comm/serial_comm_lg4.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "orvakit/lgx/traits.h"
#include "orvakit/util/console.h"

namespace orvakit::comm {
namespace {

// One leading plus sign is removed because from_chars rejects it, so "+12" reads as 12. The rest
// must be a number to its last character; "+" alone gives no value.
std::optional<long> readLong(std::string_view text) {
  long value = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

long requireLong(const std::string& reply) {
  const auto value = readLong(reply);
  if (!value) throw CommError(CommError::Kind::Communication, "Unexpected answer from the logger: " + quotedReply(reply));
  return *value;
}

// Puts single blanks between the numbers, so {1, 2, 3} becomes "1 2 3" and an empty list an empty
// text.
std::string joined(const std::vector<long>& values) {
  std::string text;
  for (const long value : values) {
    if (!text.empty()) text += ' ';
    text += std::to_string(value);
  }
  return text;
}

// A number from a location map entry: a number, or a text that reads as one.
std::optional<double> numberOf(const ValueMap& place, const std::string& key) {
  const auto found = place.find(key);
  if (found == place.end()) return std::nullopt;
  if (const auto* whole = std::get_if<long long>(&found->second)) return static_cast<double>(*whole);
  if (const auto* real = std::get_if<double>(&found->second)) return std::isfinite(*real) ? std::optional(*real) : std::nullopt;
  if (const auto* text = std::get_if<std::string>(&found->second)) {
    double value = 0;
    const auto begin = text->data();
    const auto [end, error] = std::from_chars(begin, begin + text->size(), value);
    if (error == std::errc() && end == begin + text->size() && !text->empty() && std::isfinite(value)) return value;
  }
  return std::nullopt;
}

std::string textOf(const ValueMap& place, const std::string& key) {
  const auto found = place.find(key);
  return found == place.end() ? std::string() : valueText(found->second);
}

}  // namespace

// Unlike the base version, the whole reply has to be the number, not just its first word.
long SerialCommLG4::getNumRecords(std::optional<long> fromRecordId) {
  return requireLong(
      query(fromRecordId ? "dump -enum -range " + std::to_string(*fromRecordId) : std::string("dump -enum -all")));
}

// The base class moves the port whatever the logger answered, so a query at the new rate proves
// that both sides agree. Being virtual, this check also guards the dump, setMinBaud and the last
// step of findMaxBaud.
void SerialCommLG4::changeBaud(int baudRate) {
  SerialComm::changeBaud(baudRate);
  try {
    query("get -ver");
  } catch (const CommError&) {
    // A logger low on power keeps its rate and says so; tell the user why the link is gone.
    if (lastBaudAnswer() && *lastBaudAnswer() == "LOW")
      throw CommError(CommError::Kind::Communication,
                      "The logger's battery is too low to change its rate (it answered \"LOW BAT\"). Please "
                      "replace its batteries and try again.");
    throw;
  }
}

DeviceInfo SerialCommLG4::getInfo() {
  DeviceInfo info;
  info.version = query("get -ver");
  info.sn = query("get -sn");
  if (info.sn.empty()) info.sn = "<not assigned>";
  info.decatime = getTime();
  info.battery = query("get -batt");
  info.measurements = getNumRecords();
  info.firmwareStatus = query("post");
  return info;
}

// Time and date go out as two commands, time first. The reply returned is the one to the date; if
// the first command fails, the date is not sent.
std::string SerialCommLG4::setTime(OrvaSeconds time) {
  const auto [date, clock] = orvaToAsciiOrva(time);
  query("set -t " + clock);
  return query("set -d " + date);
}

std::string SerialCommLG4::erase() {
  query("erase -y");
  const PortTimeoutScope erasing(*this, 15);
  return passivequery("yes");
}

std::string SerialCommLG4::firmwareTest() { return query("post"); }
std::string SerialCommLG4::initSettings() { return query("post -init"); }

OrvaSeconds SerialCommLG4::getTime() {
  const std::string reply = query("get -t");
  try {
    // A parse failure is turned into a CommError that quotes the reply, so callers need to handle
    // one error type.
    return parseOrvaTimeStr(reply);
  } catch (const std::exception&) {
    throw CommError(CommError::Kind::Communication, "The logger's clock answer cannot be read: " + quotedReply(reply));
  }
}

long SerialCommLG4::getWake() { return requireLong(query("get -w")); }
std::string SerialCommLG4::setWake(long wake) { return query("set -w " + std::to_string(wake)); }

// One word that is not a number fails the whole call; no partial list is returned.
std::vector<long> SerialCommLG4::getPorts() {
  std::vector<long> numbers;
  for (const auto& word : words(query("get -ports"))) numbers.push_back(requireLong(word));
  return numbers;
}

void SerialCommLG4::ports(const std::vector<long>& sensorNumbers) { query("set -ports " + joined(sensorNumbers)); }

std::vector<std::optional<long>> SerialCommLG4::getDepths() {
  const std::string reply = query("get -depth");
  // Five empty entries stand for a logger without this command, which a caller can tell from real
  // depths because those hold values.
  if (reply == "Unsupported") return std::vector<std::optional<long>>(5);
  std::vector<std::optional<long>> values;
  for (const auto& word : words(reply)) values.push_back(requireLong(word));
  return values;
}

void SerialCommLG4::depths(const std::vector<long>& values) { query("set -depth " + joined(values)); }
long SerialCommLG4::getLastRid() { return requireLong(query("dump -rid")); }
std::string SerialCommLG4::getVersion() { return query("get -ver"); }

std::pair<std::string, int> SerialCommLG4::getFullVersion() {
  const std::string text = getVersion();
  const auto numbers = firmwareNumbers(text);
  if (!numbers) throw CommError(CommError::Kind::Communication, "The logger's version cannot be read: " + quotedReply(text));
  // Packs the version into one comparable number: 1 and 34 give 134, 2 and 5 give 205. The order
  // holds as long as the second part stays below 100.
  return {text, numbers->first * 100 + numbers->second};
}

std::vector<std::string> SerialCommLG4::teltst() {
  std::string reply;
  {
    const PortTimeoutScope testing(*this, 10);
    reply = query("teltst");
  }
  auto parts = words(reply);
  if (parts.size() >= 2 && parts[1].size() >= 2) parts[1] = std::to_string(requireLong(parts[1].substr(1)));
  return parts;
}

// An unreadable value gives -1, but a logger that does not answer still throws.
int SerialCommLG4::getBatt() {
  const auto value = readLong(query("get -batt"));
  return value ? static_cast<int>(*value) : -1;
}

std::string SerialCommLG4::deviceType() {
  const auto parts = words(getVersion());
  return parts.empty() ? std::string() : parts[0];
}

std::string SerialCommLG4::ver() {
  const auto parts = words(getVersion());
  return parts.size() < 2 ? std::string() : parts[1];
}

std::string SerialCommLG4::sn() { return query("get -sn"); }
std::string SerialCommLG4::name() { return query("get -name"); }
void SerialCommLG4::name(const std::string& newName) { query("set -name " + newName); }

// Costs two queries, version and traits. With both radios present, "LG4" becomes "LG4WC".
std::string SerialCommLG4::getDeluxeDeviceType() {
  std::string type = deviceType();
  const Traits present = traits();
  if (present.hasMaxStream) type += "W";
  if (present.hasGSMRadio) type += "C";
  return type;
}

ValueMap SerialCommLG4::location() {
  const std::string latitude = query("get -lat");
  const std::string longitude = query("get -long");
  const std::string site = query("get -site");
  try {
    return lgx::get_location(latitude, longitude, site);
  } catch (const std::exception&) {
    throw CommError(CommError::Kind::Communication,
                    "The logger's position cannot be read: " + quotedReply(latitude) + ", " + quotedReply(longitude));
  }
}

// All six numbers are gathered before the first command, so an incomplete place changes nothing on
// the logger and returns silently. The site may be missing and is then sent as an empty text.
void SerialCommLG4::location(const ValueMap& place) {
  if (place.empty()) return;
  const auto latDegrees = numberOf(place, "latitude_degree");
  const auto latMinutes = numberOf(place, "latitude_minute");
  const auto latSeconds = numberOf(place, "latitude_second");
  const auto longDegrees = numberOf(place, "longitude_degree");
  const auto longMinutes = numberOf(place, "longitude_minute");
  const auto longSeconds = numberOf(place, "longitude_second");
  if (!latDegrees || !latMinutes || !latSeconds || !longDegrees || !longMinutes || !longSeconds) return;
  const double latitude =
      lgx::degrees_to_decimal(*latDegrees, *latMinutes, *latSeconds, textOf(place, "latitude_hemisphere")).first;
  const double longitude =
      lgx::degrees_to_decimal(*longDegrees, *longMinutes, *longSeconds, textOf(place, "longitude_hemisphere")).first;
  char buffer[64];
  // The format gives a sign, zeros to a width of ten and five decimals: 47.5 becomes "+047.50000"
  // and -122.25 becomes "-122.25000".
  std::snprintf(buffer, sizeof buffer, "%+010.5f", latitude);
  query(std::string("set -lat ") + buffer);
  std::snprintf(buffer, sizeof buffer, "%+010.5f", longitude);
  query(std::string("set -long ") + buffer);
  query("set -site " + textOf(place, "site"));
}

std::string SerialCommLG4::getTraits() { return traitDigits(query("get -trait")); }
Traits SerialCommLG4::traits() { return traitsFromDigits(getTraits()); }

void SerialCommLG4::displayTraits() {
  for (const auto& line : traitDescriptions(traits())) console(line);
}

// Called by identifyFirmware while the port is still open; a text returned here makes connect()
// fail with kind Firmware.
std::optional<std::string> SerialCommLG4::performBasicTests(const std::string& versionText) {
  switch (firmwareFault(versionText)) {
    case FirmwareFault::UploaderActive: return std::string(kUploaderActive);
    case FirmwareFault::UploaderWaiting: return std::string(kUploaderWaiting);
    case FirmwareFault::Echo:
      // The advice depends on how the logger is attached, so the link is asked first. If that
      // query fails, the type is unknown and the radio text is used.
      updateConnectionType();
      return std::string(isDirectConnection() ? kEchoDirect : kEchoRadio);
    case FirmwareFault::None: break;
  }
  return std::nullopt;
}

// Opens a link of its own and closes it again, so the port must be free. Any failure, a busy port
// included, counts as "no". The attempts apply to each rate tried, so a high number makes a silent
// port slow to rule out.
bool SerialCommLG4::isLG4(const PortSpec& port, int attempts, double timeout) {
  SerialCommOptions options;
  options.port = port;
  options.numRetries = attempts;
  options.timeout = timeout;
  try {
    ConsoleCapture silenced;
    SerialCommLG4 link(options);
    link.connect();
    const bool answer = link.isDirectConnection() && link.deviceType() == "LG4";
    link.close();
    return answer;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace orvakit::comm
