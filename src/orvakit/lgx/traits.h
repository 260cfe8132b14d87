#pragma once
// Decoding of the trait integer and conversions of geographic coordinates.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "orvakit/util/value.h"

#include "orvakit/lgx/lgx_error.h"

namespace orvakit::lgx {

// hasMaxStream, has35VExcitation, hasPCBTestButton, hasGSMRadio, each 0 or 1; all 0 for a
// trait of 0 or below.
std::array<int, 4> ParseTraits(long long trait);

// Degrees, minutes and seconds as non-negative reals (not rounded) and the hemisphere.
struct DegreeForm {
  double degrees = 0;
  double minutes = 0;
  double seconds = 0;
  std::string hemisphere;  // "North", "South", "East", "West", or "???" for an unknown kind
};

// `kind` is "latitude" or "longitude". Fails with std::invalid_argument for a value that is
// not a finite number.
DegreeForm decimal_to_degrees(double decimal, std::string_view kind);
// The decimal coordinate and its kind: "longitude" for East and West, "latitude" for North
// and South, "Unkown Hemisphere" for any other name.
std::pair<double, std::string> degrees_to_decimal(double degrees, double minutes, double seconds,
                                                  std::string_view hemisphere);

// The row of the device database's location table: latitude_* and longitude_* (degree,
// minute, second, hemisphere) and site; empty when the logger knows no position. Fails with
// std::invalid_argument for coordinates that are not numbers.
ValueMap get_location(std::string_view latitude, std::string_view longitude, std::string_view site);

}  // namespace orvakit::lgx
