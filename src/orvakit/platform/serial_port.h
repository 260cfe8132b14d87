#pragma once
// A serial port: a physical port or a USB virtual port, opened for one program at a time, raw,
// 8 data bits, no parity, 1 stop bit, no flow control. Reads and writes wait at most the port's
// time-outs, as the loggers' command link expects.
//
// Port names: on Windows an index n is "COM" n + 1; on Linux an index n is the n-th port that
// listSerialPorts() gives, and a name is a device path ("/dev/ttyUSB0").
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/platform/error.h"

namespace orvakit::platform {

class SerialPortError : public PlatformError {
 public:
  // Lost: the device went away (a cable or an adapter pulled out). TimedOut: a write whose bytes
  // did not leave within the write time-out.
  enum class Kind { NotFound, Busy, Lost, TimedOut, Other };
  SerialPortError(Kind kind, const std::string& message) : PlatformError(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The opening, the waiting and the moves are shared (serial_port.cpp); each system gives the
// primitives below (posix/serial_port.cpp, win32/serial_port.cpp). Waits sleep on the device until
// it has input or room, or the deadline passes.
class SerialPort {
 public:
  // How long the port waits. A read ends when its bytes have come, when `read` has passed since
  // it began, or, when `betweenBytes` is not zero, when that long passed after a byte without
  // the next one. A write fails with Kind::TimedOut when its bytes have not all left within
  // `write`.
  struct Timeout {
    std::chrono::milliseconds read{1000};
    std::chrono::milliseconds write{10000};
    std::chrono::milliseconds betweenBytes{0};
    bool operator==(const Timeout&) const = default;
  };

  SerialPort() = default;
  // Opens at once; fails with SerialPortError.
  SerialPort(const std::string& name, int baudRate, Timeout timeout);
  ~SerialPort();
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // A port refused because another program holds it fails with Kind::Busy, a port that does
  // not exist with Kind::NotFound.
  void open(const std::string& name, int baudRate, Timeout timeout);
  void close() noexcept;
  bool isOpen() const { return device_ != kNoDevice; }
  const std::string& name() const { return name_; }

  // Rates the operating system knows (the loggers' 1,200 to 115,200 among them).
  void setBaudRate(int baudRate);
  int baudRate() const { return baudRate_; }
  void setTimeout(Timeout timeout) { timeout_ = timeout; }
  const Timeout& timeout() const { return timeout_; }

  // Bytes received and not read yet.
  size_t bytesWaiting();
  // Waits until `count` bytes came or the read time-outs passed; gives what came (maybe less).
  std::string read(size_t count);
  // Waits at most `limit` until at least one byte can be read; true when one can.
  bool waitReadable(std::chrono::milliseconds limit);
  // Writes everything and waits until it has left, within the write time-out.
  void write(std::string_view bytes);
  void discardInput();
  void discardOutput();

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  static constexpr std::intptr_t kNoDevice = -1;

  void requireOpen() const;
  [[noreturn]] void fail(SerialPortError::Kind kind, const std::string& what, const std::string& reason) const;

  // ---- What each system gives ----
  // Fails with the system's words for `error` (errno, or GetLastError()), as Kind::Lost when
  // they say that the device went away.
  [[noreturn]] void failSystem(const std::string& what, long error) const;
  // The open device, raw 8N1 at `baudRate`, held for this program alone; fails with SerialPortError.
  static std::intptr_t openDevice(const std::string& name, int baudRate);
  static void closeDevice(std::intptr_t device) noexcept;
  void applyBaudRate(int baudRate);
  size_t inputQueued();
  // What has come, up to `size` bytes, without waiting.
  size_t readAvailable(char* buffer, size_t size);
  // Waits until input has come (true) or the deadline passed (false); a lost device fails.
  bool waitForInput(Deadline deadline);
  // Sends all of `bytes` and waits until they have left; false when the deadline came first.
  bool writeAll(std::string_view bytes, Deadline deadline);
  void purge(bool input) noexcept;

  std::intptr_t device_ = kNoDevice;  // a descriptor (POSIX) or a handle (Windows)
  std::string name_;
  int baudRate_ = 9600;
  Timeout timeout_;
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
