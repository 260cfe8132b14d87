/*
 * Computes the derived products, one class per product. Each constructor names the produced type
 * and its inputs, and each cook method runs checkInputs before it indexes the columns, so the
 * positions used there must match the constructor's dependency list. Calibration values come from
 * the map passed to cook; defaultCoefs_ is not consulted as a fallback.
 */
#include "sensorlib/derived.h"

#include <fmt/format.h>

#include <cmath>
#include <numeric>

#include "orvakit/util/text.h"
#include "sensorlib/diagnostics.h"
#include "sensorlib/errors.h"
#include "sensorlib/sensor.h"

namespace sensorlib {

namespace {

std::string productName(TypeId measurement) {
  const std::string& description = dataType(measurement).description;
  // Without a "(" find returns npos and substr keeps the whole description.
  return orvakit::trim(description.substr(0, description.find('(')));
}

// A scan index of the degree-day range: `fallback` when the key is missing; 0 with a warning
// when it is present but empty.
long long gddIndex(const CoefMap& coefs, const std::string& key, long long fallback) {
  auto it = coefs.find(key);
  if (it == coefs.end()) return fallback;
  const CoefValue& value = it->second;
  const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
  // An empty text is treated like an empty value; any other text reaches requireCoef and throws
  // ConversionError.
  if (!value || (text && text->empty())) {
    detail::diagnostic(fmt::format("Warning {} was None!", key));
    return 0;
  }
  // Fractions are cut toward zero, so 12.9 becomes index 12.
  return static_cast<long long>(std::trunc(requireCoef(coefs, key)));
}

}  // namespace

DDP::DDP() : name_("base"), dependencies_{VOLWATER} {}

DDP::DDP(TypeId measurement, std::vector<TypeId> dependencies)
    : name_(productName(measurement)), measurement_(measurement), dependencies_(std::move(dependencies)) {}

void DDP::checkInputs(const std::vector<Values>& dependencyData) const {
  if (dependencyData.size() != dependencies_.size()) {
    throw LookupError(fmt::format("{} needs {} value columns, not {}", name_, dependencies_.size(), dependencyData.size()));
  }
  // Comparing with the first column is enough to prove all lengths equal, and the loop body never
  // runs for an empty list, so front() is not called on one.
  for (const Values& column : dependencyData) {
    if (column.size() != dependencyData.front().size()) {
      throw LookupError(fmt::format("The value columns of {} differ in length", name_));
    }
  }
}

// ---- plant available water ----

DDP_PAW::DDP_PAW() : DDP(PAW, {VOLWATER}) { defaultCoefs_ = {{"fieldcapacity", 100.0}, {"wiltingpoint", 0.0}}; }

Values DDP_PAW::cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const {
  checkInputs(dependencyData);
  const double fc = requireCoef(coefs, "fieldcapacity") / 100.0;
  const double wp = requireCoef(coefs, "wiltingpoint") / 100.0;
  // Equal limits would make the divisor below zero. With 30 and 10 percent, fc is 0.3 and wp is
  // 0.1, and a water content of 0.25 gives 0.75.
  if (fc == wp) {
    throw ValueError(fmt::format("Field capacity ({:f}) cannot be the same as the wiltingpoint ({:f})!", fc, wp));
  }
  detail::debugDiagnostic("coefs for PAW: " + coefMapText(coefs));
  return (dependencyData[0] - wp) / (fc - wp);
}

// ---- pore-water electrical conductivity ----

DDP_PWEC::DDP_PWEC() : DDP(PWEC, {EC, TEMPC, DIELECTPERM}) {}

Values DDP_PWEC::cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const {
  checkInputs(dependencyData);
  const double dry = requireCoef(coefs, "ddp");
  const Values& bulkEc = dependencyData[0];
  const Values& temperature = dependencyData[1];
  const Values& bulkPermittivity = dependencyData[2];
  // Permittivity of the pore water, falling with temperature: 80.3 at 20 °C and 78.45 at 25 °C.
  const Values porePermittivity = 80.3 - 0.37 * (temperature - 20);
  // At 25 °C, a bulk conductivity of 0.5, a bulk permittivity of 20 and an offset of 4.1 give
  // 78.45 * 0.5 / 15.9, about 2.47.
  return porePermittivity * bulkEc / (bulkPermittivity - dry);
}

// ---- growing degree-days ----

DDP_GDD::DDP_GDD() : DDP(GDD, {TEMPC}) {}

Values DDP_GDD::cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const {
  checkInputs(dependencyData);
  const Values& temperature = dependencyData[0];
  const long long n = temperature.size();
  long long start = gddIndex(coefs, "gdd_start", 0);
  const long long end = gddIndex(coefs, "gdd_end", n - 1);
  if (start > n) {
    detail::diagnostic("Warning!  gdd start was greater than the last tempc entry.  Defaulting to zero!");
    start = 0;
  }
  // end is exclusive, so end equal to n is allowed and includes the last scan. This check and the
  // next keep the segment below inside the column.
  if (end > n) throw LookupError(fmt::format("gdd_end ({}) is beyond the last scan ({})", end, n));
  if (start < 0 || end < 0) throw LookupError(fmt::format("No scan range from {} to {}", start, end));
  const double interval = requireCoef(coefs, "interval");
  const double tbase = requireCoef(coefs, "tbase");
  if (interval == 0) throw ZeroDivisionError("float division by zero");
  // Minutes per day over minutes per scan: an interval of 60 gives 24 readings.
  const double readingsPerDay = 1440 / interval;

  // Scans outside the range stay 0, including those after end; the total is not carried on.
  Values result = Values::Zero(n);
  if (start >= end) return result;
  // Scans colder than tbase add nothing rather than reducing the sum. The result is stored in a
  // Values so that partial_sum iterates over computed numbers.
  const Values above = (temperature.segment(start, end - start) - tbase).max(0.0);
  Values running(above.size());
  std::partial_sum(above.begin(), above.end(), running.begin());
  // With an interval of 720 there are 2 readings a day; temperatures 12, 8 and 14 over a base of
  // 10 add 2, 0 and 4, run to 2, 2 and 6, and give 1, 1 and 3 degree-days.
  result.segment(start, end - start) = running / readingsPerDay;
  return result;
}

// ---- daily light integral ----

DDP_ET0::DDP_ET0() : DDP(DLI, {PAR}) {}

Values DDP_ET0::cook(const std::vector<Values>& dependencyData, const CoefMap&) const {
  checkInputs(dependencyData);
  return dependencyData[0];
}

// ---- vapour pressure deficit ----

DDP_VPD::DDP_VPD() : DDP(VPD, {TEMPC, RELHUMID}) {}

Values DDP_VPD::cook(const std::vector<Values>& dependencyData, const CoefMap&) const {
  checkInputs(dependencyData);
  const Values& t = dependencyData[0];
  const Values& rh = dependencyData[1];
  // Saturation vapour pressure; at 25 °C it is about 3.17 kPa, so a humidity of 0.6 leaves a
  // deficit of about 1.27 kPa. Humidity must be a fraction, since a percentage would make the
  // result negative.
  const Values es = 0.611 * eachValue(17.502 * t / (t + 240.97), [](double v) { return std::exp(v); });
  const Values ea = rh * es;
  return es - ea;
}

// ---- water-content change ----

DDP_DELTA::DDP_DELTA() : DDP(DELTA, {VOLWATER}) {}

Values DDP_DELTA::cook(const std::vector<Values>& dependencyData, const CoefMap&) const {
  checkInputs(dependencyData);
  const Values& vwc = dependencyData[0];
  Values result = Values::Zero(vwc.size());
  // Subtracts the column shifted by one scan: 0.20, 0.25, 0.22 gives 0, 0.05, -0.03. The size test
  // keeps an empty column from asking for a length of -1.
  if (vwc.size() > 1) result.tail(vwc.size() - 1) = vwc.tail(vwc.size() - 1) - vwc.head(vwc.size() - 1);
  return result;
}

}  // namespace sensorlib
