#pragma once
// Measurement types and unit preferences: the 51 types by id, the 25 preferences that choose
// among related types, and the selection of the type to show for a processing-preferences map.
// Everything here is built once and read-only afterwards.
#include <optional>
#include <string>
#include <vector>

#include "orvakit/util/value.h"
#include "sensorlib/columns.h"

namespace sensorlib {

class Sensor;

// A measurement type id, 0 to 50. Ids are stored in device databases: never renumber.
using TypeId = int;
// An output entry that may be absent (a slice position that yields no output).
using OptType = std::optional<TypeId>;

inline constexpr TypeId PERVOLWATER = 0;
inline constexpr TypeId VOLWATER = 1;
inline constexpr TypeId PAW = 2;
inline constexpr TypeId IPF = 3;
inline constexpr TypeId TEMPC = 4;
inline constexpr TypeId TEMPF = 5;
inline constexpr TypeId SOLARRAD = 6;
inline constexpr TypeId DIELECTPERM = 7;
inline constexpr TypeId KILOPASCAL = 8;
inline constexpr TypeId MILLIVOLT = 9;
inline constexpr TypeId PAR = 10;
inline constexpr TypeId MILLDRAINAGE = 11;
inline constexpr TypeId INCHDRAINAGE = 12;
inline constexpr TypeId MINDEW = 13;
inline constexpr TypeId MINIRR = 14;
inline constexpr TypeId MILLRAIN = 15;
inline constexpr TypeId INCHRAIN = 16;
inline constexpr TypeId LRAIN = 17;
inline constexpr TypeId GRAIN = 18;
inline constexpr TypeId EC = 19;
inline constexpr TypeId PWEC = 20;
inline constexpr TypeId MILLIMOHS = 21;
inline constexpr TypeId RELHUMID = 22;
inline constexpr TypeId WATERACT = 23;
inline constexpr TypeId WINDSPEED = 24;
inline constexpr TypeId MINDEWHI = 25;
inline constexpr TypeId COUNT = 26;
inline constexpr TypeId UNKNOWN = 27;
inline constexpr TypeId GDD = 28;
inline constexpr TypeId ET0 = 29;
inline constexpr TypeId DLI = 30;
inline constexpr TypeId ANE_VALID = 31;
inline constexpr TypeId DIRECTION = 32;
inline constexpr TypeId WINDGUSTS = 33;
inline constexpr TypeId WINDSPEEDMPS = 34;
inline constexpr TypeId WINDSPEEDKPH = 35;
inline constexpr TypeId WINDSPEEDMPH = 36;
inline constexpr TypeId PERRELHUMID = 37;
inline constexpr TypeId VPD = 38;
inline constexpr TypeId CPM = 39;
inline constexpr TypeId PULSECOUNT = 40;
inline constexpr TypeId CUBICFEET = 41;
inline constexpr TypeId CUBICMETERS = 42;
inline constexpr TypeId MLITERS = 43;
inline constexpr TypeId BAR = 44;
inline constexpr TypeId PF = 45;
inline constexpr TypeId PERCENTFULL = 46;
inline constexpr TypeId MICROMOHS = 47;
inline constexpr TypeId WINDGUSTSKPH = 48;
inline constexpr TypeId WINDGUSTSMPH = 49;
inline constexpr TypeId DELTA = 50;
inline constexpr int kTypeCount = 51;

// One measurement type. Texts are UTF-8; `greek` and `units` may hold the inline tags
// <super>, <sub> and <greek>.
struct DataType {
  std::string name;              // the constant's name; the cook operation is "cook" + name
  std::string description;       // long label with the unit in parentheses
  std::string greek = "x";       // formula symbol
  std::string units = "???";     // formula unit
  std::string prec = "x.xx";     // "x" or "x." plus one "x" per decimal
  std::string unicodeShortName = "Unknown";  // short label with unit (column headings)
  std::string graphType = "trace";           // "trace", "bar", "hidden" or "scan" (live reading only)
  std::string scanName;          // live-reading label
  std::string optName;           // the value a preference stores to select this type
};

// The type table by id, and one type (LookupError for an id outside 0..50).
const std::vector<DataType>& dataTypes();
const DataType& dataType(TypeId id);
bool isTypeId(TypeId id);

// A preference: the related types among which a processing-preferences map chooses.
struct PreferenceType {
  std::string name;               // the key in a processing-preferences map
  std::vector<TypeId> options;    // in their fixed order; the first is the default
  std::string color;              // six hex digits, the plot axis colour
  TypeId defaultType = 0;         // always options.front()
  OptType dependentType;          // only "Wind Gusts" has one
};
const std::vector<PreferenceType>& preferenceTypes();

// A processing-preferences map: a key equal to a preference's name holds the option name of the
// chosen type; every other key means nothing to the sensor library.
using Preferences = orvakit::ValueMap;

const std::vector<std::string>& enumNames();   // type names by id
const std::vector<std::string>& optNames();    // option names by id
// The options of every preference, preference by preference (47 entries).
const std::vector<std::string>& axis_type_order();
const std::vector<TypeId>& axis_type_order_ids();
// Every preference mapped to its default option name, plus the general settings.
const Preferences& default_types();

// The type to show instead of `outputID`, or -1 when the output is to be left out (with one
// diagnostic line). A preference the map does not name leaves the type as it is.
TypeId getSelectedType(OptType outputID, const Preferences& prefs);
// The default type of the preference that holds `outputType`, or nothing.
OptType getBaseType(TypeId outputType);
// The selected type of each of the sensor's base outputs, in axis_type_order, without -1 results.
std::vector<TypeId> outputFactory(const Sensor& sensor, const Preferences& prefs);
// One type per preference, in table order. Fails with ValueError "Could't find option named: %s"
// for a value no option bears, and with LookupError for an unnamed preference whose name is not
// a type name.
std::vector<TypeId> whichOutputs(const Preferences& prefs);

double c2f(double celsius);
Values c2f(const Values& celsius);

}  // namespace sensorlib
