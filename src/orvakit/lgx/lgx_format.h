#pragma once
// The data document: the XML text in which one logger's identity, configuration, status and
// records travel, format 2.0 from the data service and 1.0 for the companion program.
// This header holds what every reader and writer of documents shares: element and attribute
// names, the record layouts of the Data text, trait bits, radio modes, the report-mode
// integer, logger models and the rules for reading numbers out of attribute values.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/lgx/lgx_error.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/util/value.h"

namespace orvakit::lgx {

inline constexpr std::string_view kDocTypeName = "Plotwell_XML_Data";
inline constexpr std::string_view kDocTypeDeclaration = "<!DOCTYPE Plotwell_XML_Data>";
inline constexpr std::string_view kFormat10 = "1.0";
inline constexpr std::string_view kFormat20 = "2.0";

namespace element {
inline constexpr const char* AQVIO_Devices = "AQVIO_Devices";
inline constexpr const char* Device = "Device";
inline constexpr const char* Configuration = "Configuration";
inline constexpr const char* Measurement = "Measurement";
inline constexpr const char* Ports = "Ports";
inline constexpr const char* Port = "Port";
inline constexpr const char* Telemetry = "Telemetry";
inline constexpr const char* MSradio = "MSradio";
inline constexpr const char* CellRadio = "CellRadio";
inline constexpr const char* Location = "Location";
inline constexpr const char* Status = "Status";
inline constexpr const char* GPRS = "GPRS";
inline constexpr const char* Data = "Data";
inline constexpr const char* Session = "Session";
inline constexpr const char* Tree = "Tree";
}  // namespace element

namespace attr {
// AQVIO_Devices
inline constexpr const char* format = "format";
inline constexpr const char* creator = "creator";
inline constexpr const char* created = "created";
// Device
inline constexpr const char* name = "name";
inline constexpr const char* type = "type";
inline constexpr const char* id = "id";
inline constexpr const char* sn = "sn";
inline constexpr const char* version = "version";
inline constexpr const char* old_name = "old_name";
inline constexpr const char* tn = "tn";
inline constexpr const char* ver = "ver";
// Configuration, Measurement, Port
inline constexpr const char* time = "time";  // also Status in 1.0
inline constexpr const char* trait = "trait";
inline constexpr const char* wake = "wake";
inline constexpr const char* padc = "padc";
inline constexpr const char* number = "number";
inline constexpr const char* value = "value";
inline constexpr const char* sensor = "sensor";
inline constexpr const char* depth = "depth";
// MSradio, CellRadio, Location
inline constexpr const char* rmode = "rmode";
inline constexpr const char* rch = "rch";
inline constexpr const char* rsch = "rsch";
inline constexpr const char* rver = "rver";
inline constexpr const char* ReportMode = "ReportMode";
inline constexpr const char* lat = "lat";
inline constexpr const char* lon = "lon";
inline constexpr const char* tz = "tz";
inline constexpr const char* locname = "locname";
// Status, GPRS, Session
inline constexpr const char* timestamp = "timestamp";
inline constexpr const char* batt = "batt";
inline constexpr const char* rssi = "rssi";
inline constexpr const char* error = "error";
inline constexpr const char* fwOK = "fwOK";
inline constexpr const char* eClock = "eClock";
inline constexpr const char* eReset = "eReset";
inline constexpr const char* eSensor = "eSensor";
inline constexpr const char* eMemory = "eMemory";
inline constexpr const char* eInit = "eInit";
inline constexpr const char* eNW = "eNW";
inline constexpr const char* eIP = "eIP";
inline constexpr const char* eXfer = "eXfer";
inline constexpr const char* eReboot = "eReboot";
inline constexpr const char* attempts = "attempts";
// Data, Tree
inline constexpr const char* datatype = "datatype";
inline constexpr const char* scans = "scans";
inline constexpr const char* start = "start";
inline constexpr const char* stop = "stop";
inline constexpr const char* rid = "rid";
inline constexpr const char* unit1 = "unit1";
}  // namespace attr

// Defaults of the attributes whose default is not 0.
inline constexpr long long kStatusBattDefault10 = 100;
inline constexpr long long kStatusBattDefault20 = 0;
inline constexpr long long kStatusRssiDefault10 = 100;

// ---- Reading numbers out of attribute values and record fields.

// A decimal integer: surrounding blanks and a sign allowed, no fraction, no exponent.
std::optional<long long> parseInteger(std::string_view text);
// A decimal real: surrounding blanks, a sign and an exponent allowed.
std::optional<double> parseReal(std::string_view text);
inline long long readInteger(std::string_view text, long long fallback) { return parseInteger(text).value_or(fallback); }
inline double readReal(std::string_view text, double fallback) { return parseReal(text).value_or(fallback); }

// ---- Records of the Data text.

struct RawRecord {
  OrvaSeconds time = 0;
  std::array<long long, 5> channels{};  // raw readings of logger ports 1 to 5
  friend bool operator==(const RawRecord&, const RawRecord&) = default;
};

// One layout of the Data text, named by the Data element's `datatype`.
struct DataLayout {
  std::string_view datatype;
  int fieldCount;       // lines with another count are dropped; 0 rejects every line
  int timeField;        // 0-based field of the time (or of the day count)
  bool daysAndMinutes;  // time = field × 86400 + next field × 60
  int firstChannel;     // 0-based field of channel 1; channels 2 to 5 follow
  bool stripSemicolons;
};
inline constexpr std::array<DataLayout, 6> kDataLayouts{{
    {"SI 1.0", 8, 0, true, 2, true},
    {"SI 2.0", 7, 0, true, 2, true},
    {"SI 3.0", 6, 0, false, 1, false},
    {"BD 1.0", 10, 1, true, 3, false},
    {"BD 2.0", 9, 1, false, 2, false},
    {"IM 1.0", 0, 0, false, 0, false},
}};
// The layout where one is needed and none is stored; also the one the exporter writes.
inline constexpr std::string_view kDefaultDatatype = "SI 3.0";

const DataLayout* findDataLayout(std::string_view datatype);
// The record of one line, or nothing when the layout drops it (wrong field count, a negative
// time, an unknown layout). Fields that are not decimal integers count as 0.
std::optional<RawRecord> parseDataLine(const DataLayout& layout, std::string_view line);
// Every record of a Data text; blank lines are skipped. An unknown layout gives none.
std::vector<RawRecord> parseDataText(std::string_view datatype, std::string_view text);
// One record written in the layout, commas between fields, unused fields 0. Layouts that
// count days and minutes drop the seconds. Fails with std::invalid_argument for "IM 1.0"
// and unknown layouts.
std::string formatDataLine(std::string_view datatype, const RawRecord& record);

// ---- Trait bits of Configuration `trait`.

enum TraitBit : long long {
  hasMaxStream = 1,
  has35VExcitation = 2,
  hasPCBTestButton = 4,
  hasGSMRadio = 8,
  valid = 16384,
};

// ---- Radio modes of MSradio `rmode`.

inline constexpr std::array<std::string_view, 7> radioModes{
    "Radio Off",          "Transmit Only",          "Two-way 6:00-18:00",
    "Two-way 24-hour",    "Transmit + Two-way",     "Confirmed Delivery Transmit",
    "CD Transmit + Two-way",
};
// The index of a mode given by name or by its index as a decimal number.
std::optional<int> radioModeIndex(std::string_view rmode);

// ---- Report-mode integer of CellRadio `ReportMode`: bit 24 enables, bit 23 - h is hour h.

inline constexpr std::array<std::string_view, 25> kReportModeColumns{
    "ReportModeEnabled", "rt1200to1259AM", "rt100to159AM",  "rt200to259AM",  "rt300to359AM",
    "rt400to459AM",      "rt500to559AM",   "rt600to659AM",  "rt700to759AM",  "rt800to859AM",
    "rt900to959AM",      "rt1000to1059AM", "rt1100to1159AM", "rt1200to1259PM", "rt100to159PM",
    "rt200to259PM",      "rt300to359PM",   "rt400to459PM",  "rt500to559PM",  "rt600to659PM",
    "rt700to759PM",      "rt800to859PM",   "rt900to959PM",  "rt1000to1059PM", "rt1100to1159PM",
};
inline constexpr const char* kInt2CellRadioError = "Improper value passed to 'int2cellradio'. Only allow type int()";

// The 25 columns, each 0 or 1. Fails with std::invalid_argument (kInt2CellRadioError) for
// anything but a whole number, and for a negative one.
std::map<std::string, long long> int2cellradiodict(const Value& reportMode);
std::map<std::string, long long> int2cellradiodict(long long reportMode);

// ---- Logger models of Device `type`.

inline constexpr std::array<std::string_view, 5> loggerModels{"LG4", "LG4C", "LG4W", "LG2", "Relaybox"};

}  // namespace orvakit::lgx
