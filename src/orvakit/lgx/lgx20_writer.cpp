/*
 * Writes an Lgx20Document as indented XML text. writeLgx20 emits the declaration and the root and
 * device elements, then hands the configuration, the status and the optional data to helpers that
 * append to one shared LayoutWriter. Values become strings through the text overloads and are
 * escaped when they are appended. makeLgx20Data is the step before: it formats raw records into
 * the data lines that writeData later prints.
 */
#include "orvakit/lgx/lgx20_writer.h"

#include <charconv>
#include <initializer_list>
#include <utility>

namespace orvakit::lgx {
namespace {

using Attribute = std::pair<const char*, std::string>;

std::string text(long long number) { return std::to_string(number); }

// to_chars gives the shortest digits that read back as the same double, and ignores the locale, so
// the decimal separator stays a point.
std::string text(double number) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  return error == std::errc() ? std::string(buffer, end) : "0";
}

// Each character is replaced in a single pass, so the ampersand of an inserted entity is not
// escaped again. The value a<"b" becomes a&lt;&quot;b&quot; in an attribute and a&lt;"b" in
// content, where quotes need no escape.
void appendEscaped(std::string& out, std::string_view value, bool attribute) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      // A parser turns raw white space in attribute values into blanks; keep it as written.
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      // Escaped in content as well, because an XML parser turns a raw carriage return into a line
      // feed.
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// Builds the text tag by tag, one per line, indented by depth tabs. It keeps no stack of open
// elements: the caller must pair each open() with a close() of the same name and depth, or the
// output is not well formed.
class LayoutWriter {
 public:
  void open(int depth, const char* name, std::initializer_list<Attribute> attributes = {}) {
    tag(depth, name, attributes);
    out_ += ">\n";
  }
  void empty(int depth, const char* name, std::initializer_list<Attribute> attributes = {}) {
    tag(depth, name, attributes);
    out_ += "/>\n";
  }
  void close(int depth, const char* name) {
    out_.append(depth, '\t');
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }
  // Content lines are not indented, since leading tabs would become part of the data.
  void line(std::string_view content) {
    appendEscaped(out_, content, false);
    out_ += '\n';
  }
  // Gives direct access to the buffer for text that must not be escaped, for reserving space and
  // for moving the result out.
  std::string& text() { return out_; }

 private:
  void tag(int depth, const char* name, std::initializer_list<Attribute> attributes) {
    out_.append(depth, '\t');
    out_ += '<';
    out_ += name;
    for (const auto& [key, value] : attributes) {
      out_ += ' ';
      out_ += key;
      out_ += "=\"";
      appendEscaped(out_, value, true);
      out_ += '"';
    }
  }
  std::string out_;
};

void writeConfiguration(LayoutWriter& w, const Lgx20Document::Configuration& c) {
  w.open(2, element::Configuration, {{attr::time, text(c.time)}, {attr::trait, text(c.trait)}});
  w.open(3, element::Measurement, {{attr::wake, text(c.wake)}, {attr::padc, text(c.padc)}});
  if (c.ports.empty()) {
    w.empty(4, element::Ports);
  } else {
    w.open(4, element::Ports);
    // The casts pick the integer overload of text; a plain int would convert equally well to long
    // long and to double, and the call would be ambiguous.
    for (const auto& port : c.ports)
      w.empty(5, element::Port,
              {{attr::number, text(static_cast<long long>(port.number))},
               {attr::value, text(static_cast<long long>(port.value))},
               {attr::sensor, port.sensor},
               {attr::depth, text(port.depth)}});
    w.close(4, element::Ports);
  }
  w.close(3, element::Measurement);
  w.open(3, element::Telemetry);
  if (c.radio)
    w.empty(4, element::MSradio,
            {{attr::rmode, c.radio->rmode}, {attr::rch, text(c.radio->rch)}, {attr::rsch, text(c.radio->rsch)},
             {attr::rver, c.radio->rver}});
  w.empty(4, element::CellRadio, {{attr::ReportMode, text(c.reportMode)}});
  w.close(3, element::Telemetry);
  const auto& l = c.location;
  w.empty(3, element::Location,
          {{attr::lat, text(l.lat)}, {attr::lon, text(l.lon)}, {attr::tz, text(l.tz)}, {attr::locname, l.locname}});
  w.close(2, element::Configuration);
}

void writeStatus(LayoutWriter& w, const Lgx20Document::Status& s) {
  w.open(2, element::Status,
         {{attr::timestamp, text(s.timestamp)},
          {attr::batt, text(s.batt)},
          {attr::fwOK, text(s.fwOK)},
          {attr::eClock, text(s.eClock)},
          {attr::eReset, text(s.eReset)},
          {attr::eSensor, text(s.eSensor)},
          {attr::eMemory, text(s.eMemory)}});
  const auto& g = s.gprs;
  w.empty(3, element::GPRS,
          {{attr::eInit, text(g.eInit)},
           {attr::eNW, text(g.eNW)},
           {attr::eIP, text(g.eIP)},
           {attr::eXfer, text(g.eXfer)},
           {attr::eReboot, text(g.eReboot)}});
  w.close(2, element::Status);
}

void writeData(LayoutWriter& w, const Lgx20Document::Data& d) {
  // A scan count given by the document wins; otherwise the lines are counted, so three lines give
  // 3.
  const long long scans = d.scans.value_or(static_cast<long long>(d.lines.size()));
  // The named list keeps its strings alive until the function ends, so both branches below can use
  // it.
  const std::initializer_list<Attribute> attributes{{attr::datatype, d.datatype},
                                                    {attr::scans, text(scans)},
                                                    {attr::start, text(d.start)},
                                                    {attr::stop, text(d.stop)},
                                                    {attr::rid, text(d.rid)}};
  if (d.lines.empty()) {
    w.empty(2, element::Data, attributes);
    return;
  }
  w.open(2, element::Data, attributes);
  // One reservation spares repeated growth on long data: two lines of 10 characters ask for 22
  // bytes plus 64 to spare. It is only an estimate, as escaping can lengthen a line, and the
  // string still grows when needed.
  size_t size = 0;
  for (const auto& line : d.lines) size += line.size() + 1;
  w.text().reserve(w.text().size() + size + 64);
  for (const auto& line : d.lines) w.line(line);
  w.close(2, element::Data);
}

}  // namespace

// start and stop come from the first and last record without any sorting, so the records must
// arrive in time order. With no records they keep their defaults. scans is not set here, which
// leaves the count to writeData.
Lgx20Document::Data makeLgx20Data(std::string_view datatype, const std::vector<RawRecord>& records, long long rid) {
  Lgx20Document::Data data;
  data.datatype = std::string(datatype);
  data.rid = rid;
  data.lines.reserve(records.size());
  for (const auto& record : records) data.lines.push_back(formatDataLine(datatype, record));
  if (!records.empty()) {
    data.start = records.front().time;
    data.stop = records.back().time;
  }
  return data;
}

std::string writeLgx20(const Lgx20Document& document) {
  LayoutWriter w;
  w.text() += kDocTypeDeclaration;
  w.text() += '\n';
  w.open(0, element::AQVIO_Devices, {{attr::format, std::string(kFormat20)}});
  const auto& d = document.device;
  w.open(1, element::Device,
         {{attr::name, d.name},
          {attr::type, d.type},
          {attr::id, d.id},
          {attr::sn, d.sn},
          {attr::version, d.version},
          {attr::old_name, d.oldName},
          {attr::tn, text(d.tn)},
          {attr::ver, text(d.ver)}});
  writeConfiguration(w, document.configuration);
  writeStatus(w, document.status);
  // Without data the element is left out altogether, whereas data without lines still yields an
  // empty element with its attributes.
  if (document.data) writeData(w, *document.data);
  for (const auto& session : document.sessions)
    w.empty(2, element::Session,
            {{attr::timestamp, text(session.timestamp)},
             {attr::rssi, text(session.rssi)},
             {attr::attempts, text(session.attempts)}});
  w.close(1, element::Device);
  w.close(0, element::AQVIO_Devices);
  // text() returns a reference, so without std::move the whole document would be copied.
  return std::move(w.text());
}

}  // namespace orvakit::lgx
