#pragma once
// The serial ports a user can pick from: each port's name, whether it can be opened now, and a
// display text that starts with the port name and names the maker's adapters by their models.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvakit::comm {

// Port name -> friendly name (on Linux: the device's description followed by the path in
// parentheses, so that both systems' names have one form).
using PortMap = std::map<std::string, std::string>;
PortMap getPortMap(bool availableOnly = false);

struct ScanEntry {
  int index = 0;     // Windows: "COM" index + 1; Linux: the position in the port list
  std::string name;  // the port name
  bool canOpen = false;
  friend bool operator==(const ScanEntry&, const ScanEntry&) = default;
};
// Tries to open every port (Windows: COM1 to COM256; Linux: the listed ports). A port held by
// another program is listed as not openable; ports that do not exist are left out.
std::vector<ScanEntry> scan();

// The display text of a friendly name: the maker's adapters renamed ("Orvane USB" -> "Orvane
// CBX", "MaxStream PKG-U" and "Digi PKG-U" -> "Orvane USB RD2") and the parenthesised port name
// moved to the front. Nothing when the friendly name has no words.
std::optional<std::string> portDisplayText(std::string_view friendlyName);

// One text per scan entry, in scan order; " (busy)" for a port that cannot be opened unless it
// is the connected one (the port this program holds); "COM" + (index + 1) for a port that the map
// does not know (Linux: the port's name).
std::vector<std::string> portList(const std::optional<PortMap>& map, const std::vector<ScanEntry>& scanned,
                                  std::optional<int> connectedIndex);
// The same for a scan of this computer's ports (one text per entry of `scanned`, whatever came
// or went since), with the system's friendly names read now.
std::vector<std::string> portList(const std::vector<ScanEntry>& scanned, std::optional<int> connectedIndex = std::nullopt);

}  // namespace orvakit::comm
