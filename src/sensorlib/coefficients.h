#pragma once
// Coefficient maps (calibration values by key) and the named calibration sets of a model.
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "orvakit/util/value.h"
#include "sensorlib/types.h"

namespace sensorlib {

// One calibration value. An empty optional is a key that is present but holds nothing (a NULL
// column of a calibration row); readers treat it like a missing key unless they say otherwise.
using CoefValue = std::optional<orvakit::Value>;
// Text keys to values; a whole calibration row may be passed, unknown keys are ignored.
using CoefMap = std::map<std::string, CoefValue>;

// The number under `key`: nothing when the key is missing or empty; ConversionError for a text.
std::optional<double> coefNumber(const CoefMap& coefs, const std::string& key);
double coefNumber(const CoefMap& coefs, const std::string& key, double fallback);
// The number under `key`; LookupError naming the key when it is missing or empty.
double requireCoef(const CoefMap& coefs, const std::string& key);
// The text under `key` (a number in its printed form), or `fallback` when missing or empty.
std::string coefText(const CoefMap& coefs, const std::string& key, const std::string& fallback);
// A coefficient map printed like a dictionary, for diagnostic lines: {'A': 1.0, 'soil': 'loam'}.
std::string coefMapText(const CoefMap& coefs);

// The calibration sets of a model, by measurement type: set name ("mineral") to coefficient map.
// Reading a type the map lacks yields the single set "standard" with no coefficients, and
// stores nothing.
class Coefficients {
 public:
  using Sets = std::map<std::string, CoefMap>;

  Coefficients() = default;
  Coefficients(std::initializer_list<std::pair<const TypeId, Sets>> sets) : sets_(sets) {}

  const Sets& operator[](TypeId type) const;
  bool contains(TypeId type) const { return sets_.count(type) != 0; }
  // The set `name` of `type`; LookupError when the type has no set of that name.
  const CoefMap& set(TypeId type, const std::string& name) const;
  bool empty() const { return sets_.empty(); }
  const std::map<TypeId, Sets>& all() const { return sets_; }

 private:
  std::map<TypeId, Sets> sets_;
};

}  // namespace sensorlib
