/*
 * Checks the sensors that send several measurements packed into one raw integer. A raw value is
 * sliced into bit fields, each field is converted by its model's own scale, and further types such
 * as Fahrenheit or percentages follow from those results. The tests look at the stages separately:
 * cooked values, the sliced fields, and the validity flags, which depend on the raw value and on
 * the single fields. Known scans come first, and a long column then compares each conversion with
 * the same formula written out in the test.
 */
#include "sensorlib/digital.h"

#include <gtest/gtest.h>

#include "cook_support.h"

namespace sensorlib {
namespace {

using test::cookRaw;
using test::expectValues;

// Names the calibration set that turns permittivity or a raw count into water content.
const AllCoefs kMineral = {{VOLWATER, std::string("mineral")}};

// Packs the three fields of the KT and LX models.
std::int64_t pack(std::int64_t count, std::int64_t temperature, std::int64_t conductivity) {
  // The count fills bits 0 to 11, conductivity bits 12 to 21 and temperature bits 22 to 31, which
  // is not the order of the parameters. Nothing is masked, so a count above 4095 or another field
  // above 1023 would spill into its neighbour. The 64-bit type matters, as 1023 << 22 does not fit
  // a signed 32-bit integer.
  return count | (conductivity << 12) | (temperature << 22);
}

TEST(DigitalSensors, FieldsAndConversionsOfKnownScans) {
  struct Case {
    Sensor* sensor;
    std::vector<std::int64_t> raw;
    AllCoefs coefs;
    TypeId type;
    std::vector<double> expected;
    double tolerance;
  };
  Sensor_KT3 kt3;
  Sensor_KT2 kt2;
  Sensor_KT4 kt4;
  Sensor_LX127 lx127;
  Sensor_LX124 lx124;
  Sensor_LX126 lx126;
  Sensor_LX7 lx7;
  Sensor_RHQ rhq;
  const std::vector<std::int64_t> five = {14962914, 287531568, 103039361, 316924521, 488800872};
  // Raw 1740636667 holds count 507 and temperature code 415: permittivity is 507 / 50 = 10.14 and
  // temperature (415 - 400) / 10 = 1.5. Above code 900 the excess counts five times, so 901 acts
  // as 905 and gives 50.5; conductivity code 1022 likewise becomes 700 + 5 x 322 = 2310, or 23.1.
  // Scales differ between models: LX124 divides the temperature code by 10 with no offset, and
  // LX126 reads conductivity code 1023 as 102.3 where LX127 reads 250 as 2.5.
  const std::vector<Case> cases = {
      {&kt3, {1740636667, 287531568}, kMineral, DIELECTPERM, {10.14, 11.2}, 1e-12},
      {&kt3, {1740636667, 287531568}, kMineral, VOLWATER, {0.1910203601992, 0.2110891904}, 1e-13},
      {&kt3, {1740636667, 287531568}, kMineral, TEMPC, {1.5, -33.2}, 1e-12},
      {&kt3, {1740636667, 287531568}, kMineral, EC, {0.0, 5.66}, 1e-12},
      {&kt3, {1740636667}, kMineral, PERVOLWATER, {19.10203601992}, 1e-11},
      {&kt2, five, kMineral, VOLWATER, {0.0681443652544, 0.2110891904, 0.1411935919, 0.2316564678872, 0.2313045044224}, 1e-13},
      {&kt4, five, kMineral, VOLWATER,
       {0.07555994965312, 0.24842974592, 0.16479999937, 0.27261177932456, 0.27219987069952}, 1e-13},
      {&kt4, {1841217537}, kMineral, EC, {46.74847432275121}, 1e-12},
      {&kt4, {1841217537}, kMineral, MICROMOHS, {46748.47432275121}, 1e-9},
      // Temperature codes 900, 901, 1022: a step of 0.5 °C above 900.
      {&kt3, {pack(1, 900, 0), pack(1, 901, 0), pack(1, 1022, 0), pack(1, 1023, 0)}, {}, TEMPC, {50.0, 50.5, 111.0, 111.5}, 1e-12},
      {&kt3, {pack(1, 900, 0)}, {}, TEMPF, {122.0}, 1e-12},
      // Conductivity codes 700, 701, 1022: a step of 0.05 dS/m above 700.
      {&kt3, {pack(1, 0, 700), pack(1, 0, 701), pack(1, 0, 1022)}, {}, EC, {7.0, 7.05, 23.1}, 1e-12},
      {&kt3, {pack(4094, 0, 0)}, {}, DIELECTPERM, {81.88}, 1e-12},
      {&lx127, {500, 600}, kMineral, VOLWATER, {-0.084, 0.025}, 1e-12},
      {&lx124, {500, 600}, kMineral, VOLWATER, {-0.084, 0.025}, 1e-12},
      {&lx126, {500, 600}, kMineral, VOLWATER, {-0.084, 0.025}, 1e-12},
      {&lx7, {2596275006, 3596275007}, kMineral, VOLWATER, {0.2757, 3.06719}, 1e-12},
      {&lx7, {2596275006, 3596275007}, kMineral, TEMPC, {21.9, 45.7}, 1e-12},
      {&lx127, {pack(500, 619, 250)}, kMineral, EC, {2.5}, 1e-12},
      {&lx124, {pack(500, 1023, 0)}, {}, TEMPC, {102.3}, 1e-12},
      {&lx126, {pack(500, 0, 1023)}, {}, EC, {102.3}, 1e-12},
      {&lx127, {pack(500, 0, 0)}, {{VOLWATER, std::string("rockwool")}}, VOLWATER, {-0.16 + 0.000141 * 500 + 5.15e-07 * 250000}, 1e-12},
      {&rhq, {100, 200}, {}, TEMPC, {-35.55, -31.55}, 1e-12},
      {&rhq, {1000 | (200 << 12)}, {}, RELHUMID, {0.902697}, 1e-12},
      {&rhq, {1000 | (200 << 12)}, {}, WATERACT, {0.902697}, 1e-12},
      {&rhq, {1000 | (200 << 12)}, {}, PERRELHUMID, {90.2697}, 1e-10},
  };
  for (const Case& c : cases) {
    test::Cooked cooked = cookRaw(*c.sensor, c.raw, c.coefs);
    expectValues(cooked.values[c.type], c.expected, c.tolerance, c.sensor->sensorName() + " " + dataType(c.type).name);
  }
}

TEST(DigitalSensors, SlicedFieldsOfThePackedLayout) {
  Sensor_KT3 kt3;
  test::Cooked cooked = cookRaw(kt3, {1740636667, 287531568});
  EXPECT_EQ(cooked.chopped[DIELECTPERM], (std::vector<std::int64_t>{507, 560}));
  // Water content is derived from permittivity, so both report the same sliced count.
  EXPECT_EQ(cooked.chopped[VOLWATER], (std::vector<std::int64_t>{507, 560}));
  EXPECT_EQ(cooked.chopped[TEMPC], (std::vector<std::int64_t>{415, 68}));
  EXPECT_EQ(cooked.chopped[EC], (std::vector<std::int64_t>{0, 566}));
  Sensor_LX7 lx7;
  cooked = cookRaw(lx7, {2596275006, 3596275007}, kMineral);
  EXPECT_EQ(cooked.chopped[VOLWATER], (std::vector<std::int64_t>{830, 3391}));
  EXPECT_EQ(cooked.chopped[TEMPC], (std::vector<std::int64_t>{619, 857}));
  // The conductivity position is still sliced for the chopped view, but KT2 and LX-7 cook no conductivity.
  EXPECT_EQ(lx7.getSliced(rawColumn({3596275007}))[TERTIARY](0), 428);
  Sensor_KT2 kt2;
  // count() is used because the index operator would add an empty entry for the missing type.
  EXPECT_EQ(cookRaw(kt2, {287531568}).values.count(EC), 0u);
  // The variable still holds the LX-7 run from above.
  EXPECT_EQ(cooked.values.count(EC), 0u);
  EXPECT_EQ(cooked.values.count(MILLIMOHS), 0u);
}

TEST(DigitalSensors, ValidityOfRawValuesAndFields) {
  Sensor_KT3 kt3;
  // Raw 0 is no reading; a field with every bit set is out of range.
  test::Cooked cooked = cookRaw(kt3, {0, pack(1, 1023, 0), pack(1, 1022, 1022), pack(4095, 400, 0)}, kMineral);
  for (TypeId type : {DIELECTPERM, VOLWATER, TEMPC, EC, PERVOLWATER, TEMPF, MICROMOHS}) {
    EXPECT_EQ(cooked.valid[type][0], 0) << dataType(type).name;
  }
  EXPECT_EQ(cooked.valid[TEMPC], (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(cooked.valid[TEMPF], (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(cooked.valid[EC], (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(cooked.valid[DIELECTPERM], (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(cooked.valid[VOLWATER], (std::vector<int>{0, 1, 1, 0}));

  Sensor_LX127 lx;
  // The lower limit of 450 applies to conductivity too, although its own field is 0 in all three
  // scans.
  cooked = cookRaw(lx, {449, 450, 500}, kMineral);
  EXPECT_EQ(cooked.valid[VOLWATER], (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(cooked.valid[EC], (std::vector<int>{0, 1, 1}));
  // Results are not limited: a negative water content stays valid.
  EXPECT_LT(cooked.values[VOLWATER][2], 0.0);

  Sensor_RHQ rhq;
  cooked = cookRaw(rhq, {0, 1});
  EXPECT_EQ(cooked.valid[RELHUMID], (std::vector<int>{0, 1}));
}

TEST(DigitalSensors, CalibrationSetsPerModel) {
  EXPECT_EQ(Sensor_KT3().defaultCoefs()[VOLWATER].size(), 4u);
  EXPECT_EQ(Sensor_KT2().defaultCoefs()[VOLWATER].size(), 4u);
  // A named model, because kt4 is held by reference over several lines and must not refer into a
  // temporary that is already destroyed.
  const Sensor_KT4 model;
  const auto& kt4 = model.defaultCoefs()[VOLWATER];
  EXPECT_EQ(kt4.size(), 2u);
  EXPECT_EQ(kt4.count("soilless"), 1u);
  EXPECT_EQ(kt4.count("rockwool"), 0u);
  EXPECT_EQ(Sensor_LX7().defaultCoefs()[VOLWATER].size(), 4u);
  EXPECT_EQ(Sensor_RHQ().defaultCoefs()[VOLWATER].count("standard"), 1u);
  Sensor_KT4 sensor;
  // The set exists for other models but not for KT4, so choosing it throws instead of falling
  // back.
  EXPECT_THROW(cookRaw(sensor, {287531568}, {{VOLWATER, std::string("rockwool")}}), LookupError);
  EXPECT_EQ(Sensor_KT3().equationExplanation(), "x is in terms of Apparent Dielectric Permittivity (\u03b5a)");
  EXPECT_EQ(Sensor_LX124().equationExplanation(), "x is in terms of raw volumetric water content");
  EXPECT_EQ(Sensor_RHQ().outputType(), "digital");
}

// A long history: every scan takes its own branch of the piecewise conversions.
TEST(DigitalSensors, LongColumnOfKT3Scans) {
  const std::int64_t n = 100000;
  std::vector<std::int64_t> raw(n);
  // Every 97th scan is raw 0. The other scans stay within their fields, with counts from 200 to
  // 3199, and the factor 7 makes the conductivity code move apart from the temperature code.
  for (std::int64_t i = 0; i < n; ++i) raw[i] = i % 97 == 0 ? 0 : pack(200 + i % 3000, i % 1024, (i * 7) % 1024);
  Sensor_KT3 kt3;
  test::Cooked cooked = cookRaw(kt3, raw, kMineral);
  // A KT3 scan cooks to ten rows, one for each type.
  EXPECT_EQ(cooked.rows, static_cast<std::size_t>(n) * 10);
  // 900 and 901 stand on either side of the temperature break, 1022 and 1023 are the last valid
  // code and the refused one, and 48500 is 97 x 500, a scan with raw 0.
  for (std::int64_t i : {1LL, 900LL, 901LL, 1022LL, 1023LL, 48500LL, 54321LL, 99999LL}) {
    const std::int64_t code = i % 1024, ec = (i * 7) % 1024, count = 200 + i % 3000;
    const bool rawOk = i % 97 != 0;
    const double t = code <= 900 ? (code - 400.0) / 10.0 : (900.0 + 5.0 * (code - 900.0) - 400.0) / 10.0;
    const double e = ec <= 700 ? ec / 100.0 : (700 + 5 * (ec - 700)) / 100.0;
    const double d = 2.0 * count / 100.0;
    // A raw 0 is still converted, only flagged invalid: its fields are 0, which gives (0 - 400) /
    // 10 = -40 degrees, conductivity 0 and the constant term -0.053 for water content.
    EXPECT_DOUBLE_EQ(cooked.values[TEMPC][i], rawOk ? t : -40.0) << i;
    EXPECT_DOUBLE_EQ(cooked.values[EC][i], rawOk ? e : 0.0) << i;
    EXPECT_NEAR(cooked.values[VOLWATER][i], rawOk ? -0.053 + 0.0292 * d - 0.00055 * d * d + 4.3e-06 * d * d * d : -0.053, 1e-12) << i;
    EXPECT_EQ(cooked.valid[TEMPC][i], rawOk && code != 1023 ? 1 : 0) << i;
    EXPECT_EQ(cooked.valid[EC][i], rawOk && ec != 1023 ? 1 : 0) << i;
  }
}

}  // namespace
}  // namespace sensorlib
