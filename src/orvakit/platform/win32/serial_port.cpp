// SerialPort's primitives on Windows: a COM port opened for overlapped I/O. Reads take what has
// come at once; waits sleep on the port's events (WaitCommEvent: a byte came, the output emptied,
// a line error) until the deadline, and an operation still pending then is cancelled.
#include "orvakit/platform/serial_port.h"

#include <windows.h>

#include <algorithm>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {
namespace {

using Clock = std::chrono::steady_clock;

HANDLE handleOf(std::intptr_t device) { return reinterpret_cast<HANDLE>(device); }

// COM10 and above are reached only through the device namespace; the prefix works for all.
std::string devicePath(const std::string& name) {
  // rfind with position 0 tests only the start of the name, so a full device path passes unchanged
  // while COM3 gets the prefix.
  if (name.rfind("\\\\.\\", 0) == 0) return name;
  return "\\\\.\\" + name;
}

// What the port functions answer once a USB adapter has been pulled out.
SerialPortError::Kind kindOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NOT_READY:    // these two: a COM port that Wine maps to a terminal which hung up
    case ERROR_BROKEN_PIPE:
      return SerialPortError::Kind::Lost;
    default:
      return SerialPortError::Kind::Other;
  }
}

DWORD millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 60'000));
}

// One overlapped operation: started, then finished by its deadline or cancelled.
class Overlapped {
 public:
  Overlapped() {
    state_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!state_.hEvent) throw SerialPortError(SerialPortError::Kind::Other, "Cannot wait: " + win32::systemMessage(GetLastError()));
  }
  ~Overlapped() { CloseHandle(state_.hEvent); }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  OVERLAPPED* get() { return &state_; }

  struct Outcome {
    bool done = false;  // false: the deadline came first and the operation was cancelled
    DWORD bytes = 0;
    DWORD error = ERROR_SUCCESS;
  };

  // `started` is what the starting call returned. The operation never outlives this object: one
  // still pending at the deadline is cancelled and awaited.
  Outcome finish(HANDLE device, BOOL started, Clock::time_point deadline) {
    Outcome outcome;
    if (!started) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) {
        outcome.error = error;
        return outcome;
      }
      while (true) {
        const DWORD waited = WaitForSingleObject(state_.hEvent, millisecondsUntil(deadline));
        if (waited == WAIT_OBJECT_0) break;
        if (waited != WAIT_TIMEOUT) {
          outcome.error = GetLastError();
          cancel(device);
          return outcome;
        }
        if (Clock::now() >= deadline) {
          cancel(device);
          // It may have ended between the wait and the cancellation: then its result counts.
          outcome.done = GetOverlappedResult(device, &state_, &outcome.bytes, TRUE) != FALSE;
          return outcome;
        }
      }
    }
    while (!GetOverlappedResult(device, &state_, &outcome.bytes, FALSE)) {
      const DWORD error = GetLastError();
      // Wine may signal the event a moment before it has stored the operation's result.
      if (error == ERROR_IO_INCOMPLETE && Clock::now() < deadline) {
        Sleep(1);
        continue;
      }
      if (error == ERROR_IO_INCOMPLETE) {
        cancel(device);
      } else if (error != ERROR_OPERATION_ABORTED) {
        outcome.error = error;
      }
      return outcome;
    }
    outcome.done = true;
    return outcome;
  }

 private:
  void cancel(HANDLE device) {
    CancelIoEx(device, &state_);
    DWORD ignored = 0;
    GetOverlappedResult(device, &state_, &ignored, TRUE);
  }

  OVERLAPPED state_{};
};

// Waits for the port's next event (a byte came, the output emptied, a line error) or the deadline.
Overlapped::Outcome waitForEvent(HANDLE device, Clock::time_point deadline) {
  Overlapped overlapped;
  DWORD events = 0;  // written when the wait ends, which finish() awaits
  const BOOL started = WaitCommEvent(device, &events, overlapped.get());
  return overlapped.finish(device, started, deadline);
}

}  // namespace

void SerialPort::failSystem(const std::string& what, long error) const {
  const auto code = static_cast<DWORD>(error);
  fail(kindOf(code), what, win32::systemMessage(code));
}

std::intptr_t SerialPort::openDevice(const std::string& name, int baudRate) {
  // No sharing: a port another program holds is refused with "Access is denied".
  HANDLE handle = CreateFileW(win32::widen(devicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const auto kind = error == ERROR_ACCESS_DENIED ? SerialPortError::Kind::Busy
                      : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? SerialPortError::Kind::NotFound
                          : SerialPortError::Kind::Other;
    throw SerialPortError(kind, "Cannot open " + name + ": " + win32::systemMessage(error));
  }
  auto failSetUp = [&](const std::string& what) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    throw SerialPortError(SerialPortError::Kind::Other, what + " " + name + ": " + win32::systemMessage(error));
  };
  SetupComm(handle, 4096, 4096);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) failSetUp("Cannot read the settings of");
  dcb.BaudRate = static_cast<DWORD>(baudRate);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(handle, &dcb)) failSetUp("Cannot set up");
  // Reads give at once what has come; the deadlines of reads and writes are ours (the waits).
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (!SetCommTimeouts(handle, &timeouts)) failSetUp("Cannot set up");
  if (!SetCommMask(handle, EV_RXCHAR | EV_TXEMPTY | EV_ERR)) failSetUp("Cannot set up");
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  return reinterpret_cast<std::intptr_t>(handle);
}

void SerialPort::closeDevice(std::intptr_t device) noexcept { CloseHandle(handleOf(device)); }

void SerialPort::applyBaudRate(int baudRate) {
  const HANDLE handle = handleOf(device_);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) failSystem("Cannot read the settings of", static_cast<long>(GetLastError()));
  dcb.BaudRate = static_cast<DWORD>(baudRate);
  if (!SetCommState(handle, &dcb)) failSystem("Cannot change the rate of", static_cast<long>(GetLastError()));
}

size_t SerialPort::inputQueued() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handleOf(device_), &errors, &status)) failSystem("Lost", static_cast<long>(GetLastError()));
  return status.cbInQue;
}

size_t SerialPort::readAvailable(char* buffer, size_t size) {
  // Only what the driver holds: an overlapped read of more may stay pending for the rest (as
  // under Wine) although the time-outs ask it to end at once.
  const size_t queued = std::min(size, inputQueued());
  if (queued == 0) return 0;
  const HANDLE handle = handleOf(device_);
  Overlapped overlapped;
  const BOOL started = ReadFile(handle, buffer, static_cast<DWORD>(queued), nullptr, overlapped.get());
  const auto outcome = overlapped.finish(handle, started, Clock::now() + timeout_.read);
  if (outcome.error != ERROR_SUCCESS) failSystem("Cannot read from", static_cast<long>(outcome.error));
  return outcome.done ? outcome.bytes : 0;
}

bool SerialPort::waitForInput(Deadline deadline) {
  const HANDLE handle = handleOf(device_);
  while (true) {
    // The event mask remembers what happened since the last wait, so a byte that came between
    // this check and the wait ends the wait at once.
    if (inputQueued() > 0) return true;
    if (Clock::now() >= deadline) return false;
    const auto outcome = waitForEvent(handle, deadline);
    if (outcome.error != ERROR_SUCCESS) failSystem("Lost", static_cast<long>(outcome.error));
  }
}

bool SerialPort::writeAll(std::string_view bytes, Deadline deadline) {
  const HANDLE handle = handleOf(device_);
  while (!bytes.empty()) {
    Overlapped overlapped;
    const BOOL started = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, overlapped.get());
    const auto outcome = overlapped.finish(handle, started, deadline);
    if (outcome.error != ERROR_SUCCESS) failSystem("Cannot write to", static_cast<long>(outcome.error));
    bytes.remove_prefix(std::min<size_t>(outcome.bytes, bytes.size()));
    if (!outcome.done || (outcome.bytes == 0 && Clock::now() >= deadline)) return bytes.empty();
  }
  // Until the driver's output queue is empty: the port tells when it is (EV_TXEMPTY).
  while (true) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle, &errors, &status)) failSystem("Lost", static_cast<long>(GetLastError()));
    if (status.cbOutQue == 0) return true;
    if (Clock::now() >= deadline) return false;
    const auto outcome = waitForEvent(handle, deadline);
    if (outcome.error != ERROR_SUCCESS) failSystem("Lost", static_cast<long>(outcome.error));
  }
}

void SerialPort::purge(bool input) noexcept {
  PurgeComm(handleOf(device_), input ? PURGE_RXCLEAR | PURGE_RXABORT : PURGE_TXCLEAR | PURGE_TXABORT);
}

}  // namespace orvakit::platform
