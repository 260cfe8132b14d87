#pragma once
// A small dynamic value for preference and settings maps: text, whole number, real or truth value.
#include <map>
#include <string>
#include <variant>

namespace orvakit {

using Value = std::variant<bool, long long, double, std::string>;
using ValueMap = std::map<std::string, Value>;

// Plain printed form: texts as they are, truth values as true/false, reals with a point.
std::string valueText(const Value& value);

}  // namespace orvakit
