/*
 * Probes serial ports by opening them and turns the result into texts for a pick list. A scan
 * yields entries that carry an index and whether the open succeeded; the list step joins them by
 * port name with the system's friendly names and gives one text per entry, in the same order. A
 * port without a usable friendly name falls back to a platform label.
 */
#include "orvakit/comm/port_list.h"

#include "orvakit/comm/protocol.h"
#include "orvakit/platform/serial_port.h"
#include "orvakit/util/log.h"

namespace orvakit::comm {
namespace {

// The search resumes behind the inserted text, so a replacement is not itself searched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string withoutBackslashesAndDots(std::string_view name) {
  std::string plain;
  for (const char c : name)
    if (c != '\\' && c != '.') plain += c;
  return plain;
}

std::string fallbackName(const ScanEntry& entry) { return platform::serialPortLabel(entry.index, entry.name); }

}  // namespace

PortMap getPortMap(bool availableOnly) {
  PortMap map;
  for (const auto& port : platform::listSerialPorts(availableOnly)) map[port.name] = platform::serialPortDescription(port);
  return map;
}

std::vector<ScanEntry> scan() {
  std::vector<ScanEntry> entries;
  const std::vector<std::string> names = platform::serialPortsToScan();
  for (int index = 0; index < static_cast<int>(names.size()); ++index) {
    const std::string& name = names[static_cast<size_t>(index)];
    try {
      platform::SerialPort port(name, 9600, {});
      // The index is the position in the names tried, so it has gaps where ports were dropped;
      // compare it with entry.index, not with a place in the result.
      entries.push_back({index, name, true});
    } catch (const platform::SerialPortError& error) {
      if (error.kind() == platform::SerialPortError::Kind::Busy) entries.push_back({index, name, false});
    }
  }
  return entries;
}

std::optional<std::string> portDisplayText(std::string_view friendlyName) {
  std::string text(friendlyName);
  // This must run first: the next two replacements insert "Orvane USB", which it would turn into
  // "Orvane CBX RD2".
  replaceAll(text, "Orvane USB", "Orvane CBX");
  replaceAll(text, "MaxStream PKG-U", "Orvane USB RD2");
  replaceAll(text, "Digi PKG-U", "Orvane USB RD2");
  auto parts = words(text);
  if (parts.empty()) return std::nullopt;
  std::string last = parts.back();
  parts.pop_back();
  // Drops the first and last character unchecked, taking them for parentheses: "Orvane USB (COM3)"
  // ends as "COM3 Orvane CBX".
  last = last.size() >= 2 ? last.substr(1, last.size() - 2) : std::string();
  std::string display = last;
  for (const auto& part : parts) display += " " + part;
  return display;
}

std::vector<std::string> portList(const std::optional<PortMap>& map, const std::vector<ScanEntry>& scanned,
                                  std::optional<int> connectedIndex) {
  std::vector<std::string> texts;
  PortMap keys;
  if (map) {
    keys = *map;
    // emplace keeps an existing key, so an exact name wins over a stripped one; "\\.\COM10" is
    // also found as "COM10".
    for (const auto& [name, friendly] : *map) keys.emplace(withoutBackslashesAndDots(name), friendly);
  }
  for (const auto& entry : scanned) {
    if (!map) {
      texts.push_back(fallbackName(entry));
      continue;
    }
    const auto found = keys.find(entry.name);
    const auto display = found == keys.end() ? std::nullopt : portDisplayText(found->second);
    if (!display) {
      texts.push_back(fallbackName(entry));
      continue;
    }
    const bool connected = connectedIndex && *connectedIndex == entry.index;
    texts.push_back(*display + (!entry.canOpen && !connected ? " (busy)" : ""));
  }
  return texts;
}

std::vector<std::string> portList(const std::vector<ScanEntry>& scanned, std::optional<int> connectedIndex) {
  std::optional<PortMap> map;
  try {
    map = getPortMap();
  } catch (const std::exception& error) {
    // The map stays unset after a failure, so each entry still gets its fallback name.
    log0({"portList", error.what()});
  }
  return portList(map, scanned, connectedIndex);
}

}  // namespace orvakit::comm
