#pragma once
// A serial port: a physical port or a USB virtual port, opened for one program at a time, raw,
// 8 data bits, no parity, 1 stop bit, no flow control. Reads wait at most the port's read
// time-out, as the loggers' command link expects.
//
// Port names: on Windows an index n is "COM" n + 1; on Linux an index n is the n-th port that
// listSerialPorts() gives, and a name is a device path ("/dev/ttyUSB0").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/platform/error.h"

namespace orvakit::platform {

class SerialPortError : public PlatformError {
 public:
  enum class Kind { NotFound, Busy, Other };
  SerialPortError(Kind kind, const std::string& message) : PlatformError(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class SerialPort {
 public:
  SerialPort() = default;
  // Opens at once; fails with SerialPortError.
  SerialPort(const std::string& name, int baudRate, double timeoutSeconds);
  ~SerialPort();
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // A port refused because another program holds it fails with Kind::Busy, a port that does
  // not exist with Kind::NotFound.
  void open(const std::string& name, int baudRate, double timeoutSeconds);
  void close() noexcept;
  bool isOpen() const;
  const std::string& name() const { return name_; }

  // Rates the operating system knows (the loggers' 1,200 to 115,200 among them).
  void setBaudRate(int baudRate);
  int baudRate() const { return baudRate_; }
  void setTimeout(double seconds) { timeout_ = seconds; }
  double timeout() const { return timeout_; }

  // Bytes received and not read yet.
  size_t bytesWaiting();
  // Waits until `count` bytes came or the read time-out passed; gives what came (maybe less).
  std::string read(size_t count);
  // Waits at most `seconds` until at least one byte can be read; true when one can.
  bool waitReadable(double seconds);
  // Writes everything and waits until it has left.
  void write(std::string_view bytes);
  void discardInput();
  void discardOutput();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::string name_;
  int baudRate_ = 9600;
  double timeout_ = 1.0;
};

// A port the system knows, as enumeration finds it.
struct SerialPortInfo {
  std::string name;          // "COM3", "/dev/ttyUSB0"
  std::string friendlyName;  // Windows' friendly name ("USB Serial Port (COM3)"), or the device's description
  std::string hardwareId;    // Windows' hardware id, or "USB VID:PID=0403:6001"
  std::string vendorId;      // "0403", empty when not a USB device
  std::string productId;
};

// The ports present now, in the system's order. Fails with PlatformError when the system's
// device list cannot be read. On Linux, paths listed in LG4C_SERIAL_PORTS (separated by ':')
// are added at the end, for ports no device manager knows (pseudo-terminals of serial bridges):
// the first kMostExtraSerialPorts of them (each is tried when ports are scanned).
std::vector<SerialPortInfo> listSerialPorts(bool presentOnly = true);
inline constexpr size_t kMostExtraSerialPorts = 64;

// The port name inside a Windows friendly name ("USB Serial Port (COM3)"): the text between the
// first "(" and the last ")", "NoneType" when there is none. A name longer than 4 characters
// (COM10 and above) gets the device-namespace prefix "\\.\".
std::string portNameFromFriendlyName(std::string_view friendlyName);

// The name of port index `index`: "COM" index + 1 on Windows, the index-th listed port on Linux
// (nothing when there are fewer ports).
std::optional<std::string> serialPortName(int index);

// How messages and lists name port index `index`: "COM" index + 1 on Windows; on Linux the
// port's device path once it is known (`name`), else "port " index.
std::string serialPortLabel(int index, const std::optional<std::string>& name = std::nullopt);
// The names a scan for loggers tries, index by index: COM1 to COM256 on Windows (any may exist
// without being listed), the listed ports on Linux.
std::vector<std::string> serialPortsToScan();
// A listed port as the user knows it: Windows' friendly name (which names the port); on Linux
// the device's description followed by its path in brackets.
std::string serialPortDescription(const SerialPortInfo& port);

}  // namespace orvakit::platform
