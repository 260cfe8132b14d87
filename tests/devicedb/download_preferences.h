/*
 * Supplies one fixed set of preferences for cooking series, building tables and writing workbooks
 * in the tests. Expected labels and values depend on these choices: the water content unit leads
 * to "% VWC" headers, and Celsius makes temperature code 650 show as 25.0. Changing an entry can
 * therefore break expectations in several tests.
 */
#pragma once
// The processing preferences a download cooks with; free of the test framework, so the loader
// fuzzer shares them.
#include <string>

#include "sensorlib/types.h"

namespace lg4c::test {

// Builds a new map on each call, so a test can change its copy without touching the others.
inline sensorlib::Preferences downloadPreferences() {
  using orvakit::Value;
  // Converts the literal to std::string first, so that the Value holds text.
  auto text = [](const char* s) { return Value(std::string(s)); };
  return {{"upper", Value(100LL)},
          {"lower", Value(12LL)},
          {"PAR", text("Photosynthetic Active Radiation")},
          {"Water Content", text("% VWC (Percent VWC)")},
          {"Temperature", text("°C (Celsius)")},
          {"MINIRR", text("Minutes Irrigation")},
          {"PWEC", text("Pore Water Electrical Conductivity (decisiemens/meter)")},
          {"DIRECTION", text("Wind Direction")},
          {"Humidity", text("Aw (Water Activity)")},
          {"KILOPASCAL", text("kPa (kilopascal)")},
          {"MILLIVOLT", text("mV (millivolts)")},
          {"Drainage", text("mm (millimeters)")},
          {"Wind Speed", text("m/s (meters per second)")},
          {"Water Potential", text("kPa (kilopascal)")},
          {"VPD", text("Vapor Pressure Deficit")},
          {"Precipitation", text("in (inches)")},
          {"SOLARRAD", text("Solar Radiation")},
          {"Electrical Conductvity", text("Bulk dS/m (decisiemens per meter)")},
          {"Volume", text("gallons")},
          {"PULSECOUNT", text("Pulse Counts")},
          {"GDD", text("Growing Degree Day")},
          {"PAW", text("Plant Available Water")},
          {"Leaf Wetness", text("Minutes")}};
}
}  // namespace lg4c::test
