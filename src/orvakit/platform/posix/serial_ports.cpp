// Serial port enumeration on Linux through libudev: every tty device that sits on real
// hardware (a USB adapter, a PCI or on-board UART whose port exists).
#include <libudev.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "orvakit/platform/serial_port.h"

namespace orvakit::platform {
namespace {

// One deleter serves the three libudev handle types: the pointer's type picks the overload, and
// each drops one reference.
struct UdevDeleter {
  void operator()(udev* handle) const { udev_unref(handle); }
  void operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }
  void operator()(udev_device* handle) const { udev_device_unref(handle); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// libudev gives null for a property the device lacks, and building a std::string from null is
// undefined, so null becomes an empty string here.
std::string text(const char* value) { return value ? value : ""; }

std::string property(udev_device* device, const char* name) {
  return text(udev_device_get_property_value(device, name));
}

// The words the device's database entries give it, best first.
std::string description(udev_device* device) {
  for (const char* key : {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}) {
    std::string model = property(device, key);
    // The vendor is looked up only after a model is found, so a device with a vendor but no model
    // gets an empty description.
    if (model.empty()) continue;
    for (char& c : model)
      if (c == '_') c = ' ';
    std::string vendor = property(device, "ID_VENDOR_FROM_DATABASE");
    if (vendor.empty()) vendor = property(device, "ID_VENDOR");
    for (char& c : vendor)
      if (c == '_') c = ' ';
    // With ID_MODEL "FT232R_USB_UART" and ID_VENDOR "FTDI" this gives "FTDI FT232R USB UART".
    return vendor.empty() ? model : vendor + " " + model;
  }
  return "";
}

}  // namespace

std::vector<SerialPortInfo> listSerialPorts(bool /*presentOnly: udev lists present devices only*/) {
  std::vector<SerialPortInfo> ports;
  UdevPtr<udev> context(udev_new());
  if (!context) throw PlatformError("Cannot list the serial ports: libudev is not available");
  UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
  if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(enumeration.get()) < 0)
    throw PlatformError("Cannot list the serial ports: the device list cannot be read");
  // The entries belong to the enumeration, which must therefore outlive this loop.
  for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumeration.get()); entry;
       entry = udev_list_entry_get_next(entry)) {
    UdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    // A device can be unplugged between the scan and this lookup; it is skipped and the rest are
    // still listed.
    if (!device) continue;
    const char* node = udev_device_get_devnode(device.get());
    // Virtual terminals and consoles have no parent device.
    udev_device* parent = udev_device_get_parent(device.get());
    // The parent is borrowed from `device`, so it must not go into a UdevPtr, which would drop a
    // reference we do not hold.
    if (!node || !parent) continue;
    // An on-board UART without a port behind it reports type 0 (unknown).
    const std::string driver = text(udev_device_get_driver(parent));
    // Only these two drivers are asked for a port type; a port of another driver, such as a USB
    // adapter's, is listed without that test.
    if (driver == "serial8250" || driver == "serial") {
      const char* type = udev_device_get_sysattr_value(device.get(), "type");
      if (!type || std::string_view(type) == "0") continue;
    }
    SerialPortInfo info;
    info.name = node;
    info.vendorId = property(device.get(), "ID_VENDOR_ID");
    info.productId = property(device.get(), "ID_MODEL_ID");
    info.friendlyName = description(device.get());
    if (!info.vendorId.empty()) info.hardwareId = "USB VID:PID=" + info.vendorId + ":" + info.productId;
    const std::string serial = property(device.get(), "ID_SERIAL_SHORT");
    // The serial number is added only behind a vendor id, as in "USB VID:PID=0403:6001 SER=A123".
    if (!serial.empty() && !info.hardwareId.empty()) info.hardwareId += " SER=" + serial;
    ports.push_back(std::move(info));
  }
  if (const char* extra = std::getenv("LG4C_SERIAL_PORTS")) {
    std::string_view rest = extra;
    size_t added = 0;
    // "/dev/pts/3::/dev/pts/4" adds two ports: the empty piece between the colons is skipped and
    // does not count towards the limit. Paths are neither checked for existence nor compared with
    // the ports found above.
    while (!rest.empty() && added < kMostExtraSerialPorts) {
      const size_t colon = rest.find(':');
      const std::string_view path = rest.substr(0, colon);
      if (!path.empty()) {
        ports.push_back({std::string(path), "", "", "", ""});
        ++added;
      }
      // The last piece has no colon after it and must empty `rest`: npos + 1 wraps to 0, so substr
      // would give the same piece again until the limit was reached.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  return ports;
}

// Lists the ports afresh on each call, so an index can mean another port once a device is plugged
// in or removed. A failed listing throws; only an index out of range gives nothing.
std::optional<std::string> serialPortName(int index) {
  if (index < 0) return std::nullopt;
  const auto ports = listSerialPorts();
  if (static_cast<size_t>(index) >= ports.size()) return std::nullopt;
  return ports[static_cast<size_t>(index)].name;
}

std::string serialPortLabel(int index, const std::optional<std::string>& name) {
  return name && !name->empty() ? *name : "port " + std::to_string(index);
}

std::vector<std::string> serialPortsToScan() {
  std::vector<std::string> names;
  for (const auto& port : listSerialPorts()) names.push_back(port.name);
  return names;
}

// Gives "FTDI FT232R USB UART (/dev/ttyUSB0)", or just "(/dev/ttyUSB0)" without a description.
std::string serialPortDescription(const SerialPortInfo& port) {
  return port.friendlyName.empty() ? "(" + port.name + ")" : port.friendlyName + " (" + port.name + ")";
}

}  // namespace orvakit::platform
