#include "raw_readings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <numbers>
#include <vector>

#include "sensorlib/registry.h"

namespace standin {
namespace {

// How one field of a raw value moves from record to record.
enum class Shape {
  Daily,     // between low and high, highest at `hour`, with a small seasonal swing
  Daylight,  // 0 at night, by day a half wave up to high, lower on cloudy days
  Fixed,     // always low
  Showers,   // tip counter: an afternoon shower on some days of the week, high × the week's tips
  Morning,   // counter: grows by high per record for low records from 06:00 (irrigation)
  Steady,    // counter: grows by low every high records
  Dew,       // minutes wet: 5 per record from hour low to hour high every night
  Shared,    // bits another field of the same value already gives
};

struct Field {
  Shape shape = Shape::Shared;
  long low = 0;
  long high = 0;
  double hour = 15;
};

using Profile = std::vector<Field>;  // one field per slice of the model's bit layout

Field daily(long low, long high, double hour = 15) { return {Shape::Daily, low, high, hour}; }

// Field codes chosen so that every model cooks to values a grower would see: soil at 15-30 %
// water and 12-28 °C, a warm afternoon, light only by day, rain now and then.
const std::map<int, Profile>& profiles() {
  static const Profile kt = {daily(650, 1000, 6), daily(520, 680), daily(20, 150)};
  static const Profile lx = {daily(720, 900, 6), daily(520, 680), daily(20, 150)};
  static const Profile showers = {{Shape::Showers, 0, 1}};
  static const std::map<int, Profile> table = {
      {119, {daily(650, 1000, 6), daily(520, 680), daily(430, 560)}},  // EC code is logarithmic
      {120, kt},
      {122, kt},
      {124, {daily(720, 900, 6), daily(150, 300), daily(20, 150)}},  // temperature in 0.1 °C from 0
      {125, lx},
      {126, {daily(720, 900, 6), daily(520, 680), daily(2, 15)}},  // conductivity in 0.1 dS/m
      {127, lx},
      {159, {daily(1240, 1740), daily(60, 150, 5)}},  // humid when it is cool
      {183, {{Shape::Morning, 6, 2000}}},
      {184, {{Shape::Steady, 3, 1}}},
      {186, {{Shape::Fixed, 1, 1}, daily(180, 300), daily(40, 120), daily(15, 60)}},
      {187, showers},
      {188, showers},
      {189, showers},
      {221, {{Shape::Morning, 6, 5}}},
      {222, {{Shape::Dew, 0, 8}, {Shape::Dew, 1, 7}, daily(400, 500, 4)}},
      {223, {{Shape::Steady, 1, 6}, daily(100, 200), {}}},  // tenths of a tip: whole tips and level
      {242, {daily(300, 700)}},
      {243, {daily(800, 2400)}},
      {245, {{Shape::Daylight, 0, 1000}}},
      {246, {daily(800, 2400)}},
      {247, {daily(800, 2400)}},
      {248, {daily(1900, 2200)}},
      {249, {daily(900, 1100, 6), {}}},
      {250, {{Shape::Daylight, 0, 500}}},
      {251, {daily(1500, 2300)}},
      {252, {daily(750, 970, 6)}},
      {253, {daily(1040, 1500, 6)}},
      {254, {daily(920, 1270, 6)}},
  };
  return table;
}

std::uint64_t mix(std::uint64_t x) {  // splitmix64 finaliser
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// -1, 0 or 1, the same for the same arguments.
long jitter(int sensorNumber, int port, long index, std::size_t field) {
  const std::uint64_t key = (static_cast<std::uint64_t>(index) << 16) ^ (static_cast<std::uint64_t>(sensorNumber) << 4) ^
                            (static_cast<std::uint64_t>(port) << 1) ^ (field << 12);
  return static_cast<long>(mix(key) % 3) - 1;
}

// The sky is the same for every port: 0 clear ... 1 overcast.
double cloudiness(long day) { return static_cast<double>(mix(static_cast<std::uint64_t>(day) * 7919) % 1000) / 999.0; }

long within(long value, long from, long to) { return std::clamp(value, from, to); }

long counterValue(const Field& field, long day, long ofDay, long index) {
  switch (field.shape) {
    case Shape::Showers: {
      static constexpr long kWeek[7] = {0, 9, 0, 0, 24, 3, 0};
      static constexpr long kWeekTotal = 36;
      static constexpr long kShowerStart = 14 * 12, kShowerRecords = 24;
      long tips = day / 7 * kWeekTotal;
      for (long d = 0; d < day % 7; ++d) tips += kWeek[d];
      tips += kWeek[day % 7] * within(ofDay - kShowerStart, 0, kShowerRecords) / kShowerRecords;
      return tips * field.high;
    }
    case Shape::Morning:
      return field.high * (day * field.low + within(ofDay - 6 * 12, 0, field.low));
    case Shape::Steady:
      return index * field.low / field.high;
    case Shape::Dew: {
      const long records = (field.high - field.low) * 12;
      return 5 * (day * records + within(ofDay - field.low * 12, 0, records));
    }
    default:
      return 0;
  }
}

long fieldValue(const Field& field, int sensorNumber, int port, long index, std::size_t position) {
  const long day = index / kRecordsPerDay;
  const long ofDay = index % kRecordsPerDay;
  const double hour = 24.0 * static_cast<double>(ofDay) / kRecordsPerDay;
  switch (field.shape) {
    case Shape::Daily: {
      // Deeper ports (higher numbers) follow the surface a little later.
      const double daily = std::cos(2 * std::numbers::pi * (hour - field.hour - 0.5 * (port - 1)) / 24);
      const double seasonal = std::sin(2 * std::numbers::pi * static_cast<double>(day) / 365);
      const double middle = 0.5 * static_cast<double>(field.low + field.high);
      const double swing = 0.5 * static_cast<double>(field.high - field.low);
      const long value = std::lround(middle + swing * (0.8 * daily + 0.2 * seasonal));
      return within(value + jitter(sensorNumber, port, index, position), field.low, field.high);
    }
    case Shape::Daylight: {
      if (hour <= 6 || hour >= 18) return field.low;
      const double sun = std::sin(std::numbers::pi * (hour - 6) / 12) * (1.0 - 0.45 * cloudiness(day));
      return within(std::lround(static_cast<double>(field.high) * sun) + jitter(sensorNumber, port, index, position),
                    field.low, field.high);
    }
    case Shape::Fixed:
      return field.low;
    default:
      return counterValue(field, day, ofDay, index);
  }
}

// For a model without a profile: the middle fifth of each field's valid range, or of a 12-bit
// converter's range where the field has no bounds.
Profile fallbackProfile(const sensorlib::Sensor& model) {
  Profile profile;
  const auto& bits = model.bits();
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const int width = bits[i].last - bits[i].first + 1;
    long low = 0, high = width >= 12 ? 4095 : (1L << width) - 1;
    const auto& sliced = i < model.slicedValid().size() ? model.slicedValid()[i] : std::nullopt;
    const sensorlib::FieldRange& range = sliced ? *sliced : model.rawValid();
    if (sliced || bits.size() == 1) {
      if (range.min) low = static_cast<long>(*range.min);
      if (range.max) high = static_cast<long>(*range.max);
    }
    const long fifth = (high - low) / 5;
    profile.push_back(daily(low + 2 * fifth, low + 3 * fifth));
  }
  return profile;
}

Profile profileOf(const sensorlib::Sensor& model) {
  const auto known = profiles().find(*model.sensorNum());
  return known != profiles().end() ? known->second : fallbackProfile(model);
}

// The field a loose wire spoils, and the code it then reads: one more than the field's valid
// maximum. Only measured (not counted) fields with a known maximum below their width qualify.
std::optional<std::pair<std::size_t, long>> glitchField(const sensorlib::Sensor& model, const Profile& profile) {
  const auto& bits = model.bits();
  for (std::size_t i = 0; i < bits.size() && i < profile.size(); ++i) {
    if (profile[i].shape != Shape::Daily) continue;
    const auto& sliced = i < model.slicedValid().size() ? model.slicedValid()[i] : std::nullopt;
    const std::optional<sensorlib::FieldRange> range = sliced ? sliced : bits.size() == 1 ? std::optional(model.rawValid())
                                                                                            : std::nullopt;
    const int width = bits[i].last - bits[i].first + 1;
    if (range && range->max && width < 63 && *range->max + 1 < (std::int64_t{1} << width))
      return std::pair(i, static_cast<long>(*range->max + 1));
  }
  return std::nullopt;
}

bool glitchAt(int sensorNumber, int port, long index) {
  return mix((static_cast<std::uint64_t>(sensorNumber) << 40) ^ (static_cast<std::uint64_t>(port) << 32) ^
             static_cast<std::uint64_t>(index)) % 997 == 0;
}

}  // namespace

bool isGlitch(int sensorNumber, int port, long index) {
  if (sensorNumber == 255 || !glitchAt(sensorNumber, port, index)) return false;
  const sensorlib::Sensor& model = sensorlib::getSensor(sensorNumber);
  return glitchField(model, profileOf(model)).has_value();
}

std::int64_t rawReading(int sensorNumber, int port, long index) {
  if (sensorNumber == 255) return 0;
  const sensorlib::Sensor& model = sensorlib::getSensor(sensorNumber);
  const Profile profile = profileOf(model);
  const auto glitch = glitchAt(sensorNumber, port, index) ? glitchField(model, profile) : std::nullopt;
  std::uint64_t raw = 0;
  const auto& bits = model.bits();
  for (std::size_t i = 0; i < bits.size() && i < profile.size(); ++i) {
    if (profile[i].shape == Shape::Shared) continue;
    // Counters wrap at the width of their field, as the logger's do.
    const int width = bits[i].last - bits[i].first + 1;
    const std::uint64_t mask = width >= 64 ? ~0ULL : (1ULL << width) - 1;
    const auto value = static_cast<std::uint64_t>(glitch && glitch->first == i ? glitch->second
                                                                                 : fieldValue(profile[i], sensorNumber, port, index, i));
    raw |= (value & mask) << bits[i].first;
  }
  return static_cast<std::int64_t>(raw);
}

}  // namespace standin
