/*
 * Reads single values out of coefficient maps and looks up named calibration sets. The numeric
 * readers all go through the optional coefNumber, so they agree on what counts as missing and what
 * is an error.
 */
#include "sensorlib/coefficients.h"

#include <fmt/format.h>

#include "sensorlib/errors.h"

namespace sensorlib {

std::optional<double> coefNumber(const CoefMap& coefs, const std::string& key) {
  auto it = coefs.find(key);
  if (it == coefs.end() || !it->second) return std::nullopt;
  const orvakit::Value& value = *it->second;
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* whole = std::get_if<long long>(&value)) return static_cast<double>(*whole);
  // Booleans count as numbers, so true reads as 1.0 and false as 0.0.
  if (const auto* truth = std::get_if<bool>(&value)) return *truth ? 1.0 : 0.0;
  throw ConversionError(fmt::format("Coefficient '{}' is not a number: '{}'", key, std::get<std::string>(value)));
}

double coefNumber(const CoefMap& coefs, const std::string& key, double fallback) {
  // The fallback covers a missing or empty key only; a text value still throws.
  return coefNumber(coefs, key).value_or(fallback);
}

double requireCoef(const CoefMap& coefs, const std::string& key) {
  std::optional<double> value = coefNumber(coefs, key);
  if (!value) throw LookupError(fmt::format("'{}'", key));
  return *value;
}

std::string coefText(const CoefMap& coefs, const std::string& key, const std::string& fallback) {
  auto it = coefs.find(key);
  if (it == coefs.end() || !it->second) return fallback;
  return orvakit::valueText(*it->second);
}

std::string coefMapText(const CoefMap& coefs) {
  std::string out = "{";
  bool first = true;
  // The map iterates in key order, so equal maps print the same line whatever order they were
  // filled in.
  for (const auto& [key, value] : coefs) {
    if (!first) out += ", ";
    first = false;
    out += "'" + key + "': ";
    if (!value) {
      out += "None";
    } else if (const auto* text = std::get_if<std::string>(&*value)) {
      out += "'" + *text + "'";
    } else if (const auto* truth = std::get_if<bool>(&*value)) {
      out += *truth ? "True" : "False";
    } else {
      out += orvakit::valueText(*value);
    }
  }
  return out + "}";
}

const Coefficients::Sets& Coefficients::operator[](TypeId type) const {
  // A single shared instance, so the returned reference stays valid after the call and sets_ is
  // not changed by the read.
  static const Sets standard = {{"standard", CoefMap{}}};
  auto it = sets_.find(type);
  return it == sets_.end() ? standard : it->second;
}

const CoefMap& Coefficients::set(TypeId type, const std::string& name) const {
  // For a type without sets this is the stand-alone "standard" entry: asking for "standard"
  // returns an empty map, any other name throws.
  const Sets& sets = (*this)[type];
  auto it = sets.find(name);
  if (it == sets.end()) {
    throw LookupError(fmt::format("'{}' is not a calibration set of {}", name,
                                  isTypeId(type) ? dataType(type).name : std::to_string(type)));
  }
  return it->second;
}

}  // namespace sensorlib
