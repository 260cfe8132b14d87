/*
 * Turns a saved XML data document into a holder of rows and data lines, then writes that holder
 * into a device database. Each reader's constructor hands its parsed document to build, which
 * flattens the element tree, reads the Device element first, sends the other elements to the
 * format's processElement and finally cuts the record text into lines. The results wait in
 * settings, ports, sessions and parsed_. A loader then runs loadCommon, writeEntries and the
 * raw-data ingest in that order, since the first step can change the device type the later ones
 * read.
 */
#include "devicedb/lgx_holder.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "devicedb/trace.h"
#include "orvakit/util/debug_console.h"
#include "orvakit/lgx/lgx_format.h"
#include "orvakit/lgx/traits.h"
#include "orvakit/platform/stacktrace.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/util/replace_file.h"
#include "orvakit/util/text.h"
#include "sensorlib/registry.h"

namespace lg4c {

using orvakit::Value;
namespace lgx = orvakit::lgx;
namespace el = orvakit::lgx::element;
namespace at = orvakit::lgx::attr;

namespace {

// pugixml's defaults drop the XML declaration, comments and the document type declaration. Adding
// parse_doctype keeps the last of these as the first top-level node, which rootOf steps over to
// find the root.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype;

// pugixml gives empty text for an attribute that is not there, so a missing attribute and an empty
// one are stored alike.
Value textAttr(const pugi::xml_node& node, const char* name) { return std::string(node.attribute(name).value()); }

// The lenient counterpart of requiredInteger: text that does not convert becomes the fallback and
// the document still loads.
Value integer(const pugi::xml_node& node, const char* name, long long fallback = 0) {
  return lgx::readInteger(node.attribute(name).value(), fallback);
}

Value real(const pugi::xml_node& node, const char* name) { return lgx::readReal(node.attribute(name).value(), 0.0); }

// A value the document must hold: LGXError naming the element and the attribute otherwise.
long long requiredInteger(const pugi::xml_node& node, const char* name) {
  if (auto value = lgx::parseInteger(node.attribute(name).value())) return *value;
  throw LGXError(std::string("Invalid ") + node.name() + " " + name + ": '" + node.attribute(name).value() + "'");
}

double requiredReal(const pugi::xml_node& node, const char* name) {
  if (auto value = lgx::parseReal(node.attribute(name).value())) return *value;
  throw LGXError(std::string("Invalid ") + node.name() + " " + name + ": '" + node.attribute(name).value() + "'");
}

bool is(const pugi::xml_node& node, const char* name) { return std::string_view(node.name()) == name; }

// The root: the second top-level node, after the document type declaration.
pugi::xml_node rootOf(const pugi::xml_document& document) {
  // An empty document yields null nodes here rather than a failure, and the type check below then
  // rejects it.
  pugi::xml_node root = document.first_child().next_sibling();
  if (root.type() != pugi::node_element)
    throw LGXError("The document has no root element after its document type declaration");
  return root;
}

// Every element below `scope` in document order. Walked without recursion: a document nested
// deeper than any logger writes must not exhaust the stack.
void collectElements(const pugi::xml_node& scope, std::vector<pugi::xml_node>& into) {
  // The order is parent, first child, then siblings: for A holding B and D, with C inside B, the
  // list is A, B, C, D. The scope node itself is not listed.
  pugi::xml_node node = scope.first_child();
  while (node) {
    if (node.type() == pugi::node_element) into.push_back(node);
    // Going down before going sideways is what gives document order. Text nodes and the document
    // type declaration are not listed and are passed over by the sibling step.
    if (node.type() == pugi::node_element && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != scope && !node.next_sibling()) node = node.parent();
    // The climb above ends at the nearest ancestor that still has a next sibling. Reaching scope,
    // or running out of parents, means the whole subtree has been visited.
    if (!node || node == scope) break;
    node = node.next_sibling();
  }
}

// A real in its shortest decimal form ("47.5", "0.0").
std::string decimalText(double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, error == std::errc() ? end : buffer);
  // to_chars writes 47.0 as "47", which gets ".0" added. Text with a point or an exponent stays,
  // and the letter n keeps "nan" and "inf" from becoming "nan.0" and "inf.0".
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

std::string firstWord(const std::string& text) {
  // Leading spaces are skipped, so "  Soil probe" gives "Soil". With no second space, find returns
  // npos and substr cuts the oversized length at the end of the text.
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find(' ', begin) - begin);
}

Row toRow(const orvakit::ValueMap& values) {
  Row row;
  for (const auto& [key, value] : values) row.emplace(key, value);
  return row;
}

// Where the reading stopped, counted as an editor counts: "... at line 1, column 7".
LGXError parseFailure(const pugi::xml_parse_result& result, std::string_view text) {
  const std::string_view before = text.substr(0, std::min<size_t>(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), text.size()));
  const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  return LGXError(fmt::format("not a data document: {} at line {}, column {}", result.description(), line,
                              before.size() - lineStart + 1));
}

std::unique_ptr<pugi::xml_document> parseText(std::string_view documentText) {
  auto document = std::make_unique<pugi::xml_document>();
  // load_buffer parses a private copy, so the caller's text need not outlive this call.
  pugi::xml_parse_result result = document->load_buffer(documentText.data(), documentText.size(), kParseOptions);
  if (!result) throw parseFailure(result, documentText);
  return document;
}

}  // namespace

long long intOrDefault(std::string_view textValue, const Value& fallback) {
  // The fallback's type is checked before the text is looked at, so a fallback of another type
  // fails even when the text is a good integer.
  const auto* whole = std::get_if<long long>(&fallback);
  if (!whole) throw LGXError("Default value must be an integer");
  return lgx::readInteger(textValue, *whole);
}

std::unique_ptr<pugi::xml_document> openLGXFile(const std::filesystem::path& path) {
  // An empty path returns nothing without a trace line, unlike the two cases below.
  if (path.empty()) return nullptr;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    // exists is also false when the status could not be determined at all. The error code tells
    // the two apart, so that a failed query is not traced as a missing file.
    trace("Error: " + path.string() + (error && error != std::errc::no_such_file_or_directory ? std::string(" unknown error")
                                                                                      : " doesn't exist"));
    return nullptr;
  }
  // The status follows symbolic links, so a link to a regular file passes while a folder does not.
  if (!std::filesystem::is_regular_file(status)) {
    trace("Error: " + path.string() + " is not a file");
    return nullptr;
  }
  orvakit::consoleDebug("FILE:", path.string());
  auto document = std::make_unique<pugi::xml_document>();
  // The path in the system's own form (wide on Windows), so that any name opens.
  pugi::xml_parse_result result = document->load_file(path.c_str(), kParseOptions);
  // The parse result carries only an offset, so the file is read a second time to turn that into a
  // line and column.
  if (!result) throw parseFailure(result, orvakit::readWholeFile(path).value_or(""));
  return document;
}

// ---- The shared reader

std::string LGXHolder::text() const { return "LGXHolder(" + (file_ ? *file_ : std::string("From String")) + ")"; }

std::string LGXHolder::getDataFormat() const {
  // The default applies only when there is no data entry. A Data element without a datatype has
  // stored empty text and does not get it.
  auto data = settings.find("data");
  if (data == settings.end()) return std::string(lgx::kDefaultDatatype);
  return rowText(data->second, "datatype");
}

std::array<int, kPortCount> LGXHolder::getSensorIDList() const {
  std::array<int, kPortCount> numbers;
  // Ports without a usable row keep this value. Port numbers count from 1 and the array from 0, so
  // port 3 lands at index 2; numbers outside the range are skipped, and of two rows for one port
  // the later wins.
  numbers.fill(kNoSensor);
  for (const Row& port : ports) {
    const auto number = rowInteger(port, "portNum");
    if (number && *number >= 1 && *number <= kPortCount)
      numbers[*number - 1] = static_cast<int>(rowInteger(port, "sensorID").value_or(kNoSensor));
  }
  return numbers;
}

bool LGXHolder::checkValid(DataLine& line, std::string_view format) {
  const lgx::DataLayout* layout = lgx::findDataLayout(format);
  // A format with no known layout cannot be checked, so its lines are all kept unchanged.
  if (!layout) return true;
  // The count must match exactly, and it is taken before the semicolons go: a field of nothing but
  // semicolons still counts and becomes empty.
  if (static_cast<int>(line.size()) != layout->fieldCount) return false;
  // Only the views shrink, ";12;" to "12"; the record text they point into is not altered.
  if (layout->stripSemicolons)
    for (std::string_view& field : line) {
      while (!field.empty() && field.front() == ';') field.remove_prefix(1);
      while (!field.empty() && field.back() == ';') field.remove_suffix(1);
    }
  return true;
}

DataLine LGXHolder::formatData(DataLine line) {
  // Lines of ten or more fields pass through unshortened; added fields are empty views.
  if (line.size() < 10) line.resize(10);
  return line;
}

void LGXHolder::sanitiseData() {
  auto data = settings.find("data");
  if (data == settings.end()) {
    // Returning here leaves parsed_ untouched, so after a first reading dataLines() gives nothing,
    // whereas a Data element without usable lines gives an empty list.
    reportNoData();
    return;
  }
  const std::string format = getDataFormat();
  // The records are read where they stand: a year of them is megabytes of text.
  const auto unparsedField = data->second.find("unparsed");
  // Points at the stored text to avoid copying it. A value that is not a string is printed into a
  // local instead, which must live as long as the view taken of it.
  const std::string* stored = unparsedField != data->second.end() && unparsedField->second
                                  ? std::get_if<std::string>(&*unparsedField->second)
                                  : nullptr;
  const std::string printed = stored ? std::string() : rowText(data->second, "unparsed");
  const std::string_view unparsed = stored ? *stored : printed;
  // Both figures are upper bounds: lines are only dropped or trimmed, and a text with n newlines
  // has at most n + 1 lines, because the last one needs no newline.
  DataLines lines(unparsed.size(), static_cast<size_t>(std::count(unparsed.begin(), unparsed.end(), '\n')) + 1);
  DataLine fields;
  for (size_t begin = 0; begin < unparsed.size();) {
    size_t end = unparsed.find('\n', begin);
    // A last line without a newline ends at the end of the text; begin then moves one past the
    // size, which ends the loop.
    if (end == std::string::npos) end = unparsed.size();
    const std::string_view line = orvakit::trimmed(unparsed.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty()) continue;
    splitFields(line, fields);
    if (checkValid(fields, format)) lines.add(fields);
  }
  // The lines replace the earlier result in one step at the end, so a repeated call rebuilds the
  // list and does not add to it.
  parsed_ = std::move(lines);
}

void LGXHolder::reportNoData() const { trace("Failed. Hard."); }

void LGXHolder::readDevice(const std::string& sn) {
  // The serial number is a parameter because the formats choose it differently; every other field
  // is read alike, with empty text or 0 for a missing attribute.
  const pugi::xml_node& node = deviceNode_;
  settings["device"] = Row{{"name", textAttr(node, at::name)},       {"type", textAttr(node, at::type)},
                           {"sn", Value(sn)},                         {"id", textAttr(node, at::id)},
                           {"version", textAttr(node, at::version)}, {"old_name", textAttr(node, at::old_name)},
                           {"tn", integer(node, at::tn)},             {"ver", integer(node, at::ver)}};
}

bool LGXHolder::readSharedElement(const pugi::xml_node& node) {
  // Each element fills one settings entry under a fixed key, so a repeated element replaces the
  // earlier one. The return value tells processElement whether it still has to look at the node.
  if (is(node, el::Configuration)) {
    settings["configuration"] = Row{{"time", integer(node, at::time)}, {"trait", integer(node, at::trait)}};
  } else if (is(node, el::Data)) {
    readData(node);
  } else if (is(node, el::Measurement)) {
    settings["measurement"] = Row{{"wake", integer(node, at::wake)}, {"padc", integer(node, at::padc)}};
  } else if (is(node, el::MSradio)) {
    settings["msradio"] = Row{{"rmode", textAttr(node, at::rmode)}, {"rver", textAttr(node, at::rver)},
                              {"rch", integer(node, at::rch)},       {"rsch", integer(node, at::rsch)}};
  } else {
    return false;
  }
  return true;
}

void LGXHolder::readData(const pugi::xml_node& node) {
  // Only the first child is taken as the records. pugixml's defaults drop text that is only white
  // space, so a CDATA block placed after a line break is still the first child.
  const pugi::xml_node first = node.first_child();
  const bool hasText = first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata;
  Row data{{"datatype", textAttr(node, at::datatype)}, {"scans", integer(node, at::scans)},
           {"start", integer(node, at::start)},     {"stop", integer(node, at::stop)},
           {"rid", integer(node, at::rid)}};
  // Moved in rather than listed above: a list's elements are copied, and this is the records' text.
  data["unparsed"] = Value(std::string(hasText ? first.value() : ""));
  settings["data"] = std::move(data);
}

void LGXHolder::build(std::unique_ptr<pugi::xml_document> document, CookAndProcessDB* db) {
  // openLGXFile returns nothing for a path it cannot open, and this turns that into an error, so
  // no holder is built from it.
  if (!document) throw LGXError("Invalid LGX File");
  // The collected nodes are only handles into the document, so the holder must own it for as long
  // as they are used.
  document_ = std::move(document);
  collectElements(*document_, allNodes_);
  auto device = std::find_if(allNodes_.begin(), allNodes_.end(), [](const auto& node) { return is(node, el::Device); });
  if (device == allNodes_.end()) throw LGXError("The document has no Device element");
  deviceNode_ = *device;
  // This and processElement are virtual, which is why the derived constructors call build: during
  // the base constructor the overrides could not be reached.
  getDeviceInfo();
  for (const pugi::xml_node& node : allNodes_)
    if (node != deviceNode_) processElement(node);
  // Must follow the loop, since the datatype and the record text come from the data entry that the
  // loop fills.
  sanitiseData();
  processed = true;
  if (!db) return;
  try {
    load(*db);
  } catch (const std::exception&) {
    // The exception must be described while it is being handled. The cause and stack trace go to
    // the log, and the caller gets only a general LGXError.
    const auto [kind, message] = orvakit::describeCurrentException();
    orvakit::log0(orvakit::platform::currentStackTrace());
    orvakit::log0("Load Failed: " + message + " - " + kind);
    throw LGXError("Load Failed (See Log File for details)");
  }
}

// ---- The shared loader

void LGXHolder::loadCommon(CookAndProcessDB& db) {
  Row& device = settings["device"];
  // A Relaybox gets no port rows at all.
  if (rowText(device, "type") != "Relaybox") {
    std::vector<Row> rows;
    for (Row& port : ports) {
      // The registry's name replaces the one read from the document, in the holder itself as well
      // as in the row.
      port["sensorName"] = Value(sensorlib::getSensor(static_cast<int>(rowInteger(port, "sensorID").value_or(-1))).sensorName());
      rows.push_back(port);
    }
    for (int number = 1; number <= kPortCount; ++number) {
      // Fills the gaps so that each port number has a row: a document listing ports 1 and 3 gains
      // 2, 4 and 5, with sensor 0 and the name UNKNOWN.
      const bool listed = std::any_of(ports.begin(), ports.end(), [&](const Row& p) { return rowInteger(p, "portNum") == number; });
      if (!listed)
        rows.push_back(Row{{"portNum", Value(number * 1LL)}, {"sensorID", Value(0LL)},
                           {"sensorName", Value(std::string("UNKNOWN"))}, {"label", Value(std::string("UNKNOWN"))},
                           {"depth", Value(std::string())}});
    }
    // The filler rows were appended at the end and have to move into place. The stable sort keeps
    // several rows for one port in document order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return rowInteger(a, "portNum").value_or(0) < rowInteger(b, "portNum").value_or(0);
    });
    // The clock is read once, so all port rows of this load share one timestamp.
    const long long now = orvakit::getOrvaSec();
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i]["timestamp"] = Value(now);
      orvakit::consoleDebug("Port #" + std::to_string(i) + ":", rowDictText(rows[i]));
      db.insert("ports", rows[i]);
    }
  }
  // Trait flag 3 is the one loadShared stores as hasGSMRadio. The type has to change before
  // writeEntries, which stores the device entry.
  auto configuration = settings.find("configuration");
  if (configuration != settings.end())
    if (auto trait = rowInteger(configuration->second, "trait"); trait && lgx::ParseTraits(*trait)[3])
      device["type"] = Value(std::string("LG4C"));
}

void LGXHolder::loadShared(CookAndProcessDB& db, const std::string& entry) {
  const Row& values = settings.at(entry);
  const long long now = orvakit::getOrvaSec();
  if (entry == "data") {
    Row row{{"timestamp", Value(now)}};
    // The record text is left out of this row; the lines reach the database through ingest.
    for (const char* key : {"datatype", "rid", "scans", "start", "stop"}) row[key] = values.at(key);
    db.insert("data", row, false);
  } else if (entry == "location") {
    // Expects lat and lon to be stored as reals, as both readers do; a value of another type would
    // throw.
    auto decimal = [&](const char* key) { return decimalText(std::get<double>(*values.at(key))); };
    db.insert("location", toRow(lgx::get_location(decimal("lat"), decimal("lon"), "")));
  } else if (entry == "configuration") {
    // A trait that is missing counts as 0. Multiplying by 1LL below makes each flag a long long,
    // so that it is stored as an integer.
    const auto traits = lgx::ParseTraits(rowInteger(values, "trait").value_or(0));
    db.insert("trait", {{"hasMaxStream", Value(1LL * traits[0])}, {"has35VExcitation", Value(1LL * traits[1])},
                        {"hasPCBTestButton", Value(1LL * traits[2])}, {"hasGSMRadio", Value(1LL * traits[3])},
                        {"timestamp", Value(now)}, {"valid", Value(1LL)}});
  }
}

void LGXHolder::writeEntries(CookAndProcessDB& db) {
  // Entries come in alphabetical order, since settings is a map. Outside the three shared ones the
  // key is also the table name, so a new settings entry needs a table to match.
  for (const auto& [entry, values] : settings) {
    if (entry == "data" || entry == "location" || entry == "configuration")
      loadShared(db, entry);
    else
      db.insert(entry, entryRow(entry, values), false);
  }
}

void LGXHolder::ingest(CookAndProcessDB& db) { db.insertRawData(db.unpackageData(*this)); }

// ---- Format 1.0

LGX10Holder::LGX10Holder(const std::filesystem::path& path, CookAndProcessDB* db) : LGXHolder(path.string()) {
  // The virtual calls inside build reach this class's overrides, because the base part is already
  // constructed.
  build(openLGXFile(path), db);
}

LGX10Holder::LGX10Holder(const std::filesystem::path& path, std::unique_ptr<pugi::xml_document> document,
                         CookAndProcessDB* db)
    : LGXHolder(path.string()) {
  build(std::move(document), db);
}

// The sn attribute is taken as it stands, with no other attribute to fall back on.
void LGX10Holder::getDeviceInfo() { readDevice(deviceNode_.attribute(at::sn).value()); }

void LGX10Holder::processElement(const pugi::xml_node& node) {
  if (readSharedElement(node)) return;
  if (is(node, el::Status)) {
    settings["status"] = Row{{"time", integer(node, at::time)},
                             {"batt", integer(node, at::batt, lgx::kStatusBattDefault10)},
                             {"rssi", integer(node, at::rssi, lgx::kStatusRssiDefault10)},
                             {"error", textAttr(node, at::error)},
                             {"fwOK", integer(node, at::fwOK)}};
  } else if (is(node, el::Location)) {
    settings["location"] = Row{{"lon", real(node, at::lon)}, {"lat", real(node, at::lat)}};
  } else if (is(node, el::Tree)) {
    settings["tree"] = Row{{"unit1", textAttr(node, at::unit1)}};
  } else if (is(node, el::Port)) {
    // A port number or value that does not convert fails the whole document, while the attributes
    // read above fall back to a default.
    const long long number = requiredInteger(node, at::number);
    const long long value = requiredInteger(node, at::value);
    // A value too large for int is looked up as -1 instead of being cut to some other sensor's
    // number; the row keeps the full value.
    const auto& sensor = sensorlib::getSensor(value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : -1);
    ports.push_back(Row{{"portNum", Value(number)}, {"sensorID", Value(value)}, {"sensorName", textAttr(node, at::sensor)},
                        {"label", Value(firstWord(sensor.sensorName()))}});
  }
}

void LGX10Holder::reportNoData() const {
  const std::string stars(25, '*');
  trace(stars);
  trace("Failed. Hard.");
  trace(stars);
  trace(orvakit::platform::currentStackTrace());
}

namespace {

// An rmode of a 1.0 document as the mode name: names and empty text stay, an index becomes
// its name (0 when out of range, with a log line). LGXError for anything else.
std::string normalisedRmode(const std::string& rmode) {
  // Names are tested first, so only text that is no known mode is tried as an index: "2" becomes
  // the third name, "-1" becomes the first.
  if (rmode.empty() || std::find(lgx::radioModes.begin(), lgx::radioModes.end(), rmode) != lgx::radioModes.end())
    return rmode;
  auto index = lgx::parseInteger(rmode);
  // When the load runs from a constructor, build catches this and reports the general load
  // failure, leaving this text in the log.
  if (!index) throw LGXError("Invalid rmode in LGX File: '" + rmode + "'");
  if (*index < 0 || *index >= static_cast<long long>(lgx::radioModes.size())) {
    orvakit::log0("Invalid rmode in LGX File, settings rmode to 0.");
    index = 0;
  }
  return std::string(lgx::radioModes[*index]);
}

}  // namespace

Row LGX10Holder::entryRow(const std::string& entry, Row row) const {
  // The row is a copy, so these changes reach the database but not the holder's settings.
  if (entry == "device") {
    row["autodownload"] = Value(0LL);
  } else if (entry == "msradio") {
    row["rmode"] = Value(normalisedRmode(rowText(row, "rmode")));
  } else if (entry == "status") {
    // The time of loading, written as text, takes the place of the time read from the document.
    row["time"] = Value(std::to_string(orvakit::getOrvaSec()));
  }
  return row;
}

void LGX10Holder::load(CookAndProcessDB& db, bool doCommit) {
  loadCommon(db);
  writeEntries(db);
  // Read after loadCommon, which may have changed the type to LG4C.
  const std::string type = rowText(settings["device"], "type");
  orvakit::consoleDebug("Device Type:", type);
  if (type != "Relaybox") ingest(db);
  // Committing comes last, after every row and record is in. Without doCommit the caller has to
  // commit.
  if (doCommit) db.commit();
}

// ---- Format 2.0

LGX20Holder::LGX20Holder(const std::filesystem::path& path, CookAndProcessDB* db) : LGXHolder(path.string()) {
  build(openLGXFile(path), db);
}

LGX20Holder::LGX20Holder(const std::filesystem::path& path, std::unique_ptr<pugi::xml_document> document,
                         CookAndProcessDB* db)
    : LGXHolder(path.string()) {
  build(std::move(document), db);
}

// The absent file name makes text() report "From String". With no database passed on, a caller
// that wants the rows stored must call load itself.
LGX20HolderFromString::LGX20HolderFromString(std::string_view documentText) : LGX20Holder(std::nullopt) {
  build(parseText(documentText), nullptr);
}

void LGX20Holder::getDeviceInfo() {
  std::string sn = deviceNode_.attribute(at::sn).value();
  // A document without a serial number is known by its id instead.
  readDevice(sn.empty() ? deviceNode_.attribute(at::id).value() : sn);
}

void LGX20Holder::processElement(const pugi::xml_node& node) {
  if (readSharedElement(node)) return;
  if (is(node, el::Status)) {
    // This format names the attribute timestamp, but it is stored under "time", the same key the
    // 1.0 reader uses.
    settings["status"] = Row{{"time", integer(node, at::timestamp)},
                             {"batt", integer(node, at::batt, lgx::kStatusBattDefault20)},
                             {"fwOK", integer(node, at::fwOK)},
                             {"eClock", integer(node, at::eClock)},
                             {"eReset", integer(node, at::eReset)},
                             {"eSensor", integer(node, at::eSensor)},
                             {"eMemory", integer(node, at::eMemory)}};
  } else if (is(node, el::Location)) {
    settings["location"] = Row{{"lon", real(node, at::lon)}, {"lat", real(node, at::lat)},
                               {"tz", integer(node, at::tz)}, {"locname", textAttr(node, at::locname)}};
  } else if (is(node, el::CellRadio)) {
    // Kept as one integer here; entryRow splits it into columns when the holder is loaded.
    settings["cellradio"] = Row{{"ReportMode", Value(requiredInteger(node, at::ReportMode))}};
  } else if (is(node, el::GPRS)) {
    settings["gprs"] = Row{{"eInit", integer(node, at::eInit)}, {"eNW", integer(node, at::eNW)},
                           {"eIP", integer(node, at::eIP)},     {"eXfer", integer(node, at::eXfer)},
                           {"eReboot", integer(node, at::eReboot)}};
  } else if (is(node, el::Session)) {
    // The time is the map key, so a second session with the same timestamp replaces the first, and
    // load inserts sessions in ascending time.
    const long long time = requiredInteger(node, at::timestamp);
    sessions[time] = Row{{"timestamp", Value(time)}, {"rssi", Value(requiredInteger(node, at::rssi))},
                         {"attempts", Value(requiredInteger(node, at::attempts))}};
  } else if (is(node, el::Port)) {
    // The label is the document's sensor text, not a registry name. Number, value and depth must
    // all convert, or the whole document fails.
    ports.push_back(Row{{"portNum", Value(requiredInteger(node, at::number))},
                        {"sensorID", Value(requiredInteger(node, at::value))},
                        {"sensorName", textAttr(node, at::sensor)},
                        {"label", textAttr(node, at::sensor)},
                        {"depth", Value(requiredReal(node, at::depth))}});
  }
}

namespace {

// "LG4 1.21": the model word, the first digit of ver, a point and the rest of ver.
std::string versionText(const std::string& type, long long ver) {
  // Type LG4C with ver 121 gives "LG4 1.21", and an empty type gives "Unknown 1.21". to_string
  // never returns empty text, so both substr calls stay in range.
  const std::string model = type.empty() ? "Unknown" : (type == "LG4C" || type == "LG4W") ? "LG4" : type;
  const std::string digits = std::to_string(ver);
  return model + " " + digits.substr(0, 1) + "." + digits.substr(1);
}

}  // namespace

Row LGX20Holder::entryRow(const std::string& entry, Row row) const {
  if (entry == "device") {
    row["autodownload"] = Value(0LL);
    row["timestamp"] = Value(orvakit::getOrvaSec());
    // Replaces the version read from the document with one built from type and ver, by which time
    // loadCommon has settled the type.
    row["version"] = Value(versionText(rowText(row, "type"), rowInteger(row, "ver").value_or(0)));
  } else if (entry == "cellradio") {
    const long long reportMode = rowInteger(row, "ReportMode").value_or(0);
    // The report mode is read out before the row is emptied. Clearing removes the ReportMode key,
    // so only the columns made from its bits are written.
    row.clear();
    for (const auto& [column, bit] : lgx::int2cellradiodict(reportMode)) row[column] = Value(bit);
  } else if (entry == "status") {
    row["time"] = Value(std::to_string(orvakit::getOrvaSec()));
  }
  return row;
}

void LGX20Holder::load(CookAndProcessDB& db, bool doCommit) {
  loadCommon(db);
  writeEntries(db);
  for (const auto& [time, session] : sessions) db.insert("sessions", session, false);
  // Runs for every device type here, whereas the 1.0 loader leaves the records of a Relaybox out.
  ingest(db);
  if (doCommit) db.commit();
}

// ---- Choosing a reader

std::unique_ptr<LGXHolder> GenerateLGXHolder(const std::filesystem::path& path, CookAndProcessDB* db) {
  // Stays "unknown" when the path is missing or openLGXFile returns nothing, so the log line below
  // still has a value and the function returns nothing. A root without a format attribute gives
  // empty text and ends the same way.
  std::string format = "unknown";
  std::unique_ptr<pugi::xml_document> document;
  if (!std::filesystem::exists(path)) {
    orvakit::log0({"Path doesn't exist", path.string()});
  } else {
    document = openLGXFile(path);
    if (document) format = rootOf(*document).attribute(at::format).value();
  }
  orvakit::log0("LGX File " + path.string() + " is format " + format);
  // The parsed document is moved into the holder, so the file is not parsed again. With a database
  // the load happens inside this constructor, and its errors pass to the caller.
  if (format == lgx::kFormat10) return std::make_unique<LGX10Holder>(path, std::move(document), db);
  if (format == lgx::kFormat20) return std::make_unique<LGX20Holder>(path, std::move(document), db);
  return nullptr;
}

std::unique_ptr<LGXHolder> GenerateLGXHolderFromString(std::string_view documentText) {
  // The text is taken as format 2.0 without looking at the root's format attribute.
  return std::make_unique<LGX20HolderFromString>(documentText);
}

}  // namespace lg4c
