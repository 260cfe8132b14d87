/*
 * Drives a serial port with blocking Win32 file calls. handle_ is the state the methods share:
 * null means closed, and a non-null handle has exactly one owner. open configures the driver so
 * that ReadFile never waits; read then does its own waiting through waitReadable, which polls
 * bytesWaiting until data or a deadline arrives. Failed system calls on the way surface as
 * SerialPortError with the system's text.
 */
#include "orvakit/platform/serial_port.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {
namespace {

using Clock = std::chrono::steady_clock;

HANDLE asHandle(void* handle) { return static_cast<HANDLE>(handle); }

[[noreturn]] void fail(const std::string& what, const std::string& port, DWORD error) {
  throw SerialPortError(SerialPortError::Kind::Other, what + " " + port + ": " + win32::systemMessage(error));
}

// COM10 and above are reached only through the device namespace; the prefix works for all.
std::string devicePath(const std::string& name) {
  // rfind with position 0 tests only the start of the name, so a full device path passes unchanged
  // while COM3 gets the prefix.
  if (name.rfind("\\\\.\\", 0) == 0) return name;
  return "\\\\.\\" + name;
}

}  // namespace

SerialPort::SerialPort(const std::string& name, int baudRate, double timeoutSeconds) {
  open(name, baudRate, timeoutSeconds);
}

SerialPort::~SerialPort() { close(); }

// The source is left with a null handle, so its destructor closes nothing.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      name_(std::move(other.name_)),
      baudRate_(other.baudRate_),
      timeout_(other.timeout_) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    // The current port has to be closed before its handle is overwritten, or the handle would
    // leak. The self-assignment test keeps this from closing the very handle being moved.
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    name_ = std::move(other.name_);
    baudRate_ = other.baudRate_;
    timeout_ = other.timeout_;
  }
  return *this;
}

void SerialPort::open(const std::string& name, int baudRate, double timeoutSeconds) {
  close();
  // No sharing: a port another program holds is refused with "Access is denied".
  HANDLE handle = CreateFileA(devicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFile signals failure with INVALID_HANDLE_VALUE, not null. handle_ is set only after this
  // test, so null stays the one mark of a closed port.
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const auto kind = error == ERROR_ACCESS_DENIED ? SerialPortError::Kind::Busy
                      : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? SerialPortError::Kind::NotFound
                          : SerialPortError::Kind::Other;
    throw SerialPortError(kind, "Cannot open " + name + ": " + win32::systemMessage(error));
  }
  // Stored before the setup so that close() in the catch block can release it. When open runs from
  // the constructor, a throw means the destructor never runs, so nothing else would.
  handle_ = handle;
  name_ = name;
  timeout_ = timeoutSeconds;
  try {
    SetupComm(handle, 4096, 4096);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current settings are read first, so DCB fields not assigned below keep the driver's
    // values.
    if (!GetCommState(handle, &dcb)) fail("Cannot read the settings of", name, GetLastError());
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    // No flow control in either direction; DTR and RTS are simply held on while the port is open.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) fail("Cannot set up", name, GetLastError());
    // Reads return at once with what is there; waiting is done by polling (waitReadable).
    COMMTIMEOUTS timeouts{};
    // MAXDWORD here, with both read totals left at zero, is the combination that makes ReadFile
    // return immediately, even with no data. The write constant limits each WriteFile call to 10
    // seconds, whatever its length.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 10000;
    if (!SetCommTimeouts(handle, &timeouts)) fail("Cannot set up", name, GetLastError());
    // Drops bytes queued before the new settings took effect, which could have been received at
    // another rate.
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    baudRate_ = baudRate;
  } catch (...) {
    close();
    throw;
  }
}

void SerialPort::close() noexcept {
  if (!handle_) return;
  CloseHandle(asHandle(handle_));
  handle_ = nullptr;
}

bool SerialPort::isOpen() const { return handle_ != nullptr; }

void SerialPort::setBaudRate(int baudRate) {
  if (!handle_) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(asHandle(handle_), &dcb)) fail("Cannot read the settings of", name_, GetLastError());
  dcb.BaudRate = static_cast<DWORD>(baudRate);
  if (!SetCommState(asHandle(handle_), &dcb)) fail("Cannot change the rate of", name_, GetLastError());
  // Updated only once the driver has accepted the rate, so a failed change leaves the old value.
  baudRate_ = baudRate;
}

size_t SerialPort::bytesWaiting() {
  if (!handle_) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  DWORD errors = 0;
  COMSTAT status{};
  // This call yields the queue length and also clears the driver's error state; the reported line
  // errors are not passed on.
  if (!ClearCommError(asHandle(handle_), &errors, &status)) fail("Lost", name_, GetLastError());
  return status.cbInQue;
}

bool SerialPort::waitReadable(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (true) {
    // Data is tested before the deadline, so zero or negative seconds still polls once.
    if (bytesWaiting() > 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Returns up to count bytes, fewer if the timeout passes first, and an empty string if nothing
// came. A timeout is not an error.
std::string SerialPort::read(size_t count) {
  if (!handle_) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  std::string result;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_));
  while (result.size() < count) {
    char buffer[4096];
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, count - result.size()));
    DWORD got = 0;
    if (!ReadFile(asHandle(handle_), buffer, want, &got, nullptr)) fail("Cannot read from", name_, GetLastError());
    if (got > 0) {
      result.append(buffer, got);
      continue;
    }
    // Reached only when the driver had nothing to give. The deadline covers the whole call and is
    // not restarted by arriving data, but it is checked only here, so queued bytes are still
    // collected after it.
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0 || !waitReadable(left)) break;
  }
  return result;
}

void SerialPort::write(std::string_view bytes) {
  if (!handle_) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!WriteFile(asHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr))
      fail("Cannot write to", name_, GetLastError());
    // A timed-out WriteFile succeeds with a short count. Partial progress continues with the rest,
    // and only a call that moved nothing is reported as a timeout.
    if (put == 0) fail("Cannot write to", name_, ERROR_TIMEOUT);
    bytes.remove_prefix(put);
  }
  // Waits until the buffered bytes have been sent, so write does not return with data still
  // queued.
  FlushFileBuffers(asHandle(handle_));
}

void SerialPort::discardInput() {
  if (handle_) PurgeComm(asHandle(handle_), PURGE_RXCLEAR | PURGE_RXABORT);
}

void SerialPort::discardOutput() {
  if (handle_) PurgeComm(asHandle(handle_), PURGE_TXCLEAR | PURGE_TXABORT);
}

}  // namespace orvakit::platform
