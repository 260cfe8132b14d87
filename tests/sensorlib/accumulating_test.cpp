/*
 * Checks the sensors whose raw value is a running counter, and the amounts derived from it. Most
 * tests pass a raw column through cookRaw, which numbers the scans, runs the model's whole cook
 * and groups values, flags and sliced fields by type; each amount then depends on the scan before
 * it. The live path goes through cookscan with a single scan, so it yields a running total or a
 * state instead of a difference. Expected numbers cover restarts, wraps, unit factors and validity
 * limits, first on short columns and finally on long ones.
 */
#include "sensorlib/accumulating.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cook_support.h"

namespace sensorlib {
namespace {

using ::testing::HasSubstr;
using test::cookRaw;
using test::expectValues;
using test::flow;

// Each row names one type to compare, although cookRaw cooks every type of the model. The sensors
// are shared between rows and referred to by pointer, so they are declared before the table and
// outlive it.
TEST(AccumulatingSensors, CountsBecomeAmountsPerInterval) {
  struct Case {
    Sensor* sensor;
    std::vector<std::int64_t> raw;
    AllCoefs coefs;
    TypeId type;
    std::vector<double> expected;
    double tolerance;
  };
  Sensor_Flow meter;
  Sensor_RG5 rg5;
  Sensor_RG5Precip rg5p;
  Sensor_RG9 rg9;
  Sensor_Pulse pulse;
  Sensor_SW2 sw2;
  Sensor_WLF wlf;
  Sensor_CupAnemometer cup;
  const std::vector<std::int64_t> counts = {10, 20, 25, 27, 35};
  // A flow amount is count difference x quantity x unit factor: 20 - 10 = 10 counts at 0.5 give 5
  // litres, or 10 x 0.5 x 0.133680556 = 0.66840278 for "Cubic Feet". The first scan has no
  // predecessor and mostly gives 0, but 7 counts at 0.2 make 1.4 and leave 0.4. The leaf wetness
  // word holds MINDEW in its low 11 bits, MINDEWHI in the next 11 and COUNT from bit 22: 420000000
  // splits into 256, 278 and 100. The cup word holds the gust from bit 10 and the speed from bit
  // 20, both scaled by 1.006 / 10.
  const std::vector<Case> cases = {
      {&meter, counts, {{LRAIN, flow(0.5, "Liters")}}, LRAIN, {0.0, 5.0, 2.5, 1.0, 4.0}, 1e-12},
      {&meter, counts, {{LRAIN, flow(0.5, "US Gallons")}}, LRAIN, {0, 18.9270589, 9.46352945, 3.78541178, 15.14164712}, 1e-9},
      {&meter, counts, {{LRAIN, flow(0.5, "Cubic Meters")}}, LRAIN, {0, 0.01892706, 0.00946353, 0.00378541, 0.01514165}, 5e-9},
      {&meter, counts, {{LRAIN, flow(0.5, "Cubic Feet")}}, LRAIN, {0, 0.66840278, 0.33420139, 0.13368056, 0.53472222}, 5e-9},
      {&meter, counts, {{LRAIN, flow(1, "US Gallons")}}, GRAIN, {0, 10, 5, 2, 8}, 5e-7},
      {&meter, counts, {{LRAIN, flow(0.5, "US Gallons")}}, GRAIN, {0, 5, 2.5, 1, 4}, 5e-7},
      {&meter, counts, {{LRAIN, flow(0.5, "US Gallons")}}, CUBICFEET,
       {0.0, 0.6684027766647685, 0.3342013883323843, 0.13368055533295373, 0.5347222213318149}, 1e-15},
      {&meter, counts, {{LRAIN, flow(0.5, "US Gallons")}}, MLITERS, {0, 18927.0589, 9463.52945, 3785.41178, 15141.64712}, 1e-8},
      {&meter, counts, {{LRAIN, flow(0.5, "US Gallons")}}, CUBICMETERS, {0, 0.0189270589, 0.00946352945, 0.00378541178, 0.01514164712}, 1e-14},
      // Defaults: 0.005 litres per count.
      {&rg5, {100, 300}, {}, LRAIN, {0.0, 1.0}, 1e-12},
      {&rg5, {100, 300}, {{LRAIN, flow(0.005, "Liters")}}, LRAIN, {0.0, 1.0}, 1e-12},
      {&rg5p, {100, 200, 400}, {}, MILLRAIN, {0, 100, 200}, 0},
      {&rg5p, {100, 200, 400}, {}, INCHRAIN, {0, 3.937, 7.874}, 1e-12},
      {&rg9, {100, 200}, {}, MILLRAIN, {0.0, 20.0}, 1e-12},
      // A first count that is no whole number of millimetres keeps its fraction.
      {&rg9, {7}, {}, MILLRAIN, {0.4}, 1e-12},
      // The counter restarted: the new count is taken whole.
      {&pulse, {5, 8, 2}, {}, PULSECOUNT, {0, 3, 2}, 0},
      {&sw2, {100, 300, 400}, {}, MINIRR, {0, 200, 100}, 0},
      // The third scan wraps: 1536 - 1920 + 2048.
      {&wlf, {420000000, 430000000, 440000000}, {}, MINDEW, {0, 1664, 1664}, 0},
      {&wlf, {420000000, 430000000, 440000000}, {}, MINDEWHI, {0, 786, 787}, 0},
      {&wlf, {420000000, 430000000, 440000000}, {}, COUNT, {100, 102, 104}, 0},
      {&cup, {100, 300, 400}, {}, DIRECTION, {50, 150, 200}, 0},
      {&cup, {101 | (25 << 10) | (12 << 20)}, {}, WINDGUSTS, {1.006 * 25 / 10.0}, 1e-12},
      {&cup, {101 | (25 << 10) | (12 << 20)}, {}, WINDSPEEDMPS, {1.006 * 12 / 10.0}, 1e-12},
      {&cup, {101 | (25 << 10) | (12 << 20)}, {}, WINDSPEEDKPH, {1.006 * 12 / 10.0 / 0.277777778}, 1e-12},
      {&cup, {101 | (25 << 10) | (12 << 20)}, {}, ANE_VALID, {1}, 0},
  };
  for (const Case& c : cases) {
    test::Cooked cooked = cookRaw(*c.sensor, c.raw, c.coefs);
    // A type the model did not cook appears as an empty vector, which fails the size check in
    // expectValues. That check returns only from the helper, so the remaining cases still run.
    expectValues(cooked.values[c.type], c.expected, c.tolerance, c.sensor->sensorName() + " " + dataType(c.type).name);
  }
}

TEST(AccumulatingSensors, UnknownFlowTypeFailsAtTheVolume) {
  Sensor_Flow meter;
  // Names are matched exactly: "liters" differs from "Liters" only in case, and "Gallons" lacks
  // the "US" that the known name has.
  for (const std::string& type : {std::string("liters"), std::string("Gallons")}) {
    try {
      cookRaw(meter, {1, 2}, {{LRAIN, flow(1, type)}});
      // Reached only if cookRaw returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no failure for " << type;
    } catch (const ConversionError& error) {
      EXPECT_EQ(std::string(error.what()), "Unknown conversion factor: " + type);
    }
    // Nothing after the volume was cooked.
    EXPECT_EQ(meter.cookCache().size(), 0u);
  }
  EXPECT_DOUBLE_EQ(flowTypeFactor("Cubic Feet"), 0.133680556);
}

TEST(AccumulatingSensors, ValidityRanges) {
  Sensor_RG5 rg5;
  // 65535 is the largest accepted count, and the units derived from it share its flag.
  test::Cooked cooked = cookRaw(rg5, {65535, 65536});
  EXPECT_EQ(cooked.valid[LRAIN], (std::vector<int>{1, 0}));
  EXPECT_EQ(cooked.valid[GRAIN], (std::vector<int>{1, 0}));
  Sensor_RG9 rg9;
  EXPECT_EQ(cookRaw(rg9, {65535, 65536}).valid[INCHRAIN], (std::vector<int>{1, 0}));
  Sensor_WLF wlf;
  // 4194304 is 2^22, the first raw value with a non-zero COUNT field. One below it, COUNT is 0 and
  // the two minute fields are refused along with it.
  cooked = cookRaw(wlf, {4194303, 4194304});
  for (TypeId type : {MINDEW, MINDEWHI, COUNT}) EXPECT_EQ(cooked.valid[type], (std::vector<int>{0, 1})) << type;
  Sensor_DGA dga;
  // The low 16 bits hold the drainage counter, accepted up to 65529, and the bits above hold
  // COUNT, where 0 is refused. Plain 10 therefore has valid drainage but an invalid COUNT, while
  // 65530 spoils only the drainage. PERCENTFULL keeps the whole raw value as its sliced field, and
  // here only raw 0 makes it invalid.
  cooked = cookRaw(dga, {0, 65529 | (1 << 16), 65530 | (1 << 16), 10, 10 | (4095 << 16)});
  EXPECT_EQ(cooked.valid[MILLDRAINAGE], (std::vector<int>{0, 1, 0, 1, 1}));
  EXPECT_EQ(cooked.valid[COUNT], (std::vector<int>{0, 1, 1, 0, 1}));
  EXPECT_EQ(cooked.valid[PERCENTFULL], (std::vector<int>{0, 1, 1, 1, 1}));
  EXPECT_EQ(cooked.chopped[PERCENTFULL][1], 65529 | (1 << 16));
  Sensor_CupAnemometer cup;
  EXPECT_EQ(cookRaw(cup, {0, 1}).valid[DIRECTION], (std::vector<int>{0, 1}));
}

TEST(AccumulatingSensors, DrainGaugeSkipsTheSiphonAndTakesRestartsWhole) {
  Sensor_DGA dga;
  // 157 is a mid-siphon reading and counts as 159; 3 follows a restart.
  test::Cooked cooked = cookRaw(dga, {150, 152, 159, 157, 160, 165, 3, 17, 22, 22, 24});
  // One count is 0.1 mm, so 152 to 159 gives 0.7. Because 157 is held at 159 it adds 0.0, and the
  // following 160 adds 0.1 rather than 0.3. The 3 after 165 is taken whole as 0.3, and 17 then
  // adds 1.4.
  expectValues(cooked.values[MILLDRAINAGE], {0.0, 0.2, 0.7, 0.0, 0.1, 0.5, 0.3, 1.4, 0.5, 0.0, 0.2}, 1e-12, "MILLDRAINAGE");
  expectValues(cooked.values[INCHDRAINAGE], {0.0, 0.2 * 0.03937, 0.7 * 0.03937, 0, 0.1 * 0.03937, 0.5 * 0.03937,
                                             0.3 * 0.03937, 1.4 * 0.03937, 0.5 * 0.03937, 0, 0.2 * 0.03937}, 1e-12, "INCHDRAINAGE");
  // A whole tip counted while the level digit falls is no siphon.
  cooked = cookRaw(dga, {158, 161});
  // The last digit drops from 8 to 1, yet the count itself rises by 3, so the full 0.3 is kept.
  expectValues(cooked.values[MILLDRAINAGE], {0.0, 0.3}, 1e-12, "tip");
}

TEST(AccumulatingSensors, LiveReadings) {
  // One row of time and raw value, the same two columns that cookRaw fills.
  RawData scan(1, 2);
  scan << 1000, 35;
  // Accumulators: the total since the counter last restarted.
  Sensor_Pulse pulse;
  std::vector<ScanRow> rows = pulse.cookscan(2, scan, {});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].port, 2);
  EXPECT_EQ(rows[0].time, 1000);
  // A column cook would give 0 for a first scan; the live reading returns the counter itself.
  EXPECT_DOUBLE_EQ(std::get<double>(rows[0].data), 35.0);
  Sensor_Flow meter;
  rows = meter.cookscan(1, scan, {{LRAIN, flow(0.5, "Liters")}});
  ASSERT_EQ(rows.size(), 5u);  // LRAIN and its four volume units
  // 35 counts x 0.5 litres = 17.5.
  EXPECT_DOUBLE_EQ(std::get<double>(rows[0].data), 17.5);

  // Leaf wetness: "wet" above the threshold, per threshold.
  Sensor_WLF wlf;
  // The first threshold is 450, since 450 is still "not wet" and 451 is "wet". The second lies
  // between 451 and 460, as 451 fails it and 461 passes.
  for (auto [reading, low, high] : {std::tuple{451, "wet", "not wet"}, std::tuple{461, "wet", "wet"},
                                    std::tuple{450, "not wet", "not wet"}}) {
    RawData one(1, 2);
    // The reading goes into the COUNT field from bit 22; the 7 only fills the low bits and must
    // not affect the result.
    one << 5, (std::int64_t{reading} << 22) | 7;
    rows = wlf.cookscan(1, one, {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(rows[0].data), low) << reading;
    EXPECT_EQ(std::get<std::string>(rows[1].data), high) << reading;
    EXPECT_EQ(rows[0].valid, 1);
    EXPECT_EQ(rows[1].valid, 1);
    EXPECT_DOUBLE_EQ(std::get<double>(rows[2].data), reading);
  }

  // Drain gauge: the chamber level, 70 empty, 240 full, never below 0.
  Sensor_DGA dga;
  // The level is 100 x (raw - 70) / 170. Raw 150 gives 47.06, raw 40 would be negative and is
  // raised to 0, and raw 300 gives about 135.3, so there is no cap at 100.
  for (auto [raw, level] : {std::pair{150, 100.0 * 80 / 170.0}, std::pair{40, 0.0}, std::pair{300, 100.0 * 230 / 170.0}}) {
    RawData one(1, 2);
    one << 9, raw;
    rows = dga.cookscan(1, one, {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, PERCENTFULL);
    // The level row does not carry the scan's port 1 and time 9: port, time and sliced field are
    // all -1.
    EXPECT_EQ(rows[0].port, -1);
    EXPECT_EQ(rows[0].time, -1);
    EXPECT_EQ(rows[0].chopped, -1);
    EXPECT_EQ(rows[0].valid, 1);
    EXPECT_DOUBLE_EQ(std::get<double>(rows[0].data), level) << raw;
  }
  EXPECT_NEAR(100.0 * 80 / 170.0, 47.06, 0.005);
}

TEST(AccumulatingSensors, ModelAttributes) {
  Sensor_RG9 rg9;
  EXPECT_DOUBLE_EQ(rg9.scale(), 0.2);
  EXPECT_TRUE(rg9.accSensor());
  EXPECT_EQ(rg9.outputType(), "pulse");
  EXPECT_TRUE(rg9.LG2AllPorts());
  EXPECT_FALSE(rg9.LG2CommPort());
  Sensor_WLF wlf;
  // This flag decides what a falling counter means. With it, wrapAt is added to the difference, as
  // for the wetness minutes; without it, as for the pulse counter, the new count is taken whole.
  EXPECT_TRUE(wlf.adjustForWrap());
  EXPECT_DOUBLE_EQ(wlf.wrapAt(), 2048);
  EXPECT_EQ(wlf.outputType(), "analog+");
  EXPECT_FALSE(Sensor_Pulse().adjustForWrap());
  // 2^32, the span of a 32-bit counter.
  EXPECT_DOUBLE_EQ(Sensor_Pulse().wrapAt(), 4294967296.0);
}

// A long history of a counter that grows, restarts and wraps.
TEST(AccumulatingSensors, LongColumnsOfCounters) {
  const std::int64_t n = 100000;
  std::vector<std::int64_t> counts(n), wet(n);
  for (std::int64_t i = 0; i < n; ++i) {
    counts[i] = (i % 25000) * 3;                           // restarts every 25,000 scans
    wet[i] = ((i * 5) % 2048) | (std::int64_t{500} << 22);  // wraps at 2048
  }
  Sensor_RG9 rg9;
  test::Cooked cooked = cookRaw(rg9, counts);
  // Neighbouring scans differ by 3 counts, and 3 x 0.2 = 0.6. Scan 50001 is the first step after a
  // restart.
  for (std::int64_t i : {1LL, 24999LL, 50001LL, 99999LL}) EXPECT_NEAR(cooked.values[MILLRAIN][i], 0.6, 1e-9) << i;
  EXPECT_DOUBLE_EQ(cooked.values[MILLRAIN][0], 0.0);
  EXPECT_DOUBLE_EQ(cooked.values[MILLRAIN][25000], 0.0);  // restarted at 0
  EXPECT_EQ(cooked.valid[MILLRAIN][21845], 1);            // 65535
  EXPECT_EQ(cooked.valid[MILLRAIN][21846], 0);            // 65538 is out of range

  Sensor_WLF wlf;
  cooked = cookRaw(wlf, wet);
  // Starts at 1 because scan 0 has no predecessor; the stride of 997 samples the column at many
  // points of the wrap cycle.
  for (std::int64_t i = 1; i < n; i += 997) EXPECT_DOUBLE_EQ(cooked.values[MINDEW][i], 5.0) << i;
  EXPECT_DOUBLE_EQ(cooked.values[MINDEW][410], 5.0);  // 2 after 2045: wrapped
  EXPECT_EQ(cooked.values[COUNT][n - 1], 500.0);

  Sensor_DGA dga;
  cooked = cookRaw(dga, counts);
  // 3 x 0.1 in double arithmetic; the comparison allows a few units in the last place.
  EXPECT_DOUBLE_EQ(cooked.values[MILLDRAINAGE][1], 0.30000000000000004);
  EXPECT_DOUBLE_EQ(cooked.values[MILLDRAINAGE][25000], 0.0);
  EXPECT_EQ(cooked.valid[MILLDRAINAGE][0], 0);  // raw 0
}

}  // namespace
}  // namespace sensorlib
