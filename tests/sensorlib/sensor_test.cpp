/*
 * Tests the base Sensor mostly through a small derived model whose cooked values follow directly
 * from the raw ones. A raw reading is cut into bit fields, checked against the raw and field
 * ranges, and cooked into the model's outputs; companion types are then computed from the results
 * held in the sensor's cook cache. A companion operation therefore needs its source cooked first
 * on the same instance. The tests cover each stage alone, then whole cooks down to the finished
 * rows, and the errors raised when a type, a set or a source is missing.
 */
#include "sensorlib/sensor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cook_support.h"

namespace sensorlib {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::cookRaw;
using test::expectValues;

// A model whose base outputs are given, whose raw values are the cooked values of its first
// output (so the companion operations can be fed any value), and whose water content has sets.
class GivenSensor : public Sensor {
 public:
  explicit GivenSensor(std::vector<OptType> outputs) {
    sensorName_ = "Given";
    outputs_ = std::move(outputs);
    // Raw 0 fails here, below the minimum of 1, while raw 1000 passes here and fails on the field
    // limit of 999 in the next line. The companion test uses both to get invalid readings by
    // either route.
    rawValid_ = {1, 1000};
    slicedValid_ = {FieldRange{0, 999}, std::nullopt, std::nullopt};
    // Water content has a lower bound and no upper one. Types without an entry, such as TEMPC,
    // have no cooked range at all.
    cookedValid_ = {{VOLWATER, CookedRange{0.0, std::nullopt}}};
    defaultCoefs_ = {{VOLWATER, {{"mineral", {{"A", 1.0}, {"B", 2.0}}}}}};
  }
  CookResult cookKILOPASCAL(const RawColumn& raw, const CoefMap&) const override { return given(raw); }
  CookResult cookTEMPC(const RawColumn& raw, const CoefMap&) const override { return given(raw); }
  CookResult cookEC(const RawColumn& raw, const CoefMap&) const override { return given(raw); }
  CookResult cookRELHUMID(const RawColumn& raw, const CoefMap&) const override { return given(raw); }
  CookResult cookWATERACT(const RawColumn& raw, const CoefMap&) const override { return given(raw); }
  CookResult cookWINDSPEEDMPS(const RawColumn& raw, const CoefMap&) const override { return given(raw); }
  CookResult cookWINDGUSTS(const RawColumn& raw, const CoefMap&) const override { return given(raw); }
  // Unlike the other operations, this one uses the field itself, without the shift by 500, and
  // takes its coefficients from the caller.
  CookResult cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const override {
    return polynomialOfField(PRIMARY, raw, coefs);
  }
  CookResult cookDIELECTPERM(const RawColumn& raw, const CoefMap&) const override { return given(raw); }

 private:
  // Raw value r stands for r - 500, so negative values can be fed too.
  CookResult given(const RawColumn& raw) const {
    // Wrapping the result in Values evaluates the arithmetic inside the lambda, so a finished
    // column is returned and not a pending expression over real(f).
    return sliceAndValidate(PRIMARY, raw, [](const RawColumn& f) { return Values(real(f) - 500.0); });
  }
};

// Bit 0 is the lowest and both ends are included. The sample word is 68 * 2^22 + 566 * 2^12 + 560,
// so its three slices give back 560, 566 and 68.
TEST(KeepBits, CutsInclusiveSlices) {
  EXPECT_EQ(keepBits(287531568, 0, 11), 560);
  EXPECT_EQ(keepBits(287531568, 22, 31), 68);
  EXPECT_EQ(keepBits(287531568, 12, 21), 566);
  // A slice of 33 bits over the largest 32-bit value must not lose anything, which needs
  // arithmetic wider than 32 bits.
  EXPECT_EQ(keepBits(4294967295, 0, 32), 4294967295);
  EXPECT_EQ(keepBits(5, 0, 0), 1);
  RawColumn raw = rawColumn({0, 1, 287531568, 4294967295});
  RawColumn whole = keepBits(raw, 0, 32);
  EXPECT_TRUE((whole == raw).all());
  RawColumn temperature = keepBits(raw, 22, 31);
  // The column version cuts element by element. Ten set bits at the top of the largest word give
  // 1023.
  EXPECT_THAT(std::vector<std::int64_t>(temperature.begin(), temperature.end()), ElementsAre(0, 0, 68, 1023));
  // A reversed slice and one that reaches bit 64 are refused, not cut to fit.
  EXPECT_THROW(keepBits(1, 5, 4), LookupError);
  EXPECT_THROW(keepBits(1, 0, 64), LookupError);
}

TEST(SensorBase, DefaultsOfTheBaseModel) {
  Sensor base;
  EXPECT_EQ(base.sensorNum(), std::nullopt);
  EXPECT_EQ(base.sensorName(), "Unknown Sensor");
  ASSERT_EQ(base.bits().size(), 1u);
  EXPECT_EQ(base.bits()[0].first, 0);
  EXPECT_EQ(base.bits()[0].last, 31);
  // There are three field limits although the base model has one bit range, so the two lists need
  // not be equally long.
  EXPECT_EQ(base.slicedValid().size(), 3u);
  EXPECT_EQ(base.rawValid().min, 0);
  EXPECT_EQ(base.rawValid().max, std::nullopt);
  EXPECT_EQ(base.outputType(), "unknown");
  EXPECT_DOUBLE_EQ(base.millivolt(), 3000.0);
  EXPECT_EQ(base.equationExplanation(), "x is in terms of raw voltage output of the sensor");
  EXPECT_FALSE(base.hidden() || base.LG2AllPorts() || base.LG2CommPort() || base.accSensor());
  // Slices of every bit range, in order.
  GivenSensor given({TEMPC});
  // GivenSensor keeps the inherited range of bits 0 to 31, so its single slice is the whole word
  // unchanged.
  std::vector<RawColumn> sliced = given.getSliced(rawColumn({287531568}));
  ASSERT_EQ(sliced.size(), 1u);
  EXPECT_EQ(sliced[0](0), 287531568);
}

// The outputs come first, in their order and with their empty slots, followed by the companions of
// each output in turn. VOLWATER is added as a companion of DIELECTPERM in the first case, but not
// repeated in the second, where it is an output already.
TEST(SensorBase, TypesExpandWithCompanionsOnce) {
  struct Case {
    std::vector<OptType> outputs;
    std::vector<OptType> types;
  };
  const std::vector<Case> cases = {
      {{DIELECTPERM, TEMPC, EC}, {DIELECTPERM, TEMPC, EC, VOLWATER, PERVOLWATER, IPF, CPM, TEMPF, MILLIMOHS, MICROMOHS}},
      {{VOLWATER, DIELECTPERM}, {VOLWATER, DIELECTPERM, PERVOLWATER, IPF, CPM}},
      {{TEMPC, RELHUMID, std::nullopt}, {TEMPC, RELHUMID, std::nullopt, TEMPF, WATERACT, PERRELHUMID}},
      {{LRAIN}, {LRAIN, GRAIN, CUBICFEET, CUBICMETERS, MLITERS}},
      {{KILOPASCAL}, {KILOPASCAL, BAR, PF}},
      {{ANE_VALID, DIRECTION, WINDGUSTS, WINDSPEEDMPS},
       {ANE_VALID, DIRECTION, WINDGUSTS, WINDSPEEDMPS, WINDGUSTSKPH, WINDGUSTSMPH, WINDSPEEDKPH, WINDSPEEDMPH}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(GivenSensor(c.outputs).getTypes(), c.types);
  GivenSensor kt({DIELECTPERM, TEMPC, EC});
  // The result follows the order of getTypes(), not of the request, and PAR is dropped because the
  // model does not deliver it.
  EXPECT_THAT(kt.getCurrentOutputs({EC, TEMPF, PAR, VOLWATER}), ElementsAre(EC, VOLWATER, TEMPF));
}

TEST(SensorBase, ValidateCookedUsesTheTypeRangeAndRejectsNotANumber) {
  GivenSensor sensor({VOLWATER});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Values values(5);
  values << -0.5, 0.0, 2.0, nan, -inf;
  // The lower bound itself is valid, and 2.0 passes because there is no upper bound.
  Flags bounded = sensor.validateCooked(VOLWATER, values);
  EXPECT_THAT(std::vector<bool>(bounded.begin(), bounded.end()), ElementsAre(false, true, true, false, false));
  // Without a range even minus infinity is valid, but NaN is still rejected, so that check cannot
  // hang on a range being present.
  Flags unbounded = sensor.validateCooked(TEMPC, values);
  EXPECT_THAT(std::vector<bool>(unbounded.begin(), unbounded.end()), ElementsAre(true, true, true, false, true));
}

TEST(SensorBase, CompanionOperationsConvertTheCachedSource) {
  // Raw value r stands for the value r - 500 of the base output.
  struct Case {
    TypeId base;
    TypeId companion;
    std::vector<std::int64_t> raw;
    std::vector<double> expected;
    std::vector<int> valid;
  };
  // Raw 510 stands for 10 m/s. The divisor is 1/3.6 rounded up in its last digit, which leaves the
  // quotient slightly short of 36; writing 36 here would hide that.
  const double kph = 10 / 0.277777778;
  const double mph = 10 / 0.44704;
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {KILOPASCAL, BAR, {400}, {-1.0}, {1}},
      // 0 kPa is minus infinity and valid; a positive potential is not a number and invalid.
      {KILOPASCAL, PF, {400, 500, 600}, {3.0, -inf, 0.0}, {1, 1, 0}},
      {WINDSPEEDMPS, WINDSPEEDKPH, {510}, {kph}, {1}},
      {WINDSPEEDMPS, WINDSPEEDMPH, {510}, {mph}, {1}},
      {WINDGUSTS, WINDGUSTSKPH, {510}, {kph}, {1}},
      {WINDGUSTS, WINDGUSTSMPH, {510}, {mph}, {1}},
      {TEMPC, TEMPF, {460, 600}, {-40.0, 212.0}, {1, 1}},
      {RELHUMID, PERRELHUMID, {501}, {100.0}, {1}},
      {EC, MICROMOHS, {502}, {2000.0}, {1}},
      {EC, MILLIMOHS, {502}, {2.0}, {1}},
      // Out-of-range raw values carry their invalid flag to the companions.
      {TEMPC, TEMPF, {0, 1000}, {c2f(-500.0), c2f(500.0)}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Each case gets its own sensor, so no companion can pick up a source cached by an earlier
    // case.
    GivenSensor sensor({c.base});
    test::Cooked cooked = cookRaw(sensor, c.raw);
    const std::string what = dataType(c.companion).name;
    std::vector<double> actual = cooked.values[c.companion];
    // NaN equals nothing, itself included, so it is checked on its own and then replaced by the
    // 0.0 that holds its place in the table. The size test guards the access to index 2.
    if (c.companion == PF && actual.size() == 3) {
      EXPECT_TRUE(std::isnan(actual[2]));
      actual[2] = 0.0;
    }
    expectValues(actual, c.expected, 1e-12, what);
    EXPECT_EQ(cooked.valid[c.companion], c.valid) << what;
    // Companions keep the raw field of their source, not a converted value.
    EXPECT_EQ(cooked.chopped[c.companion], c.raw) << what;
  }
  // Just below 36, not 36 itself.
  EXPECT_LT(kph, 36.0);
  EXPECT_GT(kph, 35.9999999);
}

TEST(SensorBase, WaterContentCompanionsAndBasePlantAvailableWater) {
  // VOLWATER = 1 + 2x with the "mineral" set of GivenSensor, x the field.
  GivenSensor sensor({VOLWATER});
  test::Cooked cooked = cookRaw(sensor, {1, 2}, {{VOLWATER, std::string("mineral")}});
  // For x = 1 the water content is 1 + 2 * 1 = 3; the companions multiply it by 100 for
  // PERVOLWATER and CPM and by 12 for IPF.
  expectValues(cooked.values[VOLWATER], {3.0, 5.0}, 0, "VOLWATER");
  expectValues(cooked.values[PERVOLWATER], {300.0, 500.0}, 0, "PERVOLWATER");
  expectValues(cooked.values[IPF], {36.0, 60.0}, 0, "IPF");
  expectValues(cooked.values[CPM], {300.0, 500.0}, 1e-12, "CPM");
  // The base PAW operation (no model lists PAW): defaults 30 and 15.
  Values paw = sensor.cookPAW(rawColumn({1, 2}), {}).values;
  // No coefficients are passed, so the 3.0 is the VOLWATER result left by cookRaw above, which
  // must run first. The result is -80: values below the lower limit are not raised to zero.
  EXPECT_DOUBLE_EQ(paw(0), 100.0 * (3.0 - 15.0) / 15.0);
  paw = sensor.cookPAW(rawColumn({1, 2}), {{"fieldcapacity", 5.0}, {"permenantwiltingpoint", 1.0}}).values;
  // With limits 5 and 1, a water content of 5 gives 100 * (5 - 1) / (5 - 1).
  EXPECT_DOUBLE_EQ(paw(1), 100.0);
}

TEST(SensorBase, CookRowsCarryPortTimesFieldAndValidity) {
  GivenSensor sensor({TEMPC});
  RawData data(2, 2);
  // Filled row by row: each row is a time followed by its raw reading.
  data << 1000, 520, 2000, 0;
  std::vector<CookedRow> rows = sensor.cook(3, data, {});
  // Two readings times two types, TEMPC and its companion TEMPF. All rows of one type come before
  // those of the next, so index 2 is the first TEMPF row. The invalid reading still gets its row,
  // with flag 0.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (CookedRow{3, TEMPC, 1000, 1000, 20.0, 520, 0, 1}));
  EXPECT_EQ(rows[1], (CookedRow{3, TEMPC, 2000, 2000, -500.0, 0, 0, 0}));  // raw 0 is below rawValid
  EXPECT_EQ(rows[2].type, TEMPF);
  EXPECT_DOUBLE_EQ(rows[2].data, 68.0);
}

TEST(SensorBase, CookOfNothingGivesNoRows) {
  GivenSensor sensor({TEMPC});
  lg4c::test::captureConsole();
  // An empty input is reported on the console and is not an error.
  EXPECT_TRUE(sensor.cook(1, RawData(0, 2), {}).empty());
  EXPECT_EQ(lg4c::test::capturedConsole(), "Nothing to cook!\n");
}

TEST(SensorBase, CoefficientRuleAndItsFailures) {
  GivenSensor sensor({VOLWATER});
  // The caller's entry decides: none gives no coefficients, a text names one of the model's sets,
  // and a map is used as it is.
  EXPECT_TRUE(sensor.coefsFor(VOLWATER, {}).empty());
  EXPECT_EQ(sensor.coefsFor(VOLWATER, {{VOLWATER, std::string("mineral")}}).size(), 2u);
  CoefMap own = {{"A", 7.0}};
  EXPECT_EQ(sensor.coefsFor(VOLWATER, {{VOLWATER, own}}), own);
  // A set name for a type without sets leaves the operation without coefficients.
  EXPECT_TRUE(sensor.coefsFor(TEMPC, {{TEMPC, std::string("mineral")}}).empty());
  // An unknown set name fails when the type has sets, in contrast to the type without sets just
  // above.
  EXPECT_THROW(sensor.cook(1, rawData(rawColumn({1}), rawColumn({5})), {{VOLWATER, std::string("potting")}}), LookupError);

  // The "standard" read of a type without calibration sets stores nothing.
  const Coefficients& sets = sensor.defaultCoefs();
  EXPECT_EQ(sets[TEMPC].size(), 1u);
  EXPECT_TRUE(sets[TEMPC].at("standard").empty());
  // Must follow the reads of TEMPC above, since it shows that they left no entry behind.
  EXPECT_FALSE(sets.contains(TEMPC));
  EXPECT_EQ(sets[VOLWATER].count("mineral"), 1u);
  // A type that has stored sets does not get a "standard" one added.
  EXPECT_EQ(sets[VOLWATER].count("standard"), 0u);

  // A text where a number belongs.
  EXPECT_THROW(Sensor::calibrationPolynomial(valueColumn({1.0}), {{"A", std::string("one")}}), ConversionError);
  // A present but empty coefficient counts as missing.
  Values poly = Sensor::calibrationPolynomial(valueColumn({2.0}), {{"A", std::nullopt}, {"B", 3.0}, {"C", 1LL}});
  // With x = 2, A counts as 0, B gives 3 * 2 and C gives 1 * 4, together 10.
  EXPECT_DOUBLE_EQ(poly(0), 10.0);
}

TEST(SensorBase, MissingSourcesAndOperationsAreLookupErrors) {
  GivenSensor sensor({TEMPC});
  sensor.clearCookCache();
  // TEMPF is converted from the cached TEMPC, and the cache has just been emptied.
  EXPECT_THROW(sensor.cookTEMPF(rawColumn({1}), {}), LookupError);
  // EXPECT_THROW cannot look at the message, which has to name the missing operation.
  try {
    sensor.cookType(GDD, rawColumn({1}), {});
    ADD_FAILURE() << "no failure";
  } catch (const LookupError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cookGDD"));
  }
  EXPECT_THROW(sensor.cookType(MINDEW, rawColumn({1}), {}), LookupError);
  EXPECT_EQ(Sensor::cookOperationName(VOLWATER), "cookVOLWATER");
}

TEST(SensorBase, UnknownDataIsCookedAsRawAndInvalid) {
  Sensor base;
  lg4c::test::captureConsole();
  CookResult result = base.cookUNKNOWN(rawColumn({7, 9}), {});
  EXPECT_EQ(lg4c::test::capturedConsole(), "Warning:  Cooking unknown data!\n");
  EXPECT_DOUBLE_EQ(result.values(1), 9.0);
  // The raw numbers are passed on as values, but none is marked valid.
  EXPECT_FALSE(result.valid.any());
  EXPECT_EQ(result.sliced(0), 7);
}

TEST(SensorBase, CookThroughStopsAtTheWantedTypeAndValidatesIt) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  GivenSensor sensor({VOLWATER});
  lg4c::test::captureConsole();
  CookResult result = sensor.cookThrough(PERVOLWATER, rawColumn({1, 500}), {{VOLWATER, std::string("mineral")}});
  EXPECT_EQ(lg4c::test::capturedConsole(), "cooking: cookVOLWATER\ncooking: cookPERVOLWATER\n");
  // Raw 500 gives 1 + 2 * 500 = 1001, times 100 for percent.
  EXPECT_DOUBLE_EQ(result.values(1), 100100.0);
  // Just the source and the wanted type are cached; the later companions IPF and CPM were not
  // cooked.
  EXPECT_EQ(sensor.cookCache().size(), 2u);
  EXPECT_THROW(sensor.cookThrough(TEMPC, rawColumn({1}), {}), LookupError);
  // Validation of the wanted type: VOLWATER must be at least 0.
  Flags valid = GivenSensor({VOLWATER}).cookThrough(VOLWATER, rawColumn({1}), {{VOLWATER, CoefMap{{"A", -5.0}}}}).valid;
  // The raw value 1 is in range, so the flag comes from the cooked value: A alone gives -5, below
  // the bound of 0.
  EXPECT_FALSE(valid(0));
}

TEST(SensorBase, ConfiguredInstanceHoldsItsPort) {
  GivenSensor sensor({TEMPC});
  // Fills the cache of the original first, so the empty cache checked below shows that cooked
  // results do not travel to the configured instance.
  cookRaw(sensor, {520});
  std::unique_ptr<Sensor> port = sensor.configured(4, 122, "Mine");
  EXPECT_EQ(port->port(), 4);
  EXPECT_EQ(port->sensorNum(), 122);
  EXPECT_EQ(port->sensorName(), "Mine");
  EXPECT_TRUE(port->coefs().empty());
  EXPECT_EQ(port->cookCache().size(), 0u);
  EXPECT_EQ(port->outputs(), sensor.outputs());
  // Configuring yields a separate instance and leaves the original without a port.
  EXPECT_EQ(sensor.port(), std::nullopt);
}

}  // namespace
}  // namespace sensorlib
