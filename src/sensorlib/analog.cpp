/*
 * Sets up each analog model in its constructor and turns converter counts into physical values in
 * its cook methods. Most cook methods hand sliceAndValidate a field position and a formula; the
 * formula receives the sliced column, converts it to doubles and works on all scans at once. The
 * soil water contents go through polynomialOfField instead, with the coefficients the caller
 * passes. A derived model's constructor runs after its parent's, so it assigns only what differs
 * and keeps the rest.
 */
#include "sensorlib/analog.h"

#include <cmath>

namespace sensorlib {

namespace {

// Sets the caller's two members through references, always as a pair. A model that doesn't call
// this keeps whatever its parent class left in them.
void offerOnLG2(bool& allPorts, bool& commPort) { allPorts = commPort = true; }

}  // namespace

Sensor_Analog::Sensor_Analog() { outputType_ = "analog"; }

// ---- millivolt inputs ----

Sensor_MILLIVOLT3000::Sensor_MILLIVOLT3000() {
  sensorNum_ = 247;
  sensorName_ = "Millivolt (0-3000 mV input)";
  outputs_ = {MILLIVOLT};
  rawValid_ = {0, 4095};
  millivolt_ = 3000.0;
  offerOnLG2(LG2AllPorts_, LG2CommPort_);
}

// The parent constructor has already set the output, the 0 to 4095 count range and both LG2 flags.
// Halving millivolt_ halves the result: count 2048 gives 750 mV here and 1500 mV in the parent.
Sensor_MILLIVOLT1500::Sensor_MILLIVOLT1500() {
  sensorNum_ = 246;
  sensorName_ = "Millivolt (0-1500 mV input)";
  millivolt_ = 1500.0;
}

Sensor_MILLIVOLT5V::Sensor_MILLIVOLT5V() {
  sensorNum_ = 243;
  sensorName_ = "Millivolt (5V Excitation)";
  // millivolt_ keeps the parent's 3000.0, so counts scale exactly as they do there.
  hidden_ = true;
}

// ---- water potential ----

Sensor_WP6::Sensor_WP6() {
  sensorNum_ = 248;
  sensorName_ = "WP-6 Water Potential";
  outputs_ = {KILOPASCAL};
  rawValid_ = {1400, 2500};
  precOverride_ = {{KILOPASCAL, "x.xx"}};
}

CookResult Sensor_WP6::cookKILOPASCAL(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& field) {
    const Values f = real(field);
    // The quadratic is the logarithm of the potential's magnitude; the exponential undoes it and
    // the minus sign makes the result negative. Count 1400 gives x = 8.60 and about -5447 kPa,
    // count 2500 gives x = 2.09 and about -8.1 kPa.
    const Values x = 6.43e-06 * f.square() - 0.031 * f + 39.4;
    return Values(-eachValue(x, [](double v) { return std::exp(v); }));
  });
}

Sensor_GM4::Sensor_GM4() {
  sensorNum_ = 242;
  sensorName_ = "GM-4 Water Potential";
  outputs_ = {KILOPASCAL};
  rawValid_ = {0, 3960};
  hidden_ = true;
}

CookResult Sensor_GM4::cookKILOPASCAL(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& f) {
    // Scales the count to millivolts first, then to kilopascal: 3960 becomes 2900.4 mV and about
    // -247.6 kPa.
    return Values(-1 * real(f) * (3000.0 / 4096.0) * (239.0 / 2800.0));
  });
}

// ---- light and temperature ----

Sensor_SRX::Sensor_SRX() {
  sensorNum_ = 250;
  sensorName_ = "SRX Solar Radiation";
  outputs_ = {SOLARRAD};
  rawValid_ = {0, 956};
}

CookResult Sensor_SRX::cookSOLARRAD(const RawColumn& raw, const CoefMap&) const {
  // Each count is worth about 1.831, so the highest valid count, 956, comes to about 1750.
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& f) { return Values(real(f) * (1500.0 / 4096.0 * 5.0)); });
}

Sensor_PQF::Sensor_PQF() {
  sensorNum_ = 245;
  sensorName_ = "PQF PAR Photon Flux";
  outputs_ = {PAR};
  rawValid_ = {0, 2731};
}

CookResult Sensor_PQF::cookPAR(const RawColumn& raw, const CoefMap&) const {
  // The factor equals the one of the SRX; the limit of 2731 counts corresponds to about 5000.6.
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& f) { return Values(real(f) * (1500.0 / 4096.0) * 5.0); });
}

Sensor_TPX::Sensor_TPX() {
  sensorNum_ = 251;
  sensorName_ = "TPX Temperature";
  outputs_ = {TEMPC};
  rawValid_ = {5, 4090};
  offerOnLG2(LG2AllPorts_, LG2CommPort_);
}

CookResult Sensor_TPX::cookTEMPC(const RawColumn& raw, const CoefMap&) const {
  // Thermistor: a cubic in the logarithm of the resistance ratio.
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& f) {
    // The valid counts 5 to 4090 keep the ratio between 818 and 0.0012, where the logarithm is
    // finite. Count 0 would divide by zero and count 4095 would take the logarithm of 0. Near
    // mid-scale the ratio is 1 and x is 0, which leaves 25.02 °C.
    const Values x = eachValue(4095.0 / real(f) - 1, [](double v) { return std::log(v); });
    return Values(25.01914 + x * (-22.8437 + x * (1.532076 - 0.08372 * x)));
  });
}

// ---- soil moisture ----

Sensor_MZ4::Sensor_MZ4() {
  sensorNum_ = 249;
  sensorName_ = "MZ-4 Soil Moisture";
  outputs_ = {VOLWATER, DIELECTPERM};
  rawValid_ = {375, 1700};
  // The same slice is listed twice so that each output has its own entry in slicedValid_: the
  // water content is read as PRIMARY, the permittivity as SECONDARY with the lower limit of 1535.
  bits_ = {{0, 32}, {0, 32}};
  slicedValid_ = {FieldRange{375, 1700}, FieldRange{375, 1535}};
  cookedValid_ = {{DIELECTPERM, CookedRange{std::nullopt, 51.6}}};
  defaultCoefs_ = {{VOLWATER,
                    {{"mineral", {{"A", -1.92}, {"B", 0.0049}, {"C", -3.95e-06}, {"D", 1.17e-09}}},
                     {"potting", {{"A", -0.0303}, {"B", -8.99e-05}, {"C", 3.78e-07}}},
                     {"perlite", {{"A", -0.245}, {"B", 0.000489}}}}}};
  offerOnLG2(LG2AllPorts_, LG2CommPort_);
}

CookResult Sensor_MZ4::cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const {
  return polynomialOfField(PRIMARY, raw, coefs);
}

CookResult Sensor_MZ4::cookDIELECTPERM(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(SECONDARY, raw, [](const RawColumn& field) {
    const Values f = real(field);
    const Values f3 = eachValue(f, [](double v) { return std::pow(v, 3); });
    const Values f4 = eachValue(f, [](double v) { return std::pow(v, 4); });
    // The quartic reaches about 51.5 at count 1535, just under the cooked limit of 51.6, so the
    // two limits agree and should be changed together.
    return Values(7.457 - 0.06691 * f + 0.000189 * f.square() - 1.969e-07 * f3 + 7.449e-11 * f4);
  });
}

Sensor_MZ2::Sensor_MZ2() {
  sensorNum_ = 252;
  sensorName_ = "MZ-2 Soil Moisture";
  outputs_ = {VOLWATER, DIELECTPERM};
  rawValid_ = {290, 1425};
  // The cooked range matters because the permittivity formula has a pole inside the raw range,
  // between counts 1300 and 1310.
  cookedValid_ = {{DIELECTPERM, CookedRange{0.0, 128.0}}};
  precOverride_ = {{PERVOLWATER, "x.x"}, {VOLWATER, "x.xxx"}};
  defaultCoefs_ = {{VOLWATER,
                    {{"mineral", {{"A", -0.481}, {"B", 0.00085}}},
                     {"potting", {{"A", -0.696}, {"B", 0.0013}}},
                     {"rockwool", {{"A", -0.183}, {"B", 0.000137}, {"C", 6.28e-07}}},
                     {"perlite", {{"A", -0.314}, {"B", 0.000881}, {"C", -1.3e-07}}}}}};
  offerOnLG2(LG2AllPorts_, LG2CommPort_);
}

CookResult Sensor_MZ2::cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const {
  return polynomialOfField(PRIMARY, raw, coefs);
}

CookResult Sensor_MZ2::cookDIELECTPERM(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& field) {
    const Values f = real(field);
    const Values f3 = eachValue(f, [](double v) { return std::pow(v, 3); });
    // The cubic gives the reciprocal of the permittivity. Count 290 yields about 1.52; count 1300
    // yields about 607 and count 1425 about -22, both outside the cooked range of 0 to 128.
    return Values(1.0 / (-1.1057e-09 * f3 + 3.575e-06 * f.square() - 0.0039557 * f + 1.53153));
  });
}

Sensor_MZ8::Sensor_MZ8() {
  sensorNum_ = 253;
  sensorName_ = "MZ-8 Soil Moisture";
  outputs_ = {VOLWATER};
  rawValid_ = {390, 1900};
  defaultCoefs_ = {{VOLWATER, {{"mineral", {{"A", -0.29}, {"B", 0.000424}}}}}};
  offerOnLG2(LG2AllPorts_, LG2CommPort_);
}

CookResult Sensor_MZ8::cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const {
  return polynomialOfField(PRIMARY, raw, coefs);
}

// Output, count range, LG2 flags and cookVOLWATER come from the MZ-8; the assignment replaces the
// parent's whole coefficient table.
Sensor_MZ6::Sensor_MZ6() {
  sensorNum_ = 254;
  sensorName_ = "MZ-6 Soil Moisture";
  defaultCoefs_ = {{VOLWATER, {{"mineral", {{"A", -0.376}, {"B", 0.000571}}}}}};
}

}  // namespace sensorlib
