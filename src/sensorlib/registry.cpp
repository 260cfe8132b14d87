/*
 * Holds the catalogue of sensor models and derived products and answers lookups on it by number
 * and by name, along with the lists offered for choosing and the text form of cooked values.
 * Models and products are built once, on first use, and handed out as const references and
 * pointers to those shared objects. A sensor lookup that fails yields the unknown sensor, whereas
 * a failed product lookup throws LookupError. For printing, pyFormat picks a printf-style format
 * for a measurement type and sensor and caches it under a mutex; formatCooked then applies such a
 * format to a value.
 */
#include "sensorlib/registry.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>

#include "orvakit/util/text.h"
#include "sensorlib/accumulating.h"
#include "sensorlib/analog.h"
#include "sensorlib/diagnostics.h"
#include "sensorlib/digital.h"
#include "sensorlib/errors.h"

namespace sensorlib {

// The number 255 sorts this entry behind the real models, which sensorChoices() relies on. With
// both port flags set, its line stays in both lists that choicesWhere() filters.
Sensor_NoneSelected::Sensor_NoneSelected() {
  sensorNum_ = 255;
  sensorName_ = "None Selected";
  LG2AllPorts_ = true;
  LG2CommPort_ = true;
}

// Stands in for any number or name that finds no model. It is kept outside the owned list, so it
// appears neither in sensors() nor in the lists made from it.
Sensor_Unknown::Sensor_Unknown() {
  sensorName_ = "Unknown";
  hidden_ = true;
}

namespace {

// Owns one instance of each model; the vector and the map hold plain pointers into `owned`, so
// nothing may be removed from it while they are in use.
struct Catalogue {
  std::vector<std::unique_ptr<Sensor>> owned;
  std::vector<const Sensor*> byNumber;
  std::map<int, const Sensor*> byNum;
  Sensor_Unknown unknown;

  Catalogue() {
    owned.push_back(std::make_unique<Sensor_KT3>());
    owned.push_back(std::make_unique<Sensor_KT2>());
    owned.push_back(std::make_unique<Sensor_KT4>());
    owned.push_back(std::make_unique<Sensor_LX127>());
    owned.push_back(std::make_unique<Sensor_LX124>());
    owned.push_back(std::make_unique<Sensor_LX126>());
    owned.push_back(std::make_unique<Sensor_LX7>());
    owned.push_back(std::make_unique<Sensor_RHQ>());
    owned.push_back(std::make_unique<Sensor_Pulse>());
    owned.push_back(std::make_unique<Sensor_Flow>());
    owned.push_back(std::make_unique<Sensor_RG5>());
    owned.push_back(std::make_unique<Sensor_RG5Precip>());
    owned.push_back(std::make_unique<Sensor_RG9>());
    owned.push_back(std::make_unique<Sensor_SW2>());
    owned.push_back(std::make_unique<Sensor_WLF>());
    owned.push_back(std::make_unique<Sensor_DGA>());
    owned.push_back(std::make_unique<Sensor_CupAnemometer>());
    owned.push_back(std::make_unique<Sensor_MILLIVOLT3000>());
    owned.push_back(std::make_unique<Sensor_MILLIVOLT1500>());
    owned.push_back(std::make_unique<Sensor_MILLIVOLT5V>());
    owned.push_back(std::make_unique<Sensor_WP6>());
    owned.push_back(std::make_unique<Sensor_GM4>());
    owned.push_back(std::make_unique<Sensor_SRX>());
    owned.push_back(std::make_unique<Sensor_TPX>());
    owned.push_back(std::make_unique<Sensor_MZ4>());
    owned.push_back(std::make_unique<Sensor_MZ2>());
    owned.push_back(std::make_unique<Sensor_MZ8>());
    owned.push_back(std::make_unique<Sensor_MZ6>());
    owned.push_back(std::make_unique<Sensor_PQF>());
    owned.push_back(std::make_unique<Sensor_NoneSelected>());
    for (const auto& sensor : owned) byNumber.push_back(sensor.get());
    // The numbers are dereferenced unchecked, here and in the loop below, so every model added
    // above must set one.
    std::sort(byNumber.begin(), byNumber.end(), [](const Sensor* a, const Sensor* b) { return *a->sensorNum() < *b->sensorNum(); });
    // emplace keeps the first entry for a number. Two models sharing one would both stay in the
    // vector, but only one could be found by number.
    for (const Sensor* sensor : byNumber) byNum.emplace(*sensor->sensorNum(), sensor);
  }
};

// A function-local static is constructed on the first call, once even when several threads arrive
// together.
Catalogue& catalogue() {
  static Catalogue instance;
  return instance;
}

// Lines without the indent are category headings. An indented line, once trimmed, must equal a
// model's sensorName() exactly; otherwise the filtered lists look it up in vain, print a warning
// and go by the flags of the unknown sensor.
const std::vector<std::string> kDeluxe = {
    "    None Selected",
    "Soil Water Content",
    "    MZ-2 Soil Moisture",
    "    MZ-4 Soil Moisture",
    "    KT2 Moisture/Temp",
    "    KT3 Moisture/Temp/EC",
    "    KT4 Moisture/Temp/EC",
    "Soil Water Potential",
    "    WP-6 Water Potential",
    "Environmental",
    "    WLF Leaf Wetness",
    "    TPX Temperature",
    "    RG-5 Precipitation",
    "    RG-9 Precipitation",
    "    RHQ RH/Temp",
    "    SRX Solar Radiation",
    "    PQF PAR Photon Flux",
    "    Cup Anemometer",
    "Drainage",
    "    DG-A/DG-B Drain Gauge",
    "Miscellaneous",
    "    RG-5 Volume",
    "    SW-2 Pressure Switch",
    "    Millivolt (0-3000 mV input)",
    "    Millivolt (0-1500 mV input)",
    "    Pulse Counter",
    "    Flow Meter",
    "Discontinued Sensors",
    "    LX-9 Moisture/Temp/EC",
    "    LX-9 (Ext. EC Range)",
    "    LX-9 (High Temp)",
    "    LX-7 Moisture/Temp",
    "    MZ-8 Soil Moisture",
    "    MZ-6 Soil Moisture",
};

// Three spaces in a row anywhere mark a sensor line, so a heading must not contain such a run. "
// None Selected" therefore counts as a sensor, not as a category.
bool isHeading(const std::string& line) { return line.find("   ") == std::string::npos; }

// Headings, and the sensor lines whose model has the flag.
std::vector<std::string> choicesWhere(bool (Sensor::*flag)() const) {
  std::vector<std::string> out;
  for (const std::string& line : kDeluxe) {
    // The heading test comes first, so headings are never looked up as sensors, which would print
    // a warning for each. A heading stays even if none of its sensors pass.
    if (isHeading(line) || (getSensorByName(orvakit::trim(line)).*flag)()) out.push_back(line);
  }
  return out;
}

struct Formats {
  std::mutex mutex;
  std::map<FormatKey, std::string> cache;
};

Formats& formats() {
  static Formats instance;
  return instance;
}

// The sorted pointers refer to members of this same object, so a copy would still point into the
// original; use it through products() only.
struct Products {
  DDP_PAW paw;
  DDP_PWEC pwec;
  DDP_GDD gdd;
  DDP_ET0 dli;
  DDP_VPD vpd;
  DDP_DELTA delta;
  std::vector<const DDP*> sorted;

  Products() {
    sorted = {&paw, &pwec, &gdd, &dli, &vpd, &delta};
    std::sort(sorted.begin(), sorted.end(), [](const DDP* a, const DDP* b) { return *a->measurement() < *b->measurement(); });
  }
};

Products& products() {
  static Products instance;
  return instance;
}

}  // namespace

const std::vector<const Sensor*>& sensors() { return catalogue().byNumber; }
const Sensor& unknownSensor() { return catalogue().unknown; }
const std::map<int, const Sensor*>& sensorByNum() { return catalogue().byNum; }

const std::vector<std::string>& sensorNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Sensor* sensor : sensors()) {
      if (!sensor->hidden()) out.push_back(sensor->sensorName());
    }
    return out;
  }();
  return names;
}

// Hidden models are left out of sensorNames() but can still be found by number or name, since
// those lookups go over all of sensors().
const std::vector<std::string>& sensorNamesHidden() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Sensor* sensor : sensors()) {
      if (sensor->hidden()) out.push_back(sensor->sensorName());
    }
    return out;
  }();
  return names;
}

const std::vector<std::string>& sensorChoicesHidden() {
  static const std::vector<std::string> names = sensorNamesHidden();
  return names;
}

const std::vector<std::string>& sensorChoices() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out = sensorNames();
    // Moves the entry from the back to the front. This needs it to be the last visible name: with
    // a visible model numbered above 255, pop_back() would drop that model and leave "None
    // Selected" in twice.
    out.insert(out.begin(), "None Selected");
    out.pop_back();  // "None Selected" was last, 255 being the highest number
    return out;
  }();
  return names;
}

const std::vector<std::string>& sensorChoicesDeluxe() { return kDeluxe; }

const std::vector<std::string>& sensorCategories() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const std::string& line : kDeluxe) {
      if (isHeading(line)) out.push_back(orvakit::trim(line));
    }
    return out;
  }();
  return names;
}

const std::vector<std::string>& sensorChoicesLG2AllPorts() {
  static const std::vector<std::string> lines = choicesWhere(&Sensor::LG2AllPorts);
  return lines;
}

const std::vector<std::string>& sensorChoicesLG2CommPort() {
  static const std::vector<std::string> lines = choicesWhere(&Sensor::LG2CommPort);
  return lines;
}

const Sensor& getSensor(int sensorNum) {
  auto it = sensorByNum().find(sensorNum);
  return it == sensorByNum().end() ? unknownSensor() : *it->second;
}

// Accepts a whole number, or a real without a fraction: 12.0 finds sensor 12, while 12.5 gives the
// unknown sensor. Truth values and texts also give the unknown sensor, even true or "12", because
// get_if matches the stored kind exactly.
const Sensor& getSensor(const orvakit::Value& sensorNum) {
  if (const auto* whole = std::get_if<long long>(&sensorNum)) {
    if (*whole >= INT32_MIN && *whole <= INT32_MAX) return getSensor(static_cast<int>(*whole));
  }
  if (const auto* real = std::get_if<double>(&sensorNum)) {
    // NaN fails the first test, as it equals nothing, and infinity fails the second, so the cast
    // only sees values that fit an int.
    if (std::trunc(*real) == *real && std::abs(*real) < 1e9) return getSensor(static_cast<int>(*real));
  }
  return unknownSensor();
}

// The match is exact, including case and spaces, so an indented choice line has to be trimmed
// first.
const Sensor& getSensorByName(std::string_view sensorName) {
  for (const Sensor* sensor : sensors()) {
    if (sensor->sensorName() == sensorName) return *sensor;
  }
  detail::diagnostic(fmt::format("Warning found unknown sensor: '{}'!", sensorName));
  return unknownSensor();
}

std::string pyFormat(TypeId outputID, std::optional<int> sensorIDNum) {
  Formats& store = formats();
  // No sensor and sensor 0 are separate keys, though both take the type's own precision.
  const FormatKey key{outputID, sensorIDNum};
  {
    std::lock_guard lock(store.mutex);
    auto it = store.cache.find(key);
    if (it != store.cache.end()) return it->second;
  }
  // The lock is not held while the format is worked out. Two threads may both compute the same
  // key; they get equal text, and emplace keeps the first.
  std::string pattern = dataType(outputID).prec;
  if (sensorIDNum && *sensorIDNum != 0) {
    const auto& overrides = getSensor(*sensorIDNum).precOverride();
    auto it = overrides.find(outputID);
    if (it != overrides.end()) pattern = it->second;
  }
  const std::size_t point = pattern.find('.');
  // The characters after the point give the decimals: "0.01" has 4 characters with the point at
  // index 1, so 4 - 1 - 1 = 2 and the format is "%.2f". A pattern without a point prints as a
  // whole number.
  std::string format = point == std::string::npos ? "%d" : fmt::format("%.{}f", pattern.size() - point - 1);
  std::lock_guard lock(store.mutex);
  store.cache.emplace(key, format);
  return format;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on adding
// formats.
std::map<FormatKey, std::string> formatCache() {
  Formats& store = formats();
  std::lock_guard lock(store.mutex);
  return store.cache;
}

namespace {

// The precision of a "%.<digit>f" format, the form nearly every output prints with.
std::optional<int> fixedPrecision(std::string_view format) {
  if (format.size() == 4 && format.starts_with("%.") && format[2] >= '0' && format[2] <= '9' && format[3] == 'f')
    return format[2] - '0';
  return std::nullopt;
}

// `value` in fixed notation with `precision` decimals, as printf prints it, when that can be
// told without printing its exact decimal expansion: the value times 10^precision is small
// and not within a millionth of a half, so rounding that product (whose error is below 1e-7)
// to the nearest whole number cannot go the other way than rounding the exact value would.
std::optional<std::string> shortFixed(double value, int precision) {
  // `precision` indexes this table unchecked and must be 0 to 9, which the single digit read by
  // fixedPrecision() ensures.
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double magnitude = std::fabs(value) * kPowers[precision];
  if (!(magnitude < 1e9)) return std::nullopt;  // also NaN
  const double whole = std::floor(magnitude);
  const double fraction = magnitude - whole;
  if (std::fabs(fraction - 0.5) < 1e-6) return std::nullopt;
  auto digits = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* at = end;
  // Writes digits from the right. 3.14159 with two decimals becomes 314: "4", "1", then the point
  // and "3". With 0.05 the digits run out early, but the loop goes on through the units place,
  // giving "0.05" with its leading zeros.
  for (int place = 0; place < precision || digits > 0 || place == precision; ++place) {
    if (place == precision && precision > 0) *--at = '.';
    *--at = static_cast<char>('0' + digits % 10);
    digits /= 10;
    if (place >= precision && digits == 0) break;
  }
  if (std::signbit(value)) *--at = '-';  // printf keeps the sign of a negative value that rounds to zero
  return std::string(at, end);
}

}  // namespace

std::string formatCooked(std::string_view format, double value) {
  if (format == "%d") {
    if (!std::isfinite(value)) return fmt::format("{}", value);
    // Truncates toward zero, so 2.9 prints as 2. A result of zero is replaced by plain 0.0, since
    // -0.7 truncates to negative zero and would print as "-0".
    return fmt::format("{:.0f}", std::trunc(value) == 0 ? 0.0 : std::trunc(value));
  }
  // A workbook prints millions of values: the common form skips parsing the format each time.
  if (const auto precision = fixedPrecision(format); precision && std::isfinite(value)) {
    if (auto text = shortFixed(value, *precision)) return std::move(*text);
    // Reached for large values and near-ties such as 0.125 with two decimals. The longest text is
    // a sign, 309 digits, a point and nine decimals, 320 characters in all.
    char buffer[400];  // the longest double in fixed notation with nine decimals fits
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, *precision);
    if (error == std::errc()) return std::string(buffer, end);
  }
  // Takes what the faster paths leave: NaN and infinity, and formats of another shape, such as
  // "%.10f".
  return fmt::sprintf(std::string(format), value);
}

const std::vector<const DDP*>& ddps() { return products().sorted; }

const std::vector<std::string>& ddpNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const DDP* product : ddps()) out.push_back(product->name());
    return out;
  }();
  return names;
}

const DDP& getDerivedDataProduct(int ddpNum) {
  for (const DDP* product : ddps()) {
    if (product->measurement() == ddpNum) return *product;
  }
  throw LookupError(fmt::format("Unknown ddp: {}!", ddpNum));
}

const DDP& getDerivedDataProductByName(std::string_view name) {
  for (const DDP* product : ddps()) {
    if (product->name() == name) return *product;
  }
  throw LookupError(fmt::format("Unknown ddp: {}!", name));
}

}  // namespace sensorlib
