/*
 * A visitor gives each type a Value can hold its own text form.
 */
#include "orvakit/util/value.h"

#include <fmt/format.h>

namespace orvakit {

std::string valueText(const Value& value) {
  struct Printer {
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(long long v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      std::string text = fmt::format("{}", v);
      // A bare 3 becomes 3.0 and still reads as a real; exponents, nan and inf contain a searched
      // letter.
      return text.find_first_of(".eEn") == std::string::npos ? text + ".0" : text;
    }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Printer{}, value);
}

}  // namespace orvakit
