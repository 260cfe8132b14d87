/*
 * Turns a trait integer into four 0/1 flags and converts coordinates between signed decimal
 * degrees and degrees, minutes and seconds with a hemisphere name. get_location parses two
 * coordinate texts and passes each through decimal_to_degrees to fill one row; degrees_to_decimal
 * goes the other way. No state is kept between calls.
 */
#include "orvakit/lgx/traits.h"

#include <cmath>
#include <stdexcept>

#include "orvakit/lgx/lgx_format.h"
#include "orvakit/util/console.h"
#include "orvakit/util/text.h"

namespace orvakit::lgx {

std::array<int, 4> ParseTraits(long long trait) {
  // A negative number has its high bits set (-1 has all of them), so the masks below would report
  // features from its sign.
  if (trait <= 0) return {0, 0, 0, 0};
  return {(trait & hasMaxStream) ? 1 : 0, (trait & has35VExcitation) ? 1 : 0, (trait & hasPCBTestButton) ? 1 : 0,
          (trait & hasGSMRadio) ? 1 : 0};
}

DegreeForm decimal_to_degrees(double decimal, std::string_view kind) {
  if (!std::isfinite(decimal)) throw LgxError("not a coordinate: " + std::to_string(decimal));
  const double degrees = std::trunc(decimal);
  // Truncation toward zero keeps all three parts on the sign of the input: -33.8688 gives -33, -52
  // and about -7.68, and the signs are dropped only on return.
  const double minutes = std::trunc((decimal - degrees) * 60);
  const double seconds = ((decimal - degrees) * 60 - minutes) * 60;
  std::string hemisphere = "???";
  // The sign is read from `decimal`, since -0.5 has zero whole degrees; 0 itself counts as North
  // or East.
  if (kind == "latitude") hemisphere = decimal >= 0 ? "North" : "South";
  if (kind == "longitude") hemisphere = decimal >= 0 ? "East" : "West";
  return {std::fabs(degrees), std::fabs(minutes), std::fabs(seconds), hemisphere};
}

std::pair<double, std::string> degrees_to_decimal(double degrees, double minutes, double seconds,
                                                  std::string_view hemisphere) {
  double decimal = seconds / 3600 + minutes / 60 + degrees;
  // Only the hemisphere supplies the sign, so the parts must come in non-negative: 33, 52, 7.68
  // and "South" give about -33.8688.
  if (hemisphere == "West" || hemisphere == "South") decimal = -decimal;
  if (hemisphere == "West" || hemisphere == "East") return {decimal, "longitude"};
  if (hemisphere == "North" || hemisphere == "South") return {decimal, "latitude"};
  return {decimal, "Unkown Hemisphere"};
}

ValueMap get_location(std::string_view latitude, std::string_view longitude, std::string_view site) {
  if (latitude == "Unsupported" || trim(latitude).empty() || trim(longitude).empty()) {
    consoleLine("Latitude and longitude not available on this device!");
    return {};
  }
  console("lat and long:", latitude, longitude);
  auto coordinate = [](std::string_view text) {
    const auto value = parseReal(text);
    if (!value) throw LgxError("not a coordinate: " + std::string(text));
    return *value;
  };
  const DegreeForm lat = decimal_to_degrees(coordinate(latitude), "latitude");
  const DegreeForm lon = decimal_to_degrees(coordinate(longitude), "longitude");
  return {
      {"latitude_degree", lat.degrees},   {"latitude_minute", lat.minutes},   {"latitude_second", lat.seconds},
      {"latitude_hemisphere", lat.hemisphere}, {"longitude_degree", lon.degrees}, {"longitude_minute", lon.minutes},
      {"longitude_second", lon.seconds},  {"longitude_hemisphere", lon.hemisphere}, {"site", std::string(site)},
  };
}

}  // namespace orvakit::lgx
