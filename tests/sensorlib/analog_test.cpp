/*
 * Checks the sensors that deliver a single converter count, and the conversions from that count to
 * voltage, potential, radiation, temperature and water content. The tests pass columns of counts
 * through cookRaw and compare the values or validity flags of one type per case. A flag depends on
 * the limits of the raw count and, for some types, on the range of the cooked result as well, so
 * one count can be valid for one type and invalid for another. Water content also needs a
 * calibration set, chosen by name through the coefficients.
 */
#include "sensorlib/analog.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cook_support.h"

namespace sensorlib {
namespace {

using test::cookRaw;
using test::expectValues;

// Names the calibration set for water content. The tables below pass it to every model, including
// those checked for other types.
const AllCoefs kMineral = {{VOLWATER, std::string("mineral")}};

TEST(AnalogSensors, CountsBecomeMeasurements) {
  struct Case {
    Sensor* sensor;
    std::vector<std::int64_t> raw;
    TypeId type;
    std::vector<double> expected;
    double tolerance;
  };
  Sensor_MILLIVOLT3000 mv3000;
  Sensor_MILLIVOLT1500 mv1500;
  Sensor_MILLIVOLT5V mv5v;
  Sensor_WP6 wp6;
  Sensor_GM4 gm4;
  Sensor_SRX srx;
  Sensor_PQF pqf;
  Sensor_TPX tpx;
  Sensor_MZ4 mz4;
  Sensor_MZ2 mz2;
  Sensor_MZ8 mz8;
  Sensor_MZ6 mz6;
  const std::vector<std::int64_t> counts = {100, 300, 400};
  // Millivolts are count x full scale / 4096: 100 x 3000 / 4096 = 73.2421875. Dividing by a power
  // of two is exact in binary, which is why these rows allow no tolerance. SOLARRAD and PAR are
  // 2.5 times the 3000 mV reading, so 400 counts give 732.421875. BAR is KILOPASCAL / 100, and PF
  // is the base 10 logarithm of ten times the size of the potential in kPa. CPM is 100 times
  // VOLWATER: -0.141 becomes -14.1.
  const std::vector<Case> cases = {
      {&mv3000, counts, MILLIVOLT, {73.2421875, 219.7265625, 292.96875}, 0},
      {&mv1500, counts, MILLIVOLT, {36.62109375, 109.86328125, 146.484375}, 0},
      {&mv5v, counts, MILLIVOLT, {73.2421875, 219.7265625, 292.96875}, 0},
      {&mv3000, {4096}, MILLIVOLT, {3000.0}, 0},
      {&wp6, {1500, 1600, 1800}, KILOPASCAL, {-1583.66965581, -523.63768273, -84.20042763}, 5e-9},
      {&wp6, {1500, 1600, 1800}, BAR, {-15.8366965581, -5.2363768273, -0.8420042763}, 5e-11},
      {&wp6, {1500}, PF, {std::log10(15836.6965581)}, 1e-10},
      {&gm4, {1500, 1600, 1800}, KILOPASCAL, {-93.77615792, -100.02790179, -112.53138951}, 5e-9},
      {&srx, {400, 500, 600}, SOLARRAD, {732.421875, 915.52734375, 1098.6328125}, 0},
      {&pqf, {400, 500, 600}, PAR, {732.421875, 915.52734375, 1098.6328125}, 0},
      {&tpx, {400, 500, 600}, TEMPC, {-19.11568964, -14.72503291, -10.93578693}, 5e-9},
      {&tpx, {2048}, TEMPC, {25.03}, 0.005},
      {&tpx, {400}, TEMPF, {c2f(-19.115689635691886)}, 1e-9},
      {&mz4, {400, 500}, VOLWATER, {-0.51712, -0.31125}, 1e-12},
      {&mz4, {1000}, DIELECTPERM, {7.137}, 5e-4},
      {&mz2, {400, 500}, VOLWATER, {-0.141, -0.056}, 1e-12},
      {&mz2, {400, 500}, CPM, {-14.1, -5.6}, 1e-10},
      {&mz2, {800}, DIELECTPERM, {11.25}, 0.005},
      {&mz8, {400, 500, 650}, VOLWATER, {-0.12039999999999998, -0.07799999999999999, -0.014399999999999968}, 1e-6},
      {&mz6, {400, 500, 650}, VOLWATER, {-0.1476, -0.0905, -0.00485}, 1e-12},
  };
  for (const Case& c : cases) {
    test::Cooked cooked = cookRaw(*c.sensor, c.raw, kMineral);
    expectValues(cooked.values[c.type], c.expected, c.tolerance, c.sensor->sensorName() + " " + dataType(c.type).name);
  }
}

TEST(AnalogSensors, ValidityOfCountsAndCookedRanges) {
  struct Case {
    Sensor* sensor;
    std::vector<std::int64_t> raw;
    TypeId type;
    std::vector<int> valid;
  };
  Sensor_MILLIVOLT3000 mv3000;
  Sensor_WP6 wp6;
  Sensor_GM4 gm4;
  Sensor_SRX srx;
  Sensor_PQF pqf;
  Sensor_TPX tpx;
  Sensor_MZ4 mz4;
  Sensor_MZ2 mz2;
  Sensor_MZ8 mz8;
  // Each column steps across a limit, so the last refused and first accepted counts sit side by
  // side. A change of a model's limit by one count shows up here.
  const std::vector<Case> cases = {
      {&mv3000, {0, 4095, 4096}, MILLIVOLT, {1, 1, 0}},
      {&wp6, {1399, 1400, 2500, 2501}, KILOPASCAL, {0, 1, 1, 0}},
      {&wp6, {1399, 1400}, PF, {0, 1}},
      {&gm4, {3960, 3961}, KILOPASCAL, {1, 0}},
      {&srx, {956, 957}, SOLARRAD, {1, 0}},
      {&pqf, {2731, 2732}, PAR, {1, 0}},
      {&tpx, {4, 5, 4090, 4091}, TEMPC, {0, 1, 1, 0}},
      // One count, two ranges: water content up to 1700, permittivity up to 1535 and 51.6.
      {&mz4, {374, 375, 1535, 1536, 1600, 1700, 1701}, VOLWATER, {0, 1, 1, 1, 1, 1, 0}},
      {&mz4, {374, 375, 1535, 1536, 1600, 1700, 1701}, DIELECTPERM, {0, 1, 1, 0, 0, 0, 0}},
      {&mz2, {289, 290, 1425, 1426}, VOLWATER, {0, 1, 1, 0}},
      // Above about 1250 counts the permittivity formula leaves 0 to 128.
      {&mz2, {289, 290, 1000, 1300, 1425, 1426}, DIELECTPERM, {0, 1, 1, 0, 0, 0}},
      {&mz8, {389, 390, 1900, 1901}, PERVOLWATER, {0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    test::Cooked cooked = cookRaw(*c.sensor, c.raw, kMineral);
    EXPECT_EQ(cooked.valid[c.type], c.valid) << c.sensor->sensorName() << " " << dataType(c.type).name;
  }
  // The permittivity range itself: MZ-4 values above 51.6 are invalid even for a valid count.
  Values high(2);
  high << 51.6, 51.7;
  // Called directly, with no counts involved, so only the range of the cooked value can decide the
  // flags.
  Flags flags = mz4.validateCooked(DIELECTPERM, high);
  EXPECT_TRUE(flags(0));
  EXPECT_FALSE(flags(1));
  // One value lies below 0 and one above 128, and any() must be false, so both ends of the range
  // are tested at once. The initializer has to supply exactly the two elements of the column.
  high << -0.1, 128.1;
  EXPECT_FALSE(mz2.validateCooked(DIELECTPERM, high).any());
}

TEST(AnalogSensors, CalibrationSetsAndAttributes) {
  // The entry for VOLWATER is a collection of calibration sets keyed by soil name, so these sizes
  // count the sets on offer.
  EXPECT_EQ(Sensor_MZ4().defaultCoefs()[VOLWATER].size(), 3u);
  EXPECT_EQ(Sensor_MZ2().defaultCoefs()[VOLWATER].size(), 4u);
  EXPECT_EQ(Sensor_MZ6().defaultCoefs()[VOLWATER].size(), 1u);
  // The thermistor model has no water content, and asking for its sets yields none rather than
  // failing.
  EXPECT_EQ(Sensor_TPX().defaultCoefs()[VOLWATER].count("mineral"), 0u);
  Sensor_MZ4 mz4;
  test::Cooked potting = cookRaw(mz4, {1000}, {{VOLWATER, std::string("potting")}});
  // The set is a quadratic in the count, with 1e6 standing for 1000 squared: -0.0303 - 0.0899 +
  // 0.378 = 0.2578.
  EXPECT_NEAR(potting.values[VOLWATER][0], -0.0303 - 8.99e-05 * 1000 + 3.78e-07 * 1e6, 1e-12);
  // A set name that the model lacks is an error; there is no fall back to another set.
  EXPECT_THROW(cookRaw(mz4, {1000}, {{VOLWATER, std::string("rockwool")}}), LookupError);
  EXPECT_DOUBLE_EQ(Sensor_MILLIVOLT1500().millivolt(), 1500.0);
  EXPECT_TRUE(Sensor_MILLIVOLT5V().hidden());
  EXPECT_TRUE(Sensor_GM4().hidden());
  EXPECT_EQ(Sensor_SRX().outputType(), "analog");
  // The water content of the MZ models comes from the count, not through the permittivity.
  Sensor_MZ2 mz2;
  test::Cooked cooked = cookRaw(mz2, {850}, kMineral);
  EXPECT_NEAR(cooked.values[VOLWATER][0], -0.481 + 0.00085 * 850, 1e-15);
}

TEST(AnalogSensors, LongColumnOfThermistorAndMoistureCounts) {
  const std::int64_t n = 100000;
  std::vector<std::int64_t> counts(n);
  // The counts repeat every 4096 scans, so index 4096 * k + c holds count c. The checks below use
  // this to reach a chosen count deep in the column.
  for (std::int64_t i = 0; i < n; ++i) counts[i] = i % 4096;
  Sensor_TPX tpx;
  test::Cooked cooked = cookRaw(tpx, counts);
  // Two rows per scan, one for each of TEMPC and TEMPF.
  EXPECT_EQ(cooked.rows, static_cast<std::size_t>(2 * n));
  for (std::int64_t i : {400LL, 4096LL + 500LL, 99999LL}) {
    // The conversion is worked out again from the count, with the cubic in nested form. The chosen
    // scans have counts 400, 500 and 1695, which keeps count 0 away from the division.
    const double x = std::log(4095.0 / static_cast<double>(counts[i]) - 1);
    EXPECT_DOUBLE_EQ(cooked.values[TEMPC][i], 25.01914 + x * (-22.8437 + x * (1.532076 - 0.08372 * x))) << i;
  }
  EXPECT_NEAR(cooked.values[TEMPC][4096 * 3 + 600], -10.93578693, 5e-9);
  EXPECT_EQ(cooked.valid[TEMPC][4096 * 7 + 4], 0);
  EXPECT_EQ(cooked.valid[TEMPC][4096 * 7 + 5], 1);
  EXPECT_EQ(cooked.valid[TEMPF][4096 * 7 + 4095], 0);

  Sensor_MZ4 mz4;
  cooked = cookRaw(mz4, counts, kMineral);
  EXPECT_NEAR(cooked.values[VOLWATER][4096 * 20 + 400], -0.51712, 1e-12);
  // Count 1600 lies between the two limits, 1535 for permittivity and 1700 for water content, so
  // the flags differ for the same scan.
  EXPECT_EQ(cooked.valid[VOLWATER][4096 * 20 + 1600], 1);
  EXPECT_EQ(cooked.valid[DIELECTPERM][4096 * 20 + 1600], 0);
  EXPECT_NEAR(cooked.values[PERVOLWATER][4096 * 20 + 500], -31.125, 1e-10);
}

}  // namespace
}  // namespace sensorlib
