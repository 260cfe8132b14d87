#include "sensorlib/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <cmath>
#include <limits>
#include <random>
#include <typeinfo>

#include "cook_support.h"

namespace sensorlib {
namespace {

using ::testing::ElementsAre;

// The table is compared with the catalogue position by position, so it fixes the ascending number
// order as well as the contents. A new model needs its row at the matching place, and the counts
// in the choice list test move with it.
TEST(Catalogue, ThirtyModelsInNumberOrder) {
  struct Row {
    int num;
    std::string name;
    std::vector<OptType> outputs;
    bool hidden, allPorts, commPort;
    std::string outputType;
  };
  // An empty slot is part of a model's outputs. The vectors are compared whole, so {TEMPC,
  // RELHUMID} would not equal the {TEMPC, RELHUMID, none} expected for model 159.
  const OptType none;
  const std::vector<Row> rows = {
      {119, "KT4 Moisture/Temp/EC", {DIELECTPERM, TEMPC, EC}, false, false, false, "digital"},
      {120, "KT2 Moisture/Temp", {DIELECTPERM, TEMPC, none}, false, false, false, "digital"},
      {122, "KT3 Moisture/Temp/EC", {DIELECTPERM, TEMPC, EC}, false, false, false, "digital"},
      {124, "LX-9 (High Temp)", {VOLWATER, TEMPC, EC}, false, false, false, "digital"},
      {125, "LX-7 Moisture/Temp", {VOLWATER, TEMPC, none}, false, false, false, "digital"},
      {126, "LX-9 (Ext. EC Range)", {VOLWATER, TEMPC, EC}, false, false, false, "digital"},
      {127, "LX-9 Moisture/Temp/EC", {VOLWATER, TEMPC, EC}, false, false, false, "digital"},
      {159, "RHQ RH/Temp", {TEMPC, RELHUMID, none}, false, false, false, "digital"},
      {183, "Flow Meter", {LRAIN}, false, false, false, "pulse"},
      {184, "Pulse Counter", {PULSECOUNT}, false, false, false, "pulse"},
      {186, "Cup Anemometer", {ANE_VALID, DIRECTION, WINDGUSTS, WINDSPEEDMPS}, false, false, false, "analog+"},
      {187, "RG-9 Precipitation", {MILLRAIN}, false, true, false, "pulse"},
      {188, "RG-5 Volume", {LRAIN}, false, true, false, "pulse"},
      {189, "RG-5 Precipitation", {MILLRAIN}, false, true, false, "pulse"},
      {221, "SW-2 Pressure Switch", {MINIRR}, false, false, false, "analog+"},
      {222, "WLF Leaf Wetness", {MINDEW, MINDEWHI, COUNT}, false, false, false, "analog+"},
      {223, "DG-A/DG-B Drain Gauge", {MILLDRAINAGE, COUNT, PERCENTFULL}, false, false, false, "analog+"},
      {242, "GM-4 Water Potential", {KILOPASCAL}, true, false, false, "analog"},
      {243, "Millivolt (5V Excitation)", {MILLIVOLT}, true, true, true, "analog"},
      {245, "PQF PAR Photon Flux", {PAR}, false, false, false, "analog"},
      {246, "Millivolt (0-1500 mV input)", {MILLIVOLT}, false, true, true, "analog"},
      {247, "Millivolt (0-3000 mV input)", {MILLIVOLT}, false, true, true, "analog"},
      {248, "WP-6 Water Potential", {KILOPASCAL}, false, false, false, "analog"},
      {249, "MZ-4 Soil Moisture", {VOLWATER, DIELECTPERM}, false, true, true, "analog"},
      {250, "SRX Solar Radiation", {SOLARRAD}, false, false, false, "analog"},
      {251, "TPX Temperature", {TEMPC}, false, true, true, "analog"},
      {252, "MZ-2 Soil Moisture", {VOLWATER, DIELECTPERM}, false, true, true, "analog"},
      {253, "MZ-8 Soil Moisture", {VOLWATER}, false, true, true, "analog"},
      {254, "MZ-6 Soil Moisture", {VOLWATER}, false, true, true, "analog"},
      {255, "None Selected", {}, false, true, true, "unknown"},
  };
  // This has to be an ASSERT: with fewer sensors than rows, the loop below would index past the
  // end of sensors().
  ASSERT_EQ(sensors().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Sensor& sensor = *sensors()[i];
    const Row& row = rows[i];
    EXPECT_EQ(sensor.sensorNum(), row.num);
    EXPECT_EQ(sensor.sensorName(), row.name);
    EXPECT_EQ(sensor.outputs(), row.outputs) << row.name;
    EXPECT_EQ(sensor.hidden(), row.hidden) << row.name;
    EXPECT_EQ(sensor.LG2AllPorts(), row.allPorts) << row.name;
    EXPECT_EQ(sensor.LG2CommPort(), row.commPort) << row.name;
    EXPECT_EQ(sensor.outputType(), row.outputType) << row.name;
    // Both number lookups must lead to the very object in the list, not to an equal copy.
    EXPECT_EQ(&getSensor(row.num), &sensor);
    EXPECT_EQ(sensorByNum().at(row.num), &sensor);
  }
  // typeid on a reference to a polymorphic object gives its dynamic type, so this shows that the
  // model's own class was registered and not a plain Sensor carrying its texts.
  EXPECT_EQ(typeid(getSensor(122)), typeid(Sensor_KT3));
  EXPECT_EQ(typeid(getSensor(187)), typeid(Sensor_RG9));
}

TEST(Catalogue, EveryModelCooksEveryTypeItDelivers) {
  for (const Sensor* sensor : sensors()) {
    // Cooking fills a cache inside the sensor, so it runs on a clone and leaves the shared
    // instance alone.
    test::Cooked cooked = test::cookRaw(*sensor->clone(), {1000, 2000, 1500});
    std::size_t delivered = 0;
    // Empty slots stay in getTypes() but cook to nothing, so just the filled ones are counted.
    // With three raw readings, a model delivering five types must give 15 rows.
    for (const OptType& type : sensor->getTypes()) delivered += type.has_value();
    EXPECT_EQ(cooked.values.size(), delivered) << sensor->sensorName();
    EXPECT_EQ(cooked.rows, delivered * 3) << sensor->sensorName();
  }
}

TEST(Catalogue, UnknownNumbersAndNamesAnswerTheUnknownModel) {
  EXPECT_EQ(getSensor(122).sensorName(), "KT3 Moisture/Temp/EC");
  // 121 is a gap inside the numbered range and 256 lies just past the last model. Neither throws;
  // the answer is the shared unknown model.
  for (int num : {121, 0, -1, 256}) EXPECT_EQ(&getSensor(num), &unknownSensor()) << num;
  // Text is not converted to a number, even when it reads as one, while integer and floating
  // values of 122 both find the model.
  EXPECT_EQ(&getSensor(orvakit::Value(std::string("122"))), &unknownSensor());
  EXPECT_EQ(&getSensor(orvakit::Value(122LL)), &getSensor(122));
  EXPECT_EQ(&getSensor(orvakit::Value(122.0)), &getSensor(122));
  EXPECT_TRUE(unknownSensor().outputs().empty());
  // A default-constructed Sensor is not hidden, so the unknown model has to set this itself.
  EXPECT_TRUE(unknownSensor().hidden());
  EXPECT_EQ(unknownSensor().sensorNum(), std::nullopt);
  EXPECT_EQ(getSensor(255).sensorName(), "None Selected");
  // Number 255 is a real catalogue entry meaning no choice, and must stay distinct from the answer
  // for a failed lookup.
  EXPECT_NE(&getSensor(255), &unknownSensor());
  EXPECT_TRUE(test::cookRaw(*unknownSensor().clone(), {5}).values.empty());

  EXPECT_EQ(&getSensorByName("WLF Leaf Wetness"), &getSensor(222));
  lg4c::test::captureConsole();
  EXPECT_EQ(&getSensorByName("Unknown"), &unknownSensor());
  // Names match by exact case, and each miss prints its own warning.
  EXPECT_EQ(&getSensorByName("wlf leaf wetness"), &unknownSensor());
  EXPECT_EQ(lg4c::test::capturedConsole(),
            "Warning found unknown sensor: 'Unknown'!\nWarning found unknown sensor: 'wlf leaf wetness'!\n");
}

TEST(Catalogue, ChoiceLists) {
  // The 30 models less the two hidden ones. Names keep the catalogue order, which puts "None
  // Selected", number 255, last.
  EXPECT_EQ(sensorNames().size(), 28u);
  EXPECT_EQ(sensorNames().back(), "None Selected");
  EXPECT_THAT(sensorNamesHidden(), ElementsAre("GM-4 Water Potential", "Millivolt (5V Excitation)"));
  EXPECT_EQ(sensorChoicesHidden(), sensorNamesHidden());
  ASSERT_EQ(sensorChoices().size(), 28u);
  // The choices move "None Selected" to the front, so the list now ends with model 254. The count
  // below makes sure it was moved and not copied.
  EXPECT_EQ(sensorChoices().front(), "None Selected");
  EXPECT_EQ(sensorChoices()[1], "KT4 Moisture/Temp/EC");
  EXPECT_EQ(sensorChoices().back(), "MZ-6 Soil Moisture");
  EXPECT_EQ(std::count(sensorChoices().begin(), sensorChoices().end(), "None Selected"), 1);

  const auto& deluxe = sensorChoicesDeluxe();
  // 28 visible models plus the six category headings. Sensor lines are indented by four spaces and
  // headings are not, which is how the loop below tells them apart.
  ASSERT_EQ(deluxe.size(), 34u);
  EXPECT_EQ(deluxe[0], "    None Selected");
  EXPECT_EQ(deluxe[27], "Discontinued Sensors");
  EXPECT_THAT(sensorCategories(), ElementsAre("Soil Water Content", "Soil Water Potential", "Environmental", "Drainage",
                                              "Miscellaneous", "Discontinued Sensors"));
  // Every sensor line names a catalogue model; hidden models have none.
  lg4c::test::captureConsole();
  for (const std::string& line : deluxe) {
    if (line.rfind("    ", 0) != 0) continue;
    const Sensor& sensor = getSensorByName(line.substr(4));
    EXPECT_NE(&sensor, &unknownSensor()) << line;
    EXPECT_FALSE(sensor.hidden()) << line;
  }
  // A name lookup that misses prints a warning, so silence confirms that each line matched its
  // model exactly.
  EXPECT_EQ(lg4c::test::capturedConsole(), "");

  // Line numbers count from 1, so 1 is "None Selected" at index 0 and 28 is the heading at index
  // 27.
  auto linesOf = [&](const std::vector<int>& numbers) {
    std::vector<std::string> out;
    for (int n : numbers) out.push_back(deluxe[n - 1]);
    return out;
  };
  // The 17 lines match the eleven visible models flagged for all ports plus the six headings. The
  // next list loses just 13, 14 and 22, as the three RG models lack the comm port flag.
  EXPECT_EQ(sensorChoicesLG2AllPorts(), linesOf({1, 2, 3, 4, 8, 10, 12, 13, 14, 19, 21, 22, 24, 25, 28, 33, 34}));
  EXPECT_EQ(sensorChoicesLG2CommPort(), linesOf({1, 2, 3, 4, 8, 10, 12, 19, 21, 24, 25, 28, 33, 34}));
}

TEST(Catalogue, NumberFormats) {
  struct Case {
    TypeId type;
    std::optional<int> sensor;
    std::string format;
  };
  const std::vector<Case> cases = {
      {LRAIN, 188, "%d"},       {LRAIN, std::nullopt, "%.1f"}, {MILLRAIN, 189, "%d"},    {MILLRAIN, 187, "%.1f"},
      {INCHRAIN, 187, "%.3f"},  {KILOPASCAL, 248, "%.2f"},     {EC, 126, "%.1f"},        {EC, 119, "%.3f"},
      {EC, 122, "%.2f"},        {MINDEW, 222, "%d"},           {VOLWATER, 252, "%.3f"},  {PERVOLWATER, 119, "%.1f"},
      {TEMPC, 0, "%.1f"},       {TEMPC, 999, "%.1f"},          {PERCENTFULL, 223, "%d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pyFormat(c.type, c.sensor), c.format) << dataType(c.type).name << " " << c.sensor.value_or(-1);
  }
  const auto cache = formatCache();
  EXPECT_EQ(cache.at({TEMPC, 0}), "%.1f");
  EXPECT_EQ(cache.at({LRAIN, std::nullopt}), "%.1f");
  EXPECT_EQ(cache.count({LRAIN, 183}), 0u);

  EXPECT_EQ(formatCooked("%d", 2.7), "2");
  EXPECT_EQ(formatCooked("%d", -2.7), "-2");
  EXPECT_EQ(formatCooked("%d", -0.3), "0");
  EXPECT_EQ(formatCooked("%.2f", 0.125), "0.12");
  EXPECT_EQ(formatCooked("%.1f", 102.25), "102.2");
  EXPECT_EQ(formatCooked("%.3f", 46.74847432275121), "46.748");

  // Every precision prints as printf does: ties, negative zero, large and tiny values.
  for (const char* format : {"%.0f", "%.1f", "%.2f", "%.3f", "%.9f"})
    for (double value : {0.0, -0.0, 0.5, 1.5, 2.5, -0.04, 0.125, 0.375, 1.005, 2.675, 1e-7, -123456.789, 1e22, 1.7e308,
                         std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity()})
      EXPECT_EQ(formatCooked(format, value), fmt::sprintf(format, value)) << format << " " << value;

  // Values as sensors give them, and values a hair from a rounding tie at each precision.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-2000, 2000);
  std::uniform_int_distribution<int> steps(-100000, 100000);
  int mismatches = 0;
  for (int precision = 0; precision <= 4; ++precision) {
    const std::string format = precision == 0 ? "%.0f" : "%." + std::to_string(precision) + "f";
    const double unit = std::pow(10.0, -precision);
    for (int n = 0; n < 20000; ++n) {
      const double tie = (steps(random) + 0.5) * unit;
      for (double value : {spread(random), tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9), tie * (1 + 1e-12)})
        if (formatCooked(format, value) != fmt::sprintf(format, value) && ++mismatches <= 5)
          ADD_FAILURE() << format << " " << fmt::format("{:.17g}", value) << ": " << formatCooked(format, value);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace sensorlib
