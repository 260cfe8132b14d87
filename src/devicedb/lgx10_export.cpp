/*
 * Writes the stored device data as one indented XML document. pushToLgx10() first reads the single
 * rows, the trait flags and the ports, then builds the whole text in memory through
 * IndentedWriter, and replaces the target file as its last step. Rows become attributes by column
 * name, with empty text for what is missing, and each raw record becomes one text line. Values
 * that cannot be written surface as a DatabaseError.
 */
#include "devicedb/lgx10_export.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "devicedb/excel_export.h"
#include "devicedb/trace.h"
#include "orvakit/lgx/lgx_format.h"
#include "orvakit/lgx/traits.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/util/replace_file.h"

namespace lg4c {

namespace fs = std::filesystem;
namespace lgx = orvakit::lgx;
namespace el = orvakit::lgx::element;
namespace at = orvakit::lgx::attr;

namespace {

// Attribute name to value; a std::map keeps the names in alphabetical order.
using Attributes = std::map<std::string, std::string>;

class DocumentError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// The value escaped for an attribute. Only ASCII can be written; other control characters
// than tab and line ends have no place in XML at all.
std::string escaped(std::string_view value, std::string_view attribute) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    // The cast makes both range tests see 0 to 255; where char is signed, the byte 0xC3 would
    // otherwise compare as -61.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (byte < 0x20 && c != '\t' && c != '\n' && c != '\r'))
      throw DocumentError("The value of " + std::string(attribute) + " holds a character that cannot be written");
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Tabs and line ends become character references because an XML reader turns literal ones in
      // an attribute into spaces.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

// Indented XML: a tab per level, every tag on its own line, attributes in name order.
class IndentedWriter {
 public:
  void line(std::string_view content) {
    text_.append(depth_, '\t').append(content).append(lineEnd_);
  }
  // The level rises after the opening tag is written and falls before the closing one, so the pair
  // shares one indentation. Calls must balance: closing at level 0 would wrap the unsigned depth_.
  void open(const char* name, const Attributes& attributes = {}) {
    line(tag(name, attributes, ">"));
    ++depth_;
  }
  void close(const char* name) {
    --depth_;
    line(std::string("</") + name + ">");
  }
  void empty(const char* name, const Attributes& attributes) { line(tag(name, attributes, "/>")); }
  std::string& text() { return text_; }

 private:
  static std::string tag(const char* name, const Attributes& attributes, std::string_view end) {
    std::string out = std::string("<") + name;
    for (const auto& [attribute, value] : attributes) out += " " + attribute + "=\"" + escaped(value, attribute) + "\"";
    return out.append(end);
  }
  std::string text_;
  size_t depth_ = 0;
  const std::string_view lineEnd_ = orvakit::platform::textLineEnd();
};

// NULL, a missing column and the text "None" are written as empty text.
std::string valueOf(const Row& row, const std::string& column) {
  const std::string text = rowText(row, column);
  return text == "None" ? std::string() : text;
}

// Column names double as attribute names. A missing column still gives an attribute with empty
// text, so an empty row yields the full set of names.
Attributes attributesOf(const Row& row, std::initializer_list<const char*> columns) {
  Attributes attributes;
  for (const char* column : columns) attributes[column] = valueOf(row, column);
  return attributes;
}

// A stored row as a column-name map.
Row namedRow(const ValueRow& values, const std::vector<std::string>& columns) {
  Row row;
  // Stops at the shorter list; a column left without a value is later written as empty text.
  for (size_t i = 0; i < columns.size() && i < values.size(); ++i) row[columns[i]] = values[i];
  return row;
}

// A part of a stored coordinate as a real: empty text and NULL count as 0.
double coordinatePart(const Row& row, const std::string& column) {
  const std::string text = rowText(row, column);
  if (text.find_first_not_of(" \t") == std::string::npos) return 0;
  const auto value = lgx::parseReal(text);
  if (!value) throw DocumentError("The location's " + column + " is not a number: " + text);
  return *value;
}

// The general format with 12 significant digits, and ".0" after a plain whole number.
std::string coordinateText(double decimal) {
  char buffer[40];
  // 12 prints as "12", which is all digits and becomes "12.0"; 52.25 holds a point and stays. Even
  // with sign, point and exponent, 12 digits take about 20 characters, well inside the buffer.
  std::snprintf(buffer, sizeof buffer, "%.12g", decimal);
  std::string text = buffer;
  if (text.find_first_not_of("0123456789") == std::string::npos) text += ".0";
  return text;
}

std::string coordinate(const Row& location, const std::string& kind) {
  // kind is the column prefix: "latitude" reads latitude_degree, latitude_minute, latitude_second
  // and latitude_hemisphere. Without a location row the three numbers are 0.
  const auto [decimal, unused] =
      lgx::degrees_to_decimal(coordinatePart(location, kind + "_degree"), coordinatePart(location, kind + "_minute"),
                              coordinatePart(location, kind + "_second"), rowText(location, kind + "_hemisphere"));
  return coordinateText(decimal);
}

// Port 1 to 5, each the row with the smallest timestamp; DatabaseError for a port without one.
std::vector<Row> exportedPorts(PWDatabase& db) {
  const auto& columns = db.getColLabels("ports");
  std::vector<Row> ports;
  // Slot i holds port i + 1. Its values are paired with the cached columns by position, so both
  // must be in the same order.
  const auto stored = db.getSettings("ports")["ports"];
  for (size_t i = 0; i < stored.size(); ++i) {
    if (!stored[i]) throw DatabaseError("No port row for port " + std::to_string(i + 1));
    ports.push_back(namedRow(*stored[i], columns));
  }
  return ports;
}

Row firstLocation(PWDatabase& db) {
  // Takes the first location in storage order, whereas the other single rows are the latest ones.
  const auto rows = db.getDictionaryList("location");
  return rows.empty() ? Row{} : rows.front();
}

// Every raw record as an "SI 3.0" line, in ascending time.
void writeRecords(CookAndProcessDB& db, IndentedWriter& out) {
  SQLite::Statement query(db.connection(), "SELECT time, ch1, ch2, ch3, ch4, ch5 FROM raw ORDER BY time");
  std::string line;
  while (query.executeStep()) {
    line.clear();
    // Six columns: the time and five channels. A record at 100 with readings 1 to 5 becomes "100,
    // 1, 2, 3, 4, 5"; SQLite converts a NULL reading to 0.
    for (int column = 0; column < 6; ++column) {
      if (column) line += ", ";
      line += std::to_string(query.getColumn(column).getInt64());
    }
    out.line(line);
  }
}

bool hasRecords(CookAndProcessDB& db) {
  // EXISTS stops at the first record, so the test does not grow with the table, and it yields one
  // row holding 0 or 1.
  SQLite::Statement query(db.connection(), "SELECT EXISTS (SELECT 1 FROM raw)");
  return query.executeStep() && query.getColumn(0).getInt() != 0;
}

void traceBanner(std::string_view text) {
  const std::string stars(26, '*');
  trace(stars);
  trace(text);
  trace(stars);
}

}  // namespace

// Adds the flag's constant for each listed column that is nonzero, so a stored 2 counts like 1,
// and a field that gives no integer counts as not set. A missing row is an error, since a sum of 0
// would look like a device with no flags.
long long buildTraitInteger(PWDatabase& db) {
  const Row row = db.getLatestRow("trait");
  if (row.empty()) throw DatabaseError("No trait row is stored");
  long long trait = 0;
  for (const auto& [column, bit] : {std::pair{"hasMaxStream", lgx::hasMaxStream},
                                    {"has35VExcitation", lgx::has35VExcitation},
                                    {"hasPCBTestButton", lgx::hasPCBTestButton},
                                    {"hasGSMRadio", lgx::hasGSMRadio},
                                    {"valid", lgx::valid}})
    if (rowInteger(row, column).value_or(0) != 0) trait += bit;
  return trait;
}

void pushToLgx10(CookAndProcessDB& db, const fs::path& filename) {
  traceBanner("* Start Push To LGX 1.0  *");
  const Row device = db.getLatestRow("device");
  const Row status = db.getLatestRow("status");
  const Row measurement = db.getLatestRow("measurement");
  const Row radio = db.getLatestRow("msradio");
  const Row data = db.getLatestRow("data");
  const Row location = firstLocation(db);
  // The trait row and the port rows must exist: either call throws before any text is built. The
  // rows read above may be empty and then give empty attributes.
  const long long trait = buildTraitInteger(db);
  const std::vector<Row> ports = exportedPorts(db);
  const fs::path file = filename.empty() ? exportFileName(db, ".lgx") : filename;

  IndentedWriter out;
  out.line(std::string(lgx::kDocTypeDeclaration));
  out.open(el::AQVIO_Devices, {{at::creator, "Plotwell 3.XX"},
                               {at::format, std::string(lgx::kFormat10)},
                               {at::created, orvakit::orvaFormat(orvakit::getOrvaSec(), "%d %b %Y %H:%M:%S")}});
  out.open(el::Device, attributesOf(device, {at::name, at::type, at::sn, at::tn, at::ver, at::version, at::old_name}));
  out.open(el::Configuration,
           {{at::time, std::to_string(orvakit::getOrvaSec())}, {at::trait, std::to_string(trait)}});
  out.open(el::Measurement, attributesOf(measurement, {at::wake, at::padc}));
  out.open(el::Ports);
  for (const Row& port : ports)
    out.empty(el::Port, {{at::number, valueOf(port, "portNum")},
                         {at::value, valueOf(port, "sensorID")},
                         {at::sensor, valueOf(port, "sensorName")}});
  out.close(el::Ports);
  out.close(el::Measurement);
  out.open(el::Telemetry);
  out.empty(el::MSradio, attributesOf(radio, {at::rmode, at::rch, at::rsch, at::rver}));
  out.close(el::Telemetry);
  out.empty(el::Location, {{at::lon, coordinate(location, "longitude")}, {at::lat, coordinate(location, "latitude")}});
  out.close(el::Configuration);
  out.empty(el::Status, attributesOf(status, {at::time, at::batt, at::rssi, at::error, at::fwOK}));

  // The lines are written in one layout, so the document names that layout whatever the
  // stored data row says: a reader cutting them by another layout would lose every record.
  Attributes dataAttributes = attributesOf(data, {at::scans, at::start, at::stop, at::rid});
  // Assigned after the copy so that it wins over a stored value. The other attributes come from
  // the data row and are not recounted from the raw table.
  dataAttributes[at::datatype] = std::string(lgx::kDefaultDatatype);
  // Without records the element is a single self-closed tag; otherwise the records sit one level
  // deeper, at three tabs.
  if (hasRecords(db)) {
    out.open(el::Data, dataAttributes);
    writeRecords(db, out);
    out.close(el::Data);
  } else {
    out.empty(el::Data, dataAttributes);
  }
  out.close(el::Device);
  out.close(el::AQVIO_Devices);

  // The text is complete by now, so a value rejected earlier leaves an existing file as it was.
  orvakit::replaceFileContent(file, out.text());
  traceBanner("** End Push To LGX 1.0 **");
}

// The lg4c:: prefix is needed: inside the class the plain name finds this member, which hides the
// free function.
void CookAndProcessDB::pushToLgx10(const std::filesystem::path& filename) { lg4c::pushToLgx10(*this, filename); }

}  // namespace lg4c
