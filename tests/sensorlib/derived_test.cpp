/*
 * Checks the products computed from columns that are already cooked, such as plant available water
 * and degree days. A product is looked up in the registry by type or by name, and its cook
 * receives the input columns in the order of dependencies() together with a map of coefficients.
 * Coefficients may be integers, doubles, empty strings or absent, and the tests pin down which of
 * these are accepted, which only warn and which throw. Warnings and dumps are compared as console
 * text, so capturing has to begin before the cook.
 */
#include "sensorlib/derived.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cook_support.h"
#include "sensorlib/registry.h"

namespace sensorlib {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::expectValues;

// The braces pick the iterator pair constructor, since iterators do not convert to double.
std::vector<double> asVector(const Values& values) { return {values.begin(), values.end()}; }

// The map only views the vector's memory; returning it as Values makes a copy that no longer
// depends on the vector.
Values column(const std::vector<double>& values) { return Eigen::Map<const Values>(values.data(), static_cast<Eigen::Index>(values.size())); }

// With a base of 50, only the scans at 0, 1, 15, 16 and 17 lie above it, by 4.2, 1.6, 0.3, 5.9 and
// 5.7.
const std::vector<double> kTemperatures = {54.2, 51.6, 47.6, 44.9, 42.1, 37.5, 37.2, 36.4, 34.2,
                                           34.7, 34.3, 35,   39,   43.5, 45.6, 50.3, 55.9, 55.7};

TEST(DerivedProducts, RegisteredProductsWithTheirInputs) {
  ASSERT_EQ(ddps().size(), 6u);
  std::vector<TypeId> measurements;
  for (const DDP* product : ddps()) measurements.push_back(*product->measurement());
  // The order is checked too, as callers that list the products see them in this sequence.
  EXPECT_THAT(measurements, ElementsAre(PAW, PWEC, GDD, DLI, VPD, DELTA));
  EXPECT_THAT(ddpNames(), ElementsAre("Plant Available Water", "Pore Water Electrical Conductivity", "Growing degree-day",
                                      "Daily Light Integral", "Vapor Pressure Deficit", "VWC Delta"));
  EXPECT_THAT(getDerivedDataProduct(PWEC).dependencies(), ElementsAre(EC, TEMPC, DIELECTPERM));
  EXPECT_THAT(getDerivedDataProduct(VPD).dependencies(), ElementsAre(TEMPC, RELHUMID));
  EXPECT_THAT(getDerivedDataProduct(DLI).dependencies(), ElementsAre(PAR));
  const CoefMap& pawDefaults = getDerivedDataProduct(PAW).defaultCoefs();
  EXPECT_EQ(coefNumber(pawDefaults, "fieldcapacity"), 100.0);
  EXPECT_EQ(coefNumber(pawDefaults, "wiltingpoint"), 0.0);
  EXPECT_TRUE(getDerivedDataProduct(GDD).defaultCoefs().empty());
  // Addresses are compared, so both lookups have to return the same registered object and not
  // equal copies.
  EXPECT_EQ(&getDerivedDataProductByName("VWC Delta"), &getDerivedDataProduct(DELTA));
  try {
    // ET0 has a type id but no registered product, and the message shows that id as a number.
    getDerivedDataProduct(ET0);
    ADD_FAILURE() << "no failure";
  } catch (const LookupError& error) {
    EXPECT_STREQ(error.what(), "Unknown ddp: 29!");
  }
  try {
    getDerivedDataProductByName("Reference Evapotranspiration");
    ADD_FAILURE() << "no failure";
  } catch (const LookupError& error) {
    EXPECT_STREQ(error.what(), "Unknown ddp: Reference Evapotranspiration!");
  }
}

TEST(DerivedProducts, PlantAvailableWaterFromCookedWaterContent) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  Sensor_MZ2 mz2;
  test::Cooked cooked = test::cookRaw(mz2, {850, 860, 870, 875, 880}, {{VOLWATER, std::string("mineral")}});
  const DDP& paw = getDerivedDataProduct(PAW);
  lg4c::test::captureConsole();
  // The two limits are percentages, while the water content is a fraction. The first count, 850,
  // cooks to 0.2415, and (0.2415 - 0.125) / (0.5 - 0.125) = 0.31067. One coefficient is an integer
  // and one a double, and the dump prints each in its own form.
  Values result = paw.cook({column(cooked.values[VOLWATER])}, {{"fieldcapacity", 50LL}, {"wiltingpoint", 12.5}});
  EXPECT_EQ(lg4c::test::capturedConsole(), "coefs for PAW: {'fieldcapacity': 50, 'wiltingpoint': 12.5}\n");
  expectValues(asVector(result), {0.3106666666666665, 0.3333333333333333, 0.35599999999999987, 0.3673333333333331, 0.3786666666666667},
               1e-15, "PAW");

  try {
    // Equal limits would make the divisor zero, so this case is refused with its own error before
    // a result is returned.
    paw.cook({valueColumn({0.2})}, {{"fieldcapacity", 30.0}, {"wiltingpoint", 30.0}});
    ADD_FAILURE() << "no failure";
  } catch (const ValueError& error) {
    EXPECT_STREQ(error.what(), "Field capacity (0.300000) cannot be the same as the wiltingpoint (0.300000)!");
  }
  // The product's default wilting point of 0 is not filled in by cook, so callers must merge the
  // defaults themselves. A coefficient that is present without a value fails in the same way.
  EXPECT_THROW(paw.cook({valueColumn({0.2})}, {{"fieldcapacity", 30.0}}), LookupError);
  EXPECT_THROW(paw.cook({valueColumn({0.2})}, {{"fieldcapacity", 30.0}, {"wiltingpoint", std::nullopt}}), LookupError);
  EXPECT_THROW(paw.cook({}, {{"fieldcapacity", 30.0}, {"wiltingpoint", 10.0}}), LookupError);
}

TEST(DerivedProducts, PoreWaterConductivityAndVapourPressureDeficit) {
  // The columns stand for EC, TEMPC and DIELECTPERM in that order; swapping them would give a
  // wrong number and no error.
  Values pwec = getDerivedDataProduct(PWEC).cook({valueColumn({0.06}), valueColumn({19.4}), valueColumn({10.4})}, {{"ddp", 6LL}});
  EXPECT_NEAR(pwec(0), 1.098027, 5e-7);
  // A zero denominator is no failure.
  pwec = getDerivedDataProduct(PWEC).cook({valueColumn({0.06}), valueColumn({19.4}), valueColumn({6.0})}, {{"ddp", 6.0}});
  EXPECT_TRUE(std::isinf(pwec(0)));
  EXPECT_THROW(getDerivedDataProduct(PWEC).cook({valueColumn({0.06}), valueColumn({19.4}), valueColumn({10.4})}, {}), LookupError);

  Values vpd = getDerivedDataProduct(VPD).cook({valueColumn({35.0, 20.0}), valueColumn({0.6, 1.0})}, {});
  EXPECT_NEAR(vpd(0), 2.25, 0.005);
  // Relative humidity is a fraction, so 1.0 is saturated air and leaves no deficit.
  EXPECT_DOUBLE_EQ(vpd(1), 0.0);
  // Two temperatures against one humidity: the input columns must have the same length.
  EXPECT_THROW(getDerivedDataProduct(VPD).cook({valueColumn({35.0, 20.0}), valueColumn({0.6})}, {}), LookupError);
}

TEST(DerivedProducts, DegreeDaysOverTheChosenScans) {
  const DDP& gdd = getDerivedDataProduct(GDD);
  // An interval of 60 minutes means 24 readings a day, so each excess over 50 is divided by 24 and
  // added to a running sum. Starting at scan 1 leaves out the 4.2 of scan 0. The sum stays at 1.6
  // / 24 until scan 15 adds 0.3, and scan 16 adds 5.9 to reach 7.8 / 24 = 0.325.
  std::vector<double> expected(18, 1.6 / 24);
  expected[0] = 0;
  expected[15] = (1.6 + 0.3) / 24;
  expected[16] = 0.325;
  expected[17] = 0;
  const CoefMap base = {{"tbase", 50LL}, {"interval", 60LL}, {"gdd_start", 1LL}};
  CoefMap withEnd = base;
  // The end is exclusive: scan 17 stays 0 despite its 55.7. Without an end the last scan is left
  // out as well, so both runs give the same column.
  withEnd["gdd_end"] = 17LL;
  expectValues(asVector(gdd.cook({column(kTemperatures)}, withEnd)), expected, 1e-12, "with end");
  expectValues(asVector(gdd.cook({column(kTemperatures)}, base)), expected, 1e-12, "without end");

  // Start beyond the data: a warning, and the sum starts at scan 0.
  CoefMap late = base;
  late["gdd_start"] = 19LL;
  lg4c::test::captureConsole();
  Values fromZero = gdd.cook({column(kTemperatures)}, late);
  EXPECT_EQ(lg4c::test::capturedConsole(),
            "Warning!  gdd start was greater than the last tempc entry.  Defaulting to zero!\n");
  // The sum now includes scan 0, which makes it 5.8 / 24 at scan 1.
  EXPECT_NEAR(fromZero(1), (4.2 + 1.6) / 24, 1e-12);

  // Present but empty values count as 0, with a warning each.
  CoefMap empty = base;
  empty["gdd_start"] = std::nullopt;
  empty["gdd_end"] = std::string();
  lg4c::test::captureConsole();
  Values none = gdd.cook({column(kTemperatures)}, empty);
  EXPECT_EQ(lg4c::test::capturedConsole(), "Warning gdd_start was None!\nWarning gdd_end was None!\n");
  // With start and end both 0 no scan is summed, but the result keeps one entry per input scan.
  EXPECT_EQ(none.size(), 18);
  EXPECT_TRUE((none == 0).all());

  CoefMap beyond = base;
  beyond["gdd_end"] = 19LL;
  // An end past the 18 scans throws, unlike a late start, which only warns.
  EXPECT_THROW(gdd.cook({column(kTemperatures)}, beyond), LookupError);
  CoefMap noBase = base;
  noBase.erase("tbase");
  EXPECT_THROW(gdd.cook({column(kTemperatures)}, noBase), LookupError);
  CoefMap noInterval = base;
  noInterval.erase("interval");
  EXPECT_THROW(gdd.cook({column(kTemperatures)}, noInterval), LookupError);
  CoefMap zero = base;
  zero["interval"] = 0LL;
  // A zero interval has its own error type, distinct from the one for a missing interval.
  EXPECT_THROW(gdd.cook({column(kTemperatures)}, zero), ZeroDivisionError);
}

TEST(DerivedProducts, WaterContentChangeAndLightIntegral) {
  Values delta = getDerivedDataProduct(DELTA).cook({valueColumn({54.2, 55.6, 56.6, 44.9, 47.1})}, {});
  // Each entry is the change from the scan before, 55.6 - 54.2 = 1.4, and the first has no
  // predecessor and is 0.
  expectValues(asVector(delta), {0.0, 1.4, 1.0, -11.7, 2.2}, 1e-12, "DELTA");
  EXPECT_EQ(getDerivedDataProduct(DELTA).cook({Values()}, {}).size(), 0);
  Values par = valueColumn({1.5, 700.0});
  // The light integral's cook passes its input through unchanged.
  EXPECT_TRUE((getDerivedDataProduct(DLI).cook({par}, {}) == par).all());
}

TEST(DerivedProducts, LongColumns) {
  const Eigen::Index n = 100000;
  Values t = Values::LinSpaced(n, 0.0, 99.999);
  Values result = getDerivedDataProduct(GDD).cook({t}, {{"tbase", 10.0}, {"interval", 15.0}});
  // 96 readings a day; degrees above 10 accumulate from scan 0 to n - 2.
  double sum = 0;
  // The sum stops before n - 1 because the last scan is excluded when no end is given.
  for (Eigen::Index i = 0; i < n - 1; ++i) sum += std::max(0.0, t(i) - 10.0);
  EXPECT_NEAR(result(n - 2), sum / 96.0, 1e-6);
  EXPECT_EQ(result(n - 1), 0.0);
  Values vwc = Values::LinSpaced(n, 0.1, 0.4);
  Values delta = getDerivedDataProduct(DELTA).cook({vwc}, {});
  // Evenly spaced input rises by 0.3 / (n - 1) at each step, so any inner entry would serve.
  EXPECT_NEAR(delta(n / 2), 0.3 / (n - 1), 1e-12);
}

}  // namespace
}  // namespace sensorlib
