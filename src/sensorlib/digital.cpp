/*
 * Configures the digital models and decodes their raw values, in which several measurements are
 * packed as bit fields. Constructors set the slices and limits, and cook methods pick a field by
 * position and apply a formula to it through sliceAndValidate or polynomialOfField. Some
 * measurements build on others: KT3 water content reads the cached permittivity, RHQ humidity the
 * cached temperature and water activity the cached humidity. Those sources must be cooked first,
 * from the same scans.
 */
#include "sensorlib/digital.h"

#include <cmath>

namespace sensorlib {

namespace {

// Count, temperature code, conductivity code.
const std::vector<Slice> kPackedBits = {{0, 11}, {22, 31}, {12, 21}};

// C and D are stored only when given. The test is for presence, not value, so an explicit 0.0, as
// in the LX-9 mineral set, still creates the key.
CoefMap polynomial(double a, double b, std::optional<double> c = std::nullopt, std::optional<double> d = std::nullopt) {
  CoefMap coefs = {{"A", a}, {"B", b}};
  if (c) coefs["C"] = *c;
  if (d) coefs["D"] = *d;
  return coefs;
}

}  // namespace

Sensor_Digital::Sensor_Digital() { outputType_ = "digital"; }

// ---- KT3, KT2, KT4 ----

Sensor_KT3::Sensor_KT3() {
  sensorNum_ = 122;
  sensorName_ = "KT3 Moisture/Temp/EC";
  outputs_ = {DIELECTPERM, TEMPC, EC};
  // The slice order defines PRIMARY, SECONDARY and TERTIARY, and outputs_ and slicedValid_ follow
  // it; here temperature comes second although its bits lie above those of conductivity.
  bits_ = kPackedBits;
  // A field with every bit set is out of range; a raw value of 0 is no reading.
  slicedValid_ = {FieldRange{0, 4094}, FieldRange{0, 1022}, FieldRange{0, 1022}};
  // There is no upper limit because the temperature and conductivity codes occupy the high bits
  // and make valid raw values large.
  rawValid_ = {1, std::nullopt};
  defaultCoefs_ = {{VOLWATER,
                    {{"mineral", polynomial(-0.053, 0.0292, -0.00055, 4.3e-06)},
                     {"rockwool", polynomial(0.00275, 0.0344, -0.000337)},
                     {"potting", polynomial(-0.247, 0.0724, -0.00206, 2.25e-05)},
                     {"perlite", polynomial(-0.0685, 0.0525, -0.00107)}}}};
  equationExplanation_ = "x is in terms of Apparent Dielectric Permittivity (εa)";
}

CookResult Sensor_KT3::cookDIELECTPERM(const RawColumn& raw, const CoefMap&) const {
  // Code 1000 gives a permittivity of 20, and the highest valid code, 4094, gives 81.88.
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& f) { return Values(2.0 * real(f) / 100.0); });
}

CookResult Sensor_KT3::cookTEMPC(const RawColumn& raw, const CoefMap&) const {
  // Above code 900 each step is 0.5 °C instead of 0.1 °C.
  return sliceAndValidate(SECONDARY, raw, [](const RawColumn& field) {
    const Values f = real(field);
    // Both branches meet at code 900, which gives 50.0 °C; 901 gives 50.5 °C and 1022 gives 111.0
    // °C. Code 400 is 0 °C. select computes both branches for the whole column and picks per scan.
    return Values((f <= 900).select((f - 400.0) / 10.0, (900.0 + 5.0 * (f - 900.0) - 400.0) / 10.0));
  });
}

CookResult Sensor_KT3::cookEC(const RawColumn& raw, const CoefMap&) const {
  // Above code 700 each step is 0.05 dS/m instead of 0.01 dS/m.
  return sliceAndValidate(TERTIARY, raw, [](const RawColumn& field) {
    const Values f = real(field);
    // Code 700 gives 7.00 dS/m, 701 gives 7.05 and the highest valid code, 1022, gives 23.10.
    return Values((f <= 700).select(f / 100.0, (700 + 5 * (f - 700)) / 100.0));
  });
}

CookResult Sensor_KT3::cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const {
  const Values& permittivity = cookCache().at(DIELECTPERM).values;
  // The formula ignores the sliced field and uses the cached permittivity; slicing still runs so
  // that PRIMARY's validation applies to the water content too.
  return sliceAndValidate(PRIMARY, raw, [&](const RawColumn&) { return calibrationPolynomial(permittivity, coefs); });
}

Sensor_KT2::Sensor_KT2() {
  sensorNum_ = 120;
  sensorName_ = "KT2 Moisture/Temp";
  // The empty third entry means that the TERTIARY field delivers no measurement.
  outputs_ = {DIELECTPERM, TEMPC, std::nullopt};
}

Sensor_KT4::Sensor_KT4() {
  sensorNum_ = 119;
  sensorName_ = "KT4 Moisture/Temp/EC";
  precOverride_ = {{EC, "x.xxx"}, {PWEC, "x.xxx"}, {PERVOLWATER, "x.x"}, {VOLWATER, "x.xxx"}};
  defaultCoefs_ = {{VOLWATER,
                    {{"mineral", polynomial(-0.0753, 0.0367, -0.000762, 5.89e-06)},
                     {"soilless", polynomial(-0.00895, 0.0295, -0.000577, 4.57e-06)}}}};
}

CookResult Sensor_KT4::cookEC(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(TERTIARY, raw, [](const RawColumn& f) {
    // Logarithmic code: every 215 steps multiply the conductivity by ten. Code 430 gives 0.1 and
    // code 645 gives 1.0.
    return Values(eachValue(real(f) / 215.0, [](double e) { return std::pow(10.0, e); }) / 1000.0);
  });
}

// ---- LX-9 and LX-7 ----

Sensor_LX127::Sensor_LX127() {
  sensorNum_ = 127;
  sensorName_ = "LX-9 Moisture/Temp/EC";
  outputs_ = {VOLWATER, TEMPC, EC};
  bits_ = kPackedBits;
  rawValid_ = {450, std::nullopt};
  defaultCoefs_ = {{VOLWATER,
                    {{"mineral", polynomial(-0.629, 0.00109, 0.0)},
                     {"potting", polynomial(-0.499, 0.00104)},
                     {"rockwool", polynomial(-0.16, 0.000141, 5.15e-07)},
                     {"perlite", polynomial(-0.503, 0.00122, -3.02e-07)}}}};
}

CookResult Sensor_LX127::cookTEMPC(const RawColumn& raw, const CoefMap&) const {
  // The offset of 400 allows temperatures below zero: code 650 gives 25.0 °C and code 0 gives
  // -40.0 °C.
  return sliceAndValidate(SECONDARY, raw, [](const RawColumn& f) { return Values((real(f) - 400) / 10.0); });
}

CookResult Sensor_LX127::cookEC(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(TERTIARY, raw, [](const RawColumn& f) { return Values(real(f) / 100.0); });
}

CookResult Sensor_LX127::cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const {
  return polynomialOfField(PRIMARY, raw, coefs);
}

Sensor_LX124::Sensor_LX124() {
  sensorNum_ = 124;
  sensorName_ = "LX-9 (High Temp)";
  equationExplanation_ = "x is in terms of raw volumetric water content";
}

CookResult Sensor_LX124::cookTEMPC(const RawColumn& raw, const CoefMap&) const {
  // Without the offset the 10-bit code spans 0 to 102.3 °C, reaching higher but not below zero;
  // code 250 gives 25.0 °C.
  return sliceAndValidate(SECONDARY, raw, [](const RawColumn& f) { return Values(real(f) / 10.0); });
}

Sensor_LX126::Sensor_LX126() {
  sensorNum_ = 126;
  sensorName_ = "LX-9 (Ext. EC Range)";
  precOverride_ = {{EC, "x.x"}};
}

CookResult Sensor_LX126::cookEC(const RawColumn& raw, const CoefMap&) const {
  // Steps of 0.1 instead of 0.01 widen the range tenfold at the cost of resolution, which matches
  // the single decimal in precOverride_.
  return sliceAndValidate(TERTIARY, raw, [](const RawColumn& f) { return Values(real(f) / 10.0); });
}

Sensor_LX7::Sensor_LX7() {
  sensorNum_ = 125;
  sensorName_ = "LX-7 Moisture/Temp";
  outputs_ = {VOLWATER, TEMPC, std::nullopt};
}

// ---- RHQ ----

Sensor_RHQ::Sensor_RHQ() {
  sensorNum_ = 159;
  sensorName_ = "RHQ RH/Temp";
  outputs_ = {TEMPC, RELHUMID, std::nullopt};
  // Temperature takes the low 12 bits and humidity the 8 bits above them, so humidity codes run
  // from 0 to 255.
  bits_ = {{0, 11}, {12, 19}};
  rawValid_ = {1, std::nullopt};
}

CookResult Sensor_RHQ::cookTEMPC(const RawColumn& raw, const CoefMap&) const {
  // Code 1600 gives 24.45 °C.
  return sliceAndValidate(PRIMARY, raw, [](const RawColumn& f) { return Values(0.04 * real(f) - 39.55); });
}

CookResult Sensor_RHQ::cookRELHUMID(const RawColumn& raw, const CoefMap&) const {
  // Linear humidity with its temperature compensation; T is the same scan's temperature.
  const Values& t = cookCache().at(TEMPC).values;
  return sliceAndValidate(SECONDARY, raw, [&t](const RawColumn& field) {
    const Values f = real(field);
    // The bracket is in percent and 0.01 makes it a fraction. Code 100 at 25 °C gives 0.536,
    // because the compensation term vanishes there; at 35 °C it adds 1.38 percent and gives
    // 0.5498.
    return Values(0.01 * (-4.0 + (f * (0.648 - 0.00072 * f) + (t - 25.0) * (0.01 + 0.00128 * f))));
  });
}

CookResult Sensor_RHQ::cookWATERACT(const RawColumn& raw, const CoefMap&) const {
  const Values& humidity = cookCache().at(RELHUMID).values;
  // Water activity is the humidity fraction unchanged; slicing SECONDARY gives it the validation
  // of the humidity field. As humidity itself needs the temperature, the cooking order is TEMPC,
  // RELHUMID, then this.
  return sliceAndValidate(SECONDARY, raw, [&humidity](const RawColumn&) { return humidity; });
}

}  // namespace sensorlib
