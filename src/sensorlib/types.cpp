/*
 * Holds the table of measurement types and the table of preference groups, and works out which
 * type a user's preferences select for a sensor output. A TypeId is a row index into the first
 * table, and a group lists types that can stand in for one another. Stored preferences map a
 * group's name to the option name of the chosen type, so lookups go from type to group, to stored
 * text and back to a type. The order of the groups carries through to the axis order and the
 * output lists. The name lists and default preferences are derived from the two tables on first
 * use and then shared.
 */
#include "sensorlib/types.h"

#include <fmt/format.h>

#include <algorithm>

#include "sensorlib/diagnostics.h"
#include "sensorlib/errors.h"
#include "sensorlib/sensor.h"

namespace sensorlib {

namespace {

// name, description, greek, units, prec, unicodeShortName, graphType, scanName, optName.
// The units of TEMPC and TEMPF and the scan name of MICROMOHS hold escape texts (a backslash,
// "u" and four hex digits), as stored files and formulas expect them.
const std::vector<DataType> kTypes = {
    {"PERVOLWATER", "Percent Volumetric Water Content (%)", "x", "???", "x.xx", "% VWC", "trace", "% VWC", "% VWC (Percent VWC)"},
    {"VOLWATER", "Volumetric Water Content (m³/m³)", "<greek>q</greek>", "m<super>3</super>/m<super>3</super>", "x.xx", "m³/m³ VWC", "trace", "m³/m³", "m³/m³ (Volumetric Water Content)"},
    {"PAW", "Plant Available Water (%)", "x", "???", "x.xx", "% PAW", "trace", "% PAW", "Plant Available Water"},
    {"IPF", "Volumetric Water Content (IPF)", "ipf", "in/ft", "x.xx", "IPF", "trace", "IPF", "IPF (inches per foot)"},
    {"TEMPC", "Temperature (°C)", "T", "\\u00b0C", "x.x", "Temp °C", "trace", "°C", "°C (Celsius)"},
    {"TEMPF", "Temperature (°F)", "T", "\\u00b0C", "x.x", "Temp °F", "trace", "°F", "°F (Fahrenheit)"},
    {"SOLARRAD", "Solar Radiation (W/m²)", "SR", "W/m<super>2</super>", "x.xx", "Solar W/m²", "trace", "W/m²", "Solar Radiation"},
    {"DIELECTPERM", "Apparent Dielectric Permittivity (εa)", "<greek>e</greek>", "unitless", "x.xx", "Dielectric Permittivity", "trace", "dielectric", "Dielectric Permittivity"},
    {"KILOPASCAL", "Water Potential (kPa)", "<greek>Y</greek>", "kPa", "x.xx", "Potential kPa", "trace", "kPa", "kPa (kilopascal)"},
    {"MILLIVOLT", "Millivolts", "millivolts", "mV", "x.xx", "Millivolts", "trace", "mV", "mV (Millivolts)"},
    {"PAR", "Photosynthectic Photon Flux Density (μmol/m²s)", "PAR", "<greek>m</greek>mol/m<super>2</super>s", "x.xx", "PPFD μmol/m²s", "trace", "μmol/m²s", "Photosynthetic Photon Flux Density"},
    {"MILLDRAINAGE", "Drainage (mm)", "D", "mm", "x.x", "mm Drainage", "bar", "mm", "mm (millimeters)"},
    {"INCHDRAINAGE", "Drainage (in)", "D", "in", "x.xx", "in Drainage", "bar", "in", "in (inches)"},
    {"MINDEW", "Leaf Wetness", "minutes", "min", "x", "min Wet (450 thresh)", "bar", "minutes", "minutes"},
    {"MINIRR", "Irrigation (minutes on)", "minutes", "min", "x", "min Switch on", "bar", "minutes", "Minutes Irrigation"},
    {"MILLRAIN", "Precipitation (mm)", "precipitation", "mm", "x.x", "mm Precip", "bar", "mm", "mm (millimeters)"},
    {"INCHRAIN", "Precipitation (in)", "precipitation", "in", "x.x", "in Precip", "bar", "in", "in (inches)"},
    {"LRAIN", "Volume (liters)", "volume", "l", "x.x", "Liters", "bar", "liters", "liters"},
    {"GRAIN", "Volume (US gallons)", "volume", "g", "x.x", "Gallons (US)", "bar", "gallons", "gallons (US)"},
    {"EC", "Electrical Conductivity (dS/m)", "EC", "dS/m", "x.xx", "EC dS/m", "trace", "dS/m", "Bulk dS/m (decisiemens per meter)"},
    {"PWEC", "Pore Water Electrical Conductivity (dS/m)", "PWEC", "dS/m", "x.xx", "Pore Water dS/m", "trace", "dS/m", "Pore Water Electrical Conductivity (decisiemens/meter)"},
    {"MILLIMOHS", "Electrical Conductivity (mS/cm)", "MILLIMOHS", "mS/cm", "x.xx", "EC mS/cm", "trace", "mS/cm", "Bulk mS/cm (millisiemens per centimeter)"},
    {"RELHUMID", "Relative Humidity (RH)", "RH", "unitless fraction", "x.x", "RH", "trace", "RH", "RH (Relative Humidity)"},
    {"WATERACT", "Water Activity (Aw)", "a<sub>w</sub>", "unitless fraction", "x.xx", "Aw", "trace", "Aw", "Aw (Water Activity)"},
    {"WINDSPEED", "Wind Speed (m/s)", "(m/s)", "???", "x.xx", "m/s Wind", "trace", "m/s", "Wind Speed"},
    {"MINDEWHI", "Leaf Wetness", "minutes", "min", "x", "min Wet (460 thresh)", "bar", "minutes", "minutes (High)"},
    {"COUNT", "Counts", "counts", "counts", "x", "Counts", "hidden", "counts", "Counts"},
    {"UNKNOWN", "Unknown", "x", "???", "x", "Unknown (RAW)", "hidden", "Unknown (RAW)", "Unknown"},
    {"GDD", "Growing degree-day", "x", "???", "x.xx", "Growing degree-day", "trace", "GDD", "Growing degree-day"},
    {"ET0", "Reference Evapotranspiration (mm)", "x", "???", "x.xx", "mm ET₀", "trace", "ET₀", "Reference Evapotranspiration"},
    {"DLI", "Daily Light Integral (mol/m²d)", "x", "???", "x.xx", "mol/m²d DLI", "trace", "mol/m²d", "Daily Light Integral"},
    {"ANE_VALID", "Valid", "x", "???", "x.xx", "Valid", "trace", "Valid", "Valid"},
    {"DIRECTION", "Wind Direction (°)", "x", "???", "x", "° Direction", "hidden", "°", "Wind Direction"},
    {"WINDGUSTS", "Gusting Wind Speed (m/s)", "x", "???", "x.xx", "m/s Gusts", "hidden", "m/s", "m/s (meters per second)"},
    {"WINDSPEEDMPS", "Wind Speed (m/s)", "x", "???", "x.xx", "m/s Wind", "trace", "m/s", "m/s (meters per second)"},
    {"WINDSPEEDKPH", "Wind Speed (kph)", "x", "???", "x.xx", "kph Wind", "trace", "kph", "kph (kilometers per hour)"},
    {"WINDSPEEDMPH", "Wind Speed (mph)", "x", "???", "x.xx", "mph Wind", "trace", "mph", "mph (miles per hour)"},
    {"PERRELHUMID", "Relative Humidity (%)", "%RH", "unitless fraction", "x.xx", "% RH", "trace", "% RH", "% RH (Percent RH)"},
    {"VPD", "Vapor Pressure Deficit (kPa)", "x", "???", "x", "VPD kPa", "trace", "kPa", "Vapor Pressure Deficit"},
    {"CPM", "Volumetric Water Content (cm/m)", "x", "???", "x.xx", "cm/m VWC", "trace", "cm/m", "cm/m (centimeter per meter)"},
    {"PULSECOUNT", "Counts (pulses)", "x", "???", "x", "Pulse Count", "bar", "pulses", "Pulse Counts"},
    {"CUBICFEET", "Volume (ft³)", "volume", "ft3", "x.x", "Cubic Feet", "bar", "ft³", "cubic feet"},
    {"CUBICMETERS", "Volume (m³)", "volume", "m3", "x.x", "Cubic Meters", "bar", "m³", "Cubic Meters"},
    {"MLITERS", "Volume (milliliters)", "volume", "milliliters", "x.x", "Milliliters", "bar", "ml", "milliliters"},
    {"BAR", "Water Potential (Bar)", "bar", "bar", "x.x", "Potential Bar", "trace", "Bar", "Bar"},
    {"PF", "Suction (pF)", "pF", "pF", "x.x", "Suction pF", "trace", "pF", "pF (log scale)"},
    {"PERCENTFULL", "percent full (measurement reservoir)", "%", "%", "x", "% full (measurement reservoir)", "scan", "% full (measurement reservoir)", "% full (measurement reservoir)"},
    {"MICROMOHS", "Electrical Conductivity (μS/cm)", "μS/cm", "μS/cm", "x.xx", "EC μS/cm", "trace", "\\u03bcS/cm", "Bulk μS/cm (microsiemens per centimeter)"},
    {"WINDGUSTSKPH", "Gusting Wind Speed (kph)", "x", "???", "x.xx", "kph Gusts", "hidden", "kph", "kph (kilometers per hour)"},
    {"WINDGUSTSMPH", "Gusting Wind Speed (mph)", "x", "???", "x.xx", "mph Gusts", "hidden", "mph", "mph (miles per hour)"},
    {"DELTA", "VWC Delta", "x", "???", "x.xx", "Delta", "trace", "delta", "delta"},
};

// The first option listed becomes the group's default, so reordering the options changes the
// default. The list must not be empty, because front() is undefined on an empty vector. `first` is
// read before `options` is moved from.
PreferenceType preference(std::string name, std::vector<TypeId> options, std::string color,
                          OptType dependent = std::nullopt) {
  TypeId first = options.front();
  return {std::move(name), std::move(options), std::move(color), first, dependent};
}

// Each type sits in at most one group, so the first group found for a type is the only one.
// WINDSPEED, UNKNOWN, ET0 and ANE_VALID are in none. Group names double as preference keys, and a
// group with a single type carries that type's own name, which whichOutputs relies on when the key
// is absent.
const std::vector<PreferenceType> kPreferences = {
    preference("Water Content", {VOLWATER, PERVOLWATER, CPM, DIELECTPERM, IPF}, "006633"),
    preference("PAW", {PAW}, "006633"),
    preference("Water Potential", {KILOPASCAL, BAR, PF}, "990099"),
    preference("Humidity", {RELHUMID, WATERACT, PERRELHUMID}, "ff0000"),
    preference("Temperature", {TEMPC, TEMPF}, "0033ff"),
    preference("Drainage", {MILLDRAINAGE, INCHDRAINAGE}, "ff6600"),
    preference("Precipitation", {MILLRAIN, INCHRAIN}, "000099"),
    preference("Electrical Conductivity", {MILLIMOHS, EC, MICROMOHS}, "663333"),
    preference("PWEC", {PWEC}, "663333"),
    preference("Volume", {LRAIN, GRAIN, MLITERS, CUBICFEET, CUBICMETERS}, "000099"),
    preference("Wind Speed", {WINDSPEEDMPS, WINDSPEEDKPH, WINDSPEEDMPH}, "99cc33"),
    preference("Wind Gusts", {WINDGUSTS, WINDGUSTSKPH, WINDGUSTSMPH}, "99cc33", WINDSPEEDMPS),
    preference("Leaf Wetness", {MINDEW, MINDEWHI}, "ff0099"),
    preference("MILLIVOLT", {MILLIVOLT}, "ff7fcc"),
    preference("SOLARRAD", {SOLARRAD}, "7f7fcc"),
    preference("PAR", {PAR}, "00cccc"),
    preference("PULSECOUNT", {PULSECOUNT}, "000099"),
    preference("DIRECTION", {DIRECTION}, "99cc33"),
    preference("COUNT", {COUNT}, "000000"),
    preference("GDD", {GDD}, "0033ff"),
    preference("VPD", {VPD}, "ff0000"),
    preference("MINIRR", {MINIRR}, "000000"),
    preference("PERCENTFULL", {PERCENTFULL}, "000000"),
    preference("DLI", {DLI}, "000000"),
    preference("DELTA", {DELTA}, "006633"),
};

bool contains(const std::vector<TypeId>& ids, TypeId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The text a preference key holds, or nothing when the map lacks the key or holds no text.
std::optional<std::string> preferenceValue(const Preferences& prefs, const std::string& key, bool& present) {
  // `present` separates two cases that both return nothing: a key that is absent, and a key whose
  // value is not text, such as a bool. The callers treat them differently.
  auto it = prefs.find(key);
  present = it != prefs.end();
  if (!present) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return std::nullopt;
}

// The first type id whose option name equals `value` and which is an option of `pref`.
OptType optionNamed(const PreferenceType& pref, const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  for (TypeId id = 0; id < kTypeCount; ++id) {
    // The option name alone is not enough, because several types share one. "mm (millimeters)"
    // belongs to both MILLDRAINAGE and MILLRAIN; looked up for the Precipitation group, the scan
    // passes over MILLDRAINAGE, which is not an option there, and returns MILLRAIN.
    if (kTypes[id].optName == *value && contains(pref.options, id)) return id;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<DataType>& dataTypes() { return kTypes; }

// Rejects negative ids too, including the -1 that getSelectedType returns when it finds nothing.
bool isTypeId(TypeId id) { return id >= 0 && id < kTypeCount; }

const DataType& dataType(TypeId id) {
  // The check has to come first, since operator[] on the vector does no bounds checking of its
  // own.
  if (!isTypeId(id)) throw LookupError(fmt::format("Unknown measurement type id: {}", id));
  return kTypes[id];
}

const std::vector<PreferenceType>& preferenceTypes() { return kPreferences; }

const std::vector<std::string>& enumNames() {
  // Built once, on the first call, so the returned reference stays valid until program exit.
  // Position i holds the name of type id i, and whichOutputs turns a position back into an id on
  // that basis.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const DataType& t : kTypes) out.push_back(t.name);
    return out;
  }();
  return names;
}

const std::vector<std::string>& optNames() {
  // Indexed by type id like enumNames, but the entries are not unique, so a text found here does
  // not identify a type without its group.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const DataType& t : kTypes) out.push_back(t.optName);
    return out;
  }();
  return names;
}

const std::vector<TypeId>& axis_type_order_ids() {
  static const std::vector<TypeId> ids = [] {
    std::vector<TypeId> out;
    // Flattens the groups in table order, options in their listed order: VOLWATER, PERVOLWATER,
    // CPM, DIELECTPERM, IPF, then PAW, and so on. Types outside every group do not appear.
    for (const PreferenceType& pref : kPreferences) out.insert(out.end(), pref.options.begin(), pref.options.end());
    return out;
  }();
  return ids;
}

const std::vector<std::string>& axis_type_order() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    // Runs parallel to axis_type_order_ids: the same position in both lists means the same type.
    for (TypeId id : axis_type_order_ids()) out.push_back(kTypes[id].name);
    return out;
  }();
  return names;
}

const Preferences& default_types() {
  static const Preferences defaults = [] {
    Preferences out;
    // Stores the option name rather than the type name, because optionNamed compares against
    // option names. With these defaults, getSelectedType(TEMPF) reads "°C (Celsius)" and returns
    // TEMPC.
    for (const PreferenceType& pref : kPreferences) out[pref.name] = kTypes[pref.defaultType].optName;
    // The keys from here on name no preference group, so the type lookups below never read them.
    out["clipboard_emf"] = false;
    out["clipboard_bmp"] = true;
    out["timeFormatCh3"] = std::string("Use Windows Regional & Language Options");
    out["syncClock"] = true;
    out["multiyear"] = false;
    out["upper"] = 100LL;
    out["lower"] = 12LL;
    out["radioRetries"] = std::string("5 (default)");
    out["extraTime"] = std::string("0 seconds (default)");
    out["checkUpdatesCB"] = true;
    out["maxBaud"] = std::string("115,200 (default)");
    out["powerCh"] = std::string("60 Hz Power");
    out["directRetries"] = std::string("3 (default)");
    out["Water Potential Axis Drawn:"] = std::string("Low to High");
    return out;
  }();
  return defaults;
}

TypeId getSelectedType(OptType outputID, const Preferences& prefs) {
  if (outputID) {
    for (const PreferenceType& pref : kPreferences) {
      if (!contains(pref.options, *outputID)) continue;
      bool present = false;
      std::optional<std::string> value = preferenceValue(prefs, pref.name, present);
      // With no stored choice for the group, the output keeps its own type.
      if (!present) return *outputID;
      // A stored value that is not text, or names no option of this group, does not return here.
      // As no later group holds the type either, the loop runs out and the result is -1.
      if (OptType chosen = optionNamed(pref, value)) return *chosen;
    }
  }
  if (!outputID) {
    detail::diagnostic("outputID was None!");
  } else {
    // The id may lie outside the table, so it is checked before indexing; an unknown id is shown
    // as its number.
    std::string name = isTypeId(*outputID) ? kTypes[*outputID].name : std::to_string(*outputID);
    detail::debugDiagnostic("Couldn't find selected type for: " + name);
  }
  // No valid id is negative, so callers can test for -1; outputFactory drops such outputs.
  return -1;
}

OptType getBaseType(TypeId outputType) {
  for (const PreferenceType& pref : kPreferences) {
    // Ignores the user's preferences and gives the group's default: INCHRAIN yields MILLRAIN,
    // while ET0, which is in no group, yields nothing.
    if (contains(pref.options, outputType)) return pref.defaultType;
  }
  return std::nullopt;
}

std::vector<TypeId> outputFactory(const Sensor& sensor, const Preferences& prefs) {
  std::vector<TypeId> out;
  const std::vector<OptType>& outputs = sensor.outputs();
  // Walking the axis order rather than the sensor's own list makes the result follow the group
  // order, whatever order the model declares its outputs in. A type the model lists twice is still
  // visited once.
  for (TypeId id : axis_type_order_ids()) {
    // Wrapping the id as an OptType lets it be compared with the optional entries; an absent entry
    // equals no id and is passed over.
    if (std::find(outputs.begin(), outputs.end(), OptType(id)) == outputs.end()) continue;
    // Each output is replaced by its group's selection, so two outputs from one group both give
    // the same type and the result is not deduplicated.
    TypeId selected = getSelectedType(id, prefs);
    if (selected != -1) out.push_back(selected);
  }
  return out;
}

std::vector<TypeId> whichOutputs(const Preferences& prefs) {
  std::vector<TypeId> out;
  // Yields exactly one type per group, in table order. Unlike getSelectedType, it throws when a
  // choice cannot be resolved instead of returning -1.
  for (const PreferenceType& pref : kPreferences) {
    bool present = false;
    std::optional<std::string> value = preferenceValue(prefs, pref.name, present);
    if (present) {
      OptType chosen = optionNamed(pref, value);
      if (!chosen) {
        // `value` is empty when the stored preference is not text, so the raw value is rendered
        // for the message instead. at() finds the key because `present` is true here.
        std::string shown = value ? *value : orvakit::valueText(prefs.at(pref.name));
        throw ValueError(fmt::format("Could't find option named: {}", shown));
      }
      out.push_back(*chosen);
      continue;
    }
    const std::vector<std::string>& names = enumNames();
    // Without a stored choice, the group's name is tried as a type name. "PAW" resolves to the
    // type PAW, whereas "Temperature" matches no type and ends in the LookupError.
    auto it = std::find(names.begin(), names.end(), pref.name);
    if (it == names.end()) throw LookupError(fmt::format("'{}' is not a measurement type name", pref.name));
    out.push_back(static_cast<TypeId>(it - names.begin()));
  }
  return out;
}

// The floating-point literals matter: 9 / 5 in integers would be 1, not 1.8. For example, 25 °C
// gives 1.8 * 25 + 32 = 77 °F.
double c2f(double celsius) { return 9.0 / 5.0 * celsius + 32.0; }

// Applies the same formula to each element, so the result is as long as the input: 0 and 100
// become 32 and 212.
Values c2f(const Values& celsius) { return 9.0 / 5.0 * celsius + 32.0; }

}  // namespace sensorlib
