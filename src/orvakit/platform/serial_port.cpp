// What both forms of SerialPort share: ownership, the checks, and the read and write loops with
// their deadlines. Opening the device, waiting on it and moving bytes are in posix/serial_port.cpp
// and win32/serial_port.cpp.
#include "orvakit/platform/serial_port.h"

#include <algorithm>
#include <utility>

namespace orvakit::platform {

using Clock = std::chrono::steady_clock;

SerialPort::SerialPort(const std::string& name, int baudRate, Timeout timeout) { open(name, baudRate, timeout); }

SerialPort::~SerialPort() { close(); }

SerialPort::SerialPort(SerialPort&& other) noexcept
    : device_(std::exchange(other.device_, kNoDevice)),
      name_(std::move(other.name_)),
      baudRate_(other.baudRate_),
      timeout_(other.timeout_) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    close();
    device_ = std::exchange(other.device_, kNoDevice);
    name_ = std::move(other.name_);
    baudRate_ = other.baudRate_;
    timeout_ = other.timeout_;
  }
  return *this;
}

void SerialPort::open(const std::string& name, int baudRate, Timeout timeout) {
  close();
  device_ = openDevice(name, baudRate);
  name_ = name;
  baudRate_ = baudRate;
  timeout_ = timeout;
}

void SerialPort::close() noexcept {
  if (device_ == kNoDevice) return;
  closeDevice(std::exchange(device_, kNoDevice));
}

void SerialPort::requireOpen() const {
  if (device_ == kNoDevice) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
}

void SerialPort::fail(SerialPortError::Kind kind, const std::string& what, const std::string& reason) const {
  throw SerialPortError(kind, what + " " + name_ + ": " + reason);
}

void SerialPort::setBaudRate(int baudRate) {
  requireOpen();
  applyBaudRate(baudRate);
  baudRate_ = baudRate;
}

size_t SerialPort::bytesWaiting() {
  requireOpen();
  return inputQueued();
}

bool SerialPort::waitReadable(std::chrono::milliseconds limit) {
  requireOpen();
  return waitForInput(Clock::now() + limit);
}

std::string SerialPort::read(size_t count) {
  requireOpen();
  std::string result;
  const Deadline deadline = Clock::now() + timeout_.read;
  Deadline until = deadline;
  while (result.size() < count) {
    char buffer[4096];
    const size_t got = readAvailable(buffer, std::min(sizeof buffer, count - result.size()));
    if (got > 0) {
      result.append(buffer, got);
      if (timeout_.betweenBytes.count() > 0) until = std::min(deadline, Clock::now() + timeout_.betweenBytes);
      continue;
    }
    if (Clock::now() >= until || !waitForInput(until)) break;
  }
  return result;
}

void SerialPort::write(std::string_view bytes) {
  requireOpen();
  if (!writeAll(bytes, Clock::now() + timeout_.write))
    fail(SerialPortError::Kind::TimedOut, "Cannot write to", "the line did not take the bytes in time");
}

void SerialPort::discardInput() {
  if (device_ != kNoDevice) purge(true);
}

void SerialPort::discardOutput() {
  if (device_ != kNoDevice) purge(false);
}

}  // namespace orvakit::platform
