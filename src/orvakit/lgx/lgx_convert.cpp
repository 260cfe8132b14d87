#include "orvakit/lgx/lgx_convert.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "orvakit/lgx/lgx_format.h"
#include "orvakit/util/console.h"

namespace orvakit::lgx {
namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype |
                                   pugi::parse_comments | pugi::parse_pi;

// ---- Tree walking without recursion: documents from the network may nest deeply.

// The node after `node` in document order within `scope`, or null at the end of the scope.
// `leave` is called for every element whose children are finished.
template <class Leave>
pugi::xml_node nextInScope(pugi::xml_node node, pugi::xml_node scope, bool descend, Leave&& leave) {
  if (descend && node.first_child()) return node.first_child();
  while (node != scope) {
    if (node.first_child()) leave(node);
    if (node.next_sibling()) return node.next_sibling();
    node = node.parent();
  }
  return {};
}

std::vector<pugi::xml_node> descendants(pugi::xml_node scope, const char* name, bool firstOnly) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node node = scope.first_child(); node; node = nextInScope(node, scope, true, [](pugi::xml_node) {})) {
    if (node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0) {
      found.push_back(node);
      if (firstOnly) break;
    }
  }
  return found;
}

pugi::xml_node firstDescendant(pugi::xml_node scope, const char* name) {
  auto found = descendants(scope, name, true);
  return found.empty() ? pugi::xml_node() : found.front();
}

// ---- Tree edits.

void removeAttribute(pugi::xml_node node, const char* name) {
  if (!node.remove_attribute(name))
    throw LgxConversionError(std::string(node.name()) + " has no attribute \"" + name + "\"");
}

// Drops the first child when it is the white space the service's layout puts between elements.
void removeLeadingWhiteSpace(pugi::xml_node node) {
  pugi::xml_node first = node.first_child();
  if (first.type() != pugi::node_pcdata) return;
  const std::string_view text = first.value();
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) node.remove_child(first);
}

void removeNode(pugi::xml_node node) { node.parent().remove_child(node); }

struct Elements {
  pugi::xml_node root, device, configuration, measurement, ports, telemetry, cellRadio, status, gprs;
};

// The elements the conversion edits, or the name of the first one missing.
std::optional<Elements> findElements(pugi::xml_document& doc, std::string& missing) {
  Elements e;
  struct Step {
    pugi::xml_node* target;
    pugi::xml_node* scope;
    const char* name;
  };
  pugi::xml_node document = doc;
  const Step steps[] = {
      {&e.root, &document, element::AQVIO_Devices},     {&e.device, &e.root, element::Device},
      {&e.configuration, &e.device, element::Configuration}, {&e.measurement, &e.configuration, element::Measurement},
      {&e.ports, &e.measurement, element::Ports},        {&e.telemetry, &e.configuration, element::Telemetry},
      {&e.cellRadio, &e.telemetry, element::CellRadio},  {&e.status, &e.device, element::Status},
      {&e.gprs, &e.status, element::GPRS},
  };
  for (const Step& step : steps) {
    *step.target = firstDescendant(*step.scope, step.name);
    if (!*step.target) {
      missing = step.name;
      return std::nullopt;
    }
  }
  return e;
}

void editTree(Elements e, std::string_view deviceId) {
  e.root.remove_attribute(attr::format);
  e.root.append_attribute(attr::format) = std::string(kFormat10).c_str();

  removeAttribute(e.device, attr::id);
  if (!e.device.attribute(attr::old_name)) e.device.append_attribute(attr::old_name);
  e.device.attribute(attr::old_name) = std::string(deviceId).c_str();

  for (pugi::xml_node port : descendants(e.ports, element::Port, false)) removeAttribute(port, attr::depth);

  removeLeadingWhiteSpace(e.telemetry);
  removeNode(e.cellRadio);

  for (const char* name : {attr::eClock, attr::eMemory, attr::eReset, attr::eSensor}) removeAttribute(e.status, name);
  removeLeadingWhiteSpace(e.status);
  removeNode(e.gprs);
  removeLeadingWhiteSpace(e.status);
}

// ---- The 1.0 line layout.

std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> result;
  size_t pos = 0;
  while ((pos = line.find_first_not_of(" \t\r\n\f\v", pos)) != std::string_view::npos) {
    const size_t end = std::min(line.find_first_of(" \t\r\n\f\v", pos), line.size());
    result.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return result;
}

// The element name of a start tag that opens the line ("" for other lines).
std::string_view startTagName(std::string_view line) {
  const size_t lt = line.find_first_not_of(" \t\r\f\v");
  if (lt == std::string_view::npos || line[lt] != '<') return {};
  const size_t begin = lt + 1;
  const size_t end = std::min(line.find_first_of(" \t\r\f\v/>", begin), line.size());
  return line.substr(begin, end - begin);
}

// Whether the line holds one tag and nothing else; values escape '<' and '>', so a second
// bracket means a second node on the line.
bool holdsOneTag(std::string_view line, std::string_view end) {
  const std::string_view trimmed = line.substr(0, line.find_last_not_of(" \t\r\f\v") + 1);
  return std::count(line.begin(), line.end(), '<') == 1 && std::count(line.begin(), line.end(), '>') == 1 &&
         trimmed.ends_with(end) && !(end == ">" && trimmed.ends_with("/>"));
}

std::string joined(std::string_view indent, const std::vector<std::string_view>& parts, std::string_view close) {
  std::string line(indent);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) line += ' ';
    line += parts[i];
  }
  line += close;
  return line;
}

// Port: the last attribute moves to the second place (number, value, sensor).
std::optional<std::string> portLine(std::string_view line) {
  auto t = tokens(line);
  if (t.size() < 3 || !holdsOneTag(line, "/>")) return std::nullopt;
  std::vector<std::string_view> parts{t[0], t[1], t.back().substr(0, t.back().size() - 2)};
  parts.insert(parts.end(), t.begin() + 2, t.end() - 1);
  return joined("\t\t\t\t\t", parts, "/>");
}

// Measurement start tag: wake before padc.
std::optional<std::string> measurementLine(std::string_view line) {
  auto t = tokens(line);
  if (t.size() != 3 || !holdsOneTag(line, ">")) return std::nullopt;
  return joined("\t\t\t", {t[0], t[2].substr(0, t[2].size() - 1), t[1]}, ">");
}

// Status, empty by now: timestamp, batt, fwOK.
std::optional<std::string> statusLine(std::string_view line) {
  auto t = tokens(line);
  if (t.size() != 4 || !holdsOneTag(line, "/>")) return std::nullopt;
  return joined("\t\t", {t[0], t[3].substr(0, t[3].size() - 2), t[1], t[2]}, "/>");
}

// Data start tag: every token followed by a blank, the record id replaced by 1 (the companion
// program numbers the records of a document itself).
std::string dataLine(std::string_view line) {
  std::string out = "\t\t";
  auto t = tokens(line);
  for (size_t i = 0; i < t.size(); ++i) {
    std::string_view token = t[i];
    if (token.starts_with("rid=\"")) {
      // The value may hold blanks; what follows its closing quote (">", a record) stays.
      size_t quote = token.find('"', 5);
      while (quote == std::string_view::npos && i + 1 < t.size()) {
        token = t[++i];
        quote = token.find('"');
      }
      out += "rid=\"1\"";
      if (quote != std::string_view::npos) out += token.substr(quote + 1);
    } else {
      out += token;
    }
    out += ' ';
  }
  return out;
}

std::string relaidLine(std::string_view line) {
  const std::string_view name = startTagName(line);
  std::optional<std::string> result;
  if (name == element::Port)
    result = portLine(line);
  else if (name == element::Measurement)
    result = measurementLine(line);
  else if (name == element::Status)
    result = statusLine(line);
  else if (name == element::Data)
    result = dataLine(line);
  return result ? *result : std::string(line);
}

// The written text laid out line by line as it arrives: a line that holds a tag goes through
// the 1.0 rules, every other line passes unchanged. The records of a Data text arrive in one
// piece and are copied in one piece, so the document is written once.
class RelayedText {
 public:
  explicit RelayedText(size_t expectedSize) { out_.reserve(expectedSize + expectedSize / 8); }

  RelayedText& operator+=(char c) {
    if (c == '\n')
      endLine();
    else
      line_ += c;
    return *this;
  }
  RelayedText& operator+=(std::string_view text) {
    const size_t first = text.find('\n');
    if (first == std::string_view::npos) {
      line_ += text;
      return *this;
    }
    line_ += text.substr(0, first);
    endLine();
    const size_t last = text.rfind('\n');
    const std::string_view whole = text.substr(first + 1, last - first);  // complete lines, each with its '\n'
    if (whole.find('<') == std::string_view::npos)
      out_ += whole;  // text between tags: written text holds '<' in tags alone
    else
      for (size_t begin = 0, end; (end = whole.find('\n', begin)) != std::string_view::npos; begin = end + 1) {
        line_ = whole.substr(begin, end - begin);
        endLine();
      }
    line_ = text.substr(last + 1);
    return *this;
  }

  // The whole text; the last line has no line end.
  std::string finish() && {
    emit(line_);
    return std::move(out_);
  }

 private:
  void emit(std::string_view line) {
    if (line.find('<') == std::string_view::npos)
      out_ += line;
    else
      out_ += relaidLine(line);
  }
  void endLine() {
    emit(line_);
    out_ += '\n';
    line_.clear();
  }

  std::string out_;
  std::string line_;
};

// ---- Writing the tree: attributes in alphabetical order, four escapes, no white space added.

// Runs without a special character (all of a Data text's records) are copied in one piece.
void appendEscaped(RelayedText& out, std::string_view text) {
  for (size_t special; (special = text.find_first_of("&<\">")) != std::string_view::npos;) {
    out += text.substr(0, special);
    switch (text[special]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += "&gt;"; break;
    }
    text.remove_prefix(special + 1);
  }
  out += text;
}

void appendStartTag(RelayedText& out, pugi::xml_node node) {
  out += '<';
  out += node.name();
  std::vector<pugi::xml_attribute> attributes(node.attributes_begin(), node.attributes_end());
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const auto& a, const auto& b) { return std::strcmp(a.name(), b.name()) < 0; });
  for (const auto& attribute : attributes) {
    out += ' ';
    out += attribute.name();
    out += "=\"";
    appendEscaped(out, attribute.value());
    out += '"';
  }
}

void appendLeaf(RelayedText& out, pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element:
      appendStartTag(out, node);
      out += "/>";
      break;
    case pugi::node_pcdata: appendEscaped(out, node.value()); break;
    case pugi::node_cdata: ((out += "<![CDATA[") += node.value()) += "]]>"; break;
    case pugi::node_comment: ((out += "<!--") += node.value()) += "-->"; break;
    case pugi::node_pi:
      (out += "<?") += node.name();
      if (*node.value()) (out += " ") += node.value();
      out += "?>";
      break;
    default: break;  // the document type declaration is written once, up front
  }
}

// The fixed document type declaration on a line of its own, then every other node, laid out
// in the 1.0 lines.
std::string writeTree(const pugi::xml_document& doc, size_t expectedSize) {
  RelayedText out(expectedSize);
  out += kDocTypeDeclaration;
  out += '\n';
  auto leave = [&](pugi::xml_node element) { ((out += "</") += element.name()) += ">"; };
  for (pugi::xml_node node = doc.first_child(); node;) {
    const bool opens = node.type() == pugi::node_element && node.first_child();
    if (opens) {
      appendStartTag(out, node);
      out += '>';
    } else {
      appendLeaf(out, node);
    }
    node = nextInScope(node, doc, opens, leave);
  }
  return std::move(out).finish();
}

}  // namespace

Conversion convertLgx20(std::string_view document, std::string_view deviceId) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(document.data(), document.size(), kParseOptions);
  if (!parsed) return {std::nullopt, fmt::format("XML Error {} at offset {}", parsed.description(), parsed.offset)};
  std::string missing;
  const auto elements = findElements(doc, missing);
  if (!elements) {
    const pugi::xml_node root = doc.child(element::AQVIO_Devices);
    return {std::nullopt, fmt::format("XML Error no {} element", missing), root.attribute(attr::format).value() == kFormat10};
  }
  std::string answerDeviceId = elements->device.attribute("id").value();
  editTree(*elements, deviceId);
  return {writeTree(doc, document.size()), "", false, std::move(answerDeviceId)};
}

std::optional<std::string> lgx20tolgx10(std::string_view document, std::string_view deviceId) {
  Conversion conversion = convertLgx20(document, deviceId);
  if (!conversion.text) consoleLine(conversion.failure);
  return std::move(conversion.text);
}

}  // namespace orvakit::lgx
