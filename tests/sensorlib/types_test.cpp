/*
 * Pins the table of measurement types and the preferences that choose among them. A preference
 * groups interchangeable types, and a preference map stores the chosen one by its option text, so
 * these texts act as keys as well as labels. From such a map the code finds the type to show for
 * one output, for each preference, or for a whole sensor in axis order. The failure style differs
 * by entry point: some calls report on the console and answer -1, others throw.
 */
#include "sensorlib/types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "sensorlib/errors.h"
#include "sensorlib/registry.h"
#include "support/test_support.h"

namespace sensorlib {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(MeasurementTypes, TableHoldsEveryTypeAtItsStoredId) {
  // The size is asserted because the loops below index by id. Inserting or reordering types would
  // shift the ids and fail the pairs that follow.
  ASSERT_EQ(dataTypes().size(), 51u);
  const std::vector<std::pair<TypeId, std::string>> ids = {
      {PERVOLWATER, "PERVOLWATER"}, {VOLWATER, "VOLWATER"}, {EC, "EC"}, {PWEC, "PWEC"}, {COUNT, "COUNT"},
      {UNKNOWN, "UNKNOWN"}, {GDD, "GDD"}, {DLI, "DLI"}, {VPD, "VPD"}, {DELTA, "DELTA"}};
  // Paired by position with the names above, so both lists must change together.
  const std::vector<TypeId> values = {0, 1, 19, 20, 26, 27, 28, 30, 38, 50};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i].first, values[i]);
    EXPECT_EQ(dataType(ids[i].first).name, ids[i].second);
    EXPECT_EQ(enumNames()[values[i]], ids[i].second);
  }
  for (TypeId id = 0; id < kTypeCount; ++id) {
    EXPECT_EQ(optNames()[id], dataType(id).optName);
    // rfind with start position 0 is a prefix test: a precision is either "x" alone or begins with
    // "x.".
    EXPECT_TRUE(dataType(id).prec == "x" || dataType(id).prec.rfind("x.", 0) == 0) << id;
  }
  // Valid ids run from 0 to 50, so these are the nearest ones outside on either side.
  EXPECT_THROW(dataType(51), LookupError);
  EXPECT_THROW(dataType(-1), LookupError);
}

TEST(MeasurementTypes, FieldsKeepTheirExactTexts) {
  const DataType& vwc = dataType(VOLWATER);
  // Texts are compared exactly, spelling and markup included.
  EXPECT_EQ(vwc.description, "Volumetric Water Content (m\u00b3/m\u00b3)");
  EXPECT_EQ(vwc.units, "m<super>3</super>/m<super>3</super>");
  EXPECT_EQ(vwc.greek, "<greek>q</greek>");
  EXPECT_EQ(vwc.unicodeShortName, "m\u00b3/m\u00b3 VWC");
  // This is also the text a preference map stores for its choice, so changing it would make maps
  // with the old text select nothing.
  EXPECT_EQ(vwc.optName, "m\u00b3/m\u00b3 (Volumetric Water Content)");
  // Escape texts, not the characters they name; TEMPF carries the Celsius units text.
  EXPECT_EQ(dataType(TEMPC).units, "\\u00b0C");
  EXPECT_EQ(dataType(TEMPF).units, "\\u00b0C");
  // The scan name holds a backslash sequence as plain text while the units below hold the
  // character itself, so the two fields cannot be treated alike.
  EXPECT_EQ(dataType(MICROMOHS).scanName, "\\u03bcS/cm");
  EXPECT_EQ(dataType(MICROMOHS).units, "\u03bcS/cm");
  EXPECT_EQ(dataType(PAR).description, "Photosynthectic Photon Flux Density (\u03bcmol/m\u00b2s)");
  EXPECT_EQ(dataType(ET0).unicodeShortName, "mm ET\u2080");
  EXPECT_EQ(dataType(PERCENTFULL).graphType, "scan");
  EXPECT_EQ(dataType(COUNT).graphType, "hidden");
  EXPECT_EQ(dataType(MILLRAIN).graphType, "bar");
  EXPECT_EQ(dataType(MINDEW).prec, "x");
  EXPECT_EQ(dataType(TEMPC).prec, "x.x");
  EXPECT_EQ(dataType(INCHDRAINAGE).prec, "x.xx");
  // A record made without its optional fields.
  DataType bare;
  // These are the defaults a record shows when a field is left out.
  EXPECT_EQ(bare.greek, "x");
  EXPECT_EQ(bare.units, "???");
  EXPECT_EQ(bare.prec, "x.xx");
  EXPECT_EQ(bare.unicodeShortName, "Unknown");
  EXPECT_EQ(bare.graphType, "trace");
}

TEST(Preferences, TwentyFivePreferencesInTheirOrder) {
  const auto& prefs = preferenceTypes();
  ASSERT_EQ(prefs.size(), 25u);
  EXPECT_EQ(prefs[0].name, "Water Content");
  // The order of the options matters: the first one is the preference's default, as the loop below
  // checks for each preference.
  EXPECT_THAT(prefs[0].options, ElementsAre(VOLWATER, PERVOLWATER, CPM, DIELECTPERM, IPF));
  EXPECT_EQ(prefs[7].name, "Electrical Conductivity");
  EXPECT_THAT(prefs[7].options, ElementsAre(MILLIMOHS, EC, MICROMOHS));
  EXPECT_EQ(prefs[11].name, "Wind Gusts");
  // Wind Gusts is the one preference with a dependent type, which the count after the loop
  // confirms.
  EXPECT_EQ(prefs[11].dependentType, WINDSPEEDMPS);
  EXPECT_EQ(prefs[24].name, "DELTA");
  int withDependent = 0;
  for (const PreferenceType& pref : prefs) {
    EXPECT_EQ(pref.defaultType, pref.options.front()) << pref.name;
    EXPECT_EQ(pref.color.size(), 6u) << pref.name;
    withDependent += pref.dependentType.has_value();
  }
  EXPECT_EQ(withDependent, 1);

  // Every type but the four unselectable ones, each once.
  const auto& order = axis_type_order_ids();
  // 51 types less the four named below. Both forms of the order, ids and names, must have the same
  // length.
  ASSERT_EQ(order.size(), 47u);
  ASSERT_EQ(axis_type_order().size(), 47u);
  EXPECT_EQ(order.front(), VOLWATER);
  EXPECT_EQ(axis_type_order().front(), "VOLWATER");
  EXPECT_EQ(order.back(), DELTA);
  for (TypeId never : {WINDSPEED, UNKNOWN, ET0, ANE_VALID}) {
    EXPECT_EQ(std::count(order.begin(), order.end(), never), 0) << never;
  }
  // Works on a copy because the axis order itself is shared. Sorting brings equal ids together, so
  // adjacent_find reaches the end just when there is no duplicate.
  std::vector<TypeId> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(Preferences, DefaultMapNamesEveryDefaultAndTheGeneralSettings) {
  const Preferences& defaults = default_types();
  // One entry for each of the 25 preferences and 14 general settings, which share a single map.
  EXPECT_EQ(defaults.size(), 25u + 14u);
  EXPECT_EQ(std::get<std::string>(defaults.at("Water Content")), "m\u00b3/m\u00b3 (Volumetric Water Content)");
  EXPECT_EQ(std::get<std::string>(defaults.at("Temperature")), "\u00b0C (Celsius)");
  EXPECT_EQ(std::get<std::string>(defaults.at("Electrical Conductivity")), "Bulk mS/cm (millisiemens per centimeter)");
  // std::get throws when the variant holds another alternative, so these lines fix the stored kind
  // of each setting as well as its value.
  EXPECT_EQ(std::get<long long>(defaults.at("upper")), 100);
  EXPECT_EQ(std::get<long long>(defaults.at("lower")), 12);
  EXPECT_EQ(std::get<bool>(defaults.at("clipboard_bmp")), true);
  EXPECT_EQ(std::get<std::string>(defaults.at("Water Potential Axis Drawn:")), "Low to High");
  // The complete default map selects the default of every preference.
  std::vector<TypeId> expected;
  for (const PreferenceType& pref : preferenceTypes()) expected.push_back(pref.defaultType);
  // The result has one type per preference, in preference order, and the general settings in the
  // map do not disturb it.
  EXPECT_EQ(whichOutputs(defaults), expected);
}

TEST(Preferences, SelectedTypeFollowsTheMap) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  struct Case {
    OptType output;
    Preferences prefs;
    // -1 means that no type was found, in which case the diagnostic must be printed; a successful
    // lookup prints nothing.
    TypeId expected;
    std::string diagnostic;
  };
  // Option texts match by exact case, as the two MILLIVOLT cases show, and a number such as the
  // 100 for PAR matches no option. Keys are preference names, so the entry under "KILOPASCAL" has
  // no effect and the type stays as given.
  const std::vector<Case> cases = {
      {DIELECTPERM, {{"Water Content", std::string("% VWC (Percent VWC)")}}, PERVOLWATER, ""},
      // "in (inches)" is the option name of INCHDRAINAGE too; only INCHRAIN belongs to Precipitation.
      {INCHRAIN, {{"Precipitation", std::string("in (inches)")}}, INCHRAIN, ""},
      {MILLRAIN, {{"Precipitation", std::string("in (inches)")}}, INCHRAIN, ""},
      {TEMPC, {}, TEMPC, ""},
      {TEMPF, {{"Temperature", std::string("\u00b0C (Celsius)")}}, TEMPC, ""},
      // A preference the map does not name leaves the type as it is, not its default.
      {EC, {{"Electrical Conductvity", std::string("Bulk dS/m (decisiemens per meter)")}}, EC, ""},
      {EC, {{"Electrical Conductivity", std::string("Bulk \u03bcS/cm (microsiemens per centimeter)")}}, MICROMOHS, ""},
      {MINDEWHI, {{"Leaf Wetness", std::string("minutes")}}, MINDEW, ""},
      {MINDEW, {{"Leaf Wetness", std::string("Counts")}}, -1, "Couldn't find selected type for: MINDEW\n"},
      {MILLIVOLT, {{"MILLIVOLT", std::string("mV (millivolts)")}}, -1, "Couldn't find selected type for: MILLIVOLT\n"},
      {MILLIVOLT, {{"MILLIVOLT", std::string("mV (Millivolts)")}}, MILLIVOLT, ""},
      {PAR, {{"PAR", 100LL}}, -1, "Couldn't find selected type for: PAR\n"},
      {ANE_VALID, default_types(), -1, "Couldn't find selected type for: ANE_VALID\n"},
      {std::nullopt, {}, -1, "outputID was None!\n"},
      {KILOPASCAL, {{"KILOPASCAL", std::string("Bar")}, {"upper", 5LL}}, KILOPASCAL, ""},
  };
  for (const Case& c : cases) {
    // Capturing starts afresh for each case, so the text compared below belongs to that case
    // alone.
    lg4c::test::captureConsole();
    // The -99 appears just in the failure message, for the case without an output.
    EXPECT_EQ(getSelectedType(c.output, c.prefs), c.expected) << (c.output ? *c.output : -99);
    EXPECT_EQ(lg4c::test::capturedConsole(), c.diagnostic);
  }
}

TEST(Preferences, BaseTypeAndFahrenheit) {
  EXPECT_EQ(getBaseType(TEMPF), TEMPC);
  // The base type is the default of the preference the type belongs to, not the type a sensor
  // delivers: EC leads to MILLIMOHS, the first option. ET0 belongs to no preference and has none.
  EXPECT_EQ(getBaseType(EC), MILLIMOHS);
  EXPECT_EQ(getBaseType(BAR), KILOPASCAL);
  EXPECT_EQ(getBaseType(ET0), std::nullopt);
  // -40 is the same on both scales; 100 also checks the factor, as 100 * 1.8 + 32 = 212.
  EXPECT_DOUBLE_EQ(c2f(-40), -40.0);
  EXPECT_DOUBLE_EQ(c2f(100), 212.0);
  Values celsius(3);
  celsius << -40, 0, 100;
  Values fahrenheit = c2f(celsius);
  EXPECT_DOUBLE_EQ(fahrenheit(0), -40.0);
  EXPECT_DOUBLE_EQ(fahrenheit(1), 32.0);
  EXPECT_DOUBLE_EQ(fahrenheit(2), 212.0);
}

TEST(Preferences, WhichOutputsTakesTheChosenOptionOrFails) {
  Preferences all = default_types();
  all["Water Content"] = std::string("cm/m (centimeter per meter)");
  all["Temperature"] = std::string("\u00b0F (Fahrenheit)");
  std::vector<TypeId> chosen = whichOutputs(all);
  ASSERT_EQ(chosen.size(), 25u);
  // Positions follow the preference list, so changing two entries alters just their own places,
  // here 0 and 4, and the last one keeps its default.
  EXPECT_EQ(chosen[0], CPM);
  EXPECT_EQ(chosen[4], TEMPF);
  EXPECT_EQ(chosen[24], DELTA);

  all["Humidity"] = std::string("humid");
  try {
    whichOutputs(all);
    ADD_FAILURE() << "no failure";
  } catch (const ValueError& error) {
    // An unmatched text throws here and is quoted in the message, whereas getSelectedType would
    // print and answer -1.
    EXPECT_STREQ(error.what(), "Could't find option named: humid");
  }
  // An unnamed preference is looked up as a type name: "Water Content" is none.
  Preferences partial = default_types();
  partial.erase("Water Content");
  EXPECT_THROW(whichOutputs(partial), LookupError);
}

TEST(Preferences, OutputFactoryWalksTheAxisOrder) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  // One capture spans all three calls, which is why the last check looks for a part of the text
  // and not the whole.
  lg4c::test::captureConsole();
  // Both MZ-4 outputs belong to "Water Content" and map to the one chosen type.
  EXPECT_THAT(outputFactory(getSensor(249), {{"Water Content", std::string("% VWC (Percent VWC)")}}),
              ElementsAre(PERVOLWATER, PERVOLWATER));
  // Axis order, not slice order; ANE_VALID is in no preference and never asked for.
  EXPECT_THAT(outputFactory(getSensor(186), {}), ElementsAre(WINDSPEEDMPS, WINDGUSTS, DIRECTION));
  // An output whose choice matches no option is reported and left out, and the remaining outputs
  // are still returned. Just the model's own outputs are walked, so companions such as TEMPF do
  // not appear.
  EXPECT_THAT(outputFactory(getSensor(122), {{"Electrical Conductivity", std::string("nope")}}),
              ElementsAre(DIELECTPERM, TEMPC));
  EXPECT_THAT(lg4c::test::capturedConsole(), HasSubstr("Couldn't find selected type for: EC"));
}

}  // namespace
}  // namespace sensorlib
