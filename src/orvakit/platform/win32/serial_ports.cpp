// Serial port enumeration on Windows through the device-setup interface (SetupAPI): the
// interfaces of the communication-port class with their friendly names and hardware ids.
#include <windows.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "orvakit/platform/serial_port.h"
#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {
namespace {

// GUID_DEVINTERFACE_COMPORT
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

[[noreturn]] void fail(const char* step, DWORD error) {
  throw PlatformError(std::string("Cannot list the serial ports (") + step + "): " + win32::systemMessage(error));
}

class DeviceList {
 public:
  explicit DeviceList(HDEVINFO handle) : handle_(handle) {}
  ~DeviceList() { SetupDiDestroyDeviceInfoList(handle_); }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  HDEVINFO get() const { return handle_; }

 private:
  HDEVINFO handle_;
};

// A registry property of the device as text; what fitted when the buffer was too small. The wide
// form: a friendly name in the system's language may hold letters outside its code page.
std::string deviceProperty(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t buffer[250] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(list, &device, property, nullptr, reinterpret_cast<BYTE*>(buffer),
                                         sizeof buffer - sizeof buffer[0], nullptr) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return "";
  return win32::narrow(buffer);
}

}  // namespace

std::vector<SerialPortInfo> listSerialPorts(bool presentOnly) {
  DWORD flags = DIGCF_DEVICEINTERFACE;
  if (presentOnly) flags |= DIGCF_PRESENT;
  HDEVINFO handle = SetupDiGetClassDevsA(&kComPortInterface, nullptr, nullptr, flags);
  if (handle == INVALID_HANDLE_VALUE) fail("SetupDiGetClassDevs", GetLastError());
  DeviceList list(handle);
  std::vector<SerialPortInfo> ports;
  for (DWORD index = 0; index < 256; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiEnumDeviceInterfaces(list.get(), nullptr, &kComPortInterface, index, &interfaceData)) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_ITEMS) break;
      fail("SetupDiEnumDeviceInterfaces", error);
    }
    DWORD needed = 0;
    if (!SetupDiGetDeviceInterfaceDetailA(list.get(), &interfaceData, nullptr, 0, &needed, nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_INSUFFICIENT_BUFFER) fail("SetupDiGetDeviceInterfaceDetail", error);
    }
    std::vector<char> detailBuffer(needed + sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detailBuffer.data());
    // The size of the record's fixed part in this process (5 in a 32-bit one, 8 in a 64-bit one).
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailA(list.get(), &interfaceData, detail, static_cast<DWORD>(detailBuffer.size()),
                                          nullptr, &device))
      fail("SetupDiGetDeviceInterfaceDetail", GetLastError());
    SerialPortInfo info;
    info.hardwareId = deviceProperty(list.get(), device, SPDRP_HARDWAREID);
    info.friendlyName = deviceProperty(list.get(), device, SPDRP_FRIENDLYNAME);
    info.name = portNameFromFriendlyName(info.friendlyName);
    // "USB\VID_0403&PID_6001..." carries the USB ids.
    const auto vid = info.hardwareId.find("VID_");
    const auto pid = info.hardwareId.find("PID_");
    if (vid != std::string::npos) info.vendorId = info.hardwareId.substr(vid + 4, 4);
    if (pid != std::string::npos) info.productId = info.hardwareId.substr(pid + 4, 4);
    ports.push_back(std::move(info));
  }
  return ports;
}

std::optional<std::string> serialPortName(int index) {
  if (index < 0) return std::nullopt;
  return "COM" + std::to_string(index + 1);
}

std::string serialPortLabel(int index, const std::optional<std::string>&) { return "COM" + std::to_string(index + 1); }

std::vector<std::string> serialPortsToScan() {
  std::vector<std::string> names;
  for (int index = 0; index < 256; ++index) names.push_back(*serialPortName(index));
  return names;
}

std::string serialPortDescription(const SerialPortInfo& port) { return port.friendlyName; }

}  // namespace orvakit::platform
