#pragma once
// Raw channel values such as a logger in a field records them, for any sensor model: every field
// of the model's raw value (its bit layout in the sensor library) follows a daily cycle inside its
// valid range, and counters grow with showers, irrigation, drainage or dew. A value depends on
// (sensor, port, record index) alone, so tests and benchmarks can recompute what the stand-in
// service sent. Records are taken to be five minutes apart.
#include <cstdint>

namespace standin {

inline constexpr long kRecordsPerDay = 288;

// The raw value of sensor `sensorNumber` on `port` (1-5) at record `index` (0: the logger's first
// record). 0 for "None Selected" (255). 64 bits wide: a 32-bit field stays positive where `long`
// has 32 bits (Windows).
std::int64_t rawReading(int sensorNumber, int port, long index);
// Whether that record carries a reading outside its field's valid range (about one in a thousand
// for models with a bounded measured field), as a sensor with a loose wire sends now and then.
bool isGlitch(int sensorNumber, int port, long index);

}  // namespace standin
