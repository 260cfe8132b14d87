// SerialPort's primitives on POSIX: a terminal device in raw mode, non-blocking, waited on with
// poll(); held with flock() and the terminal's exclusive mode.
#include "orvakit/platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace orvakit::platform {
namespace {

using Clock = std::chrono::steady_clock;

int descriptorOf(std::intptr_t device) { return static_cast<int>(device); }

speed_t speedOf(int baudRate) {
  switch (baudRate) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: throw SerialPortError(SerialPortError::Kind::Other, "Unsupported baud rate " + std::to_string(baudRate));
  }
}

std::string systemText(int error) { return std::strerror(error); }

// A device that went away (a USB adapter pulled out, a pseudo-terminal's other side closed).
bool isLost(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

SerialPortError::Kind kindOf(int error) { return isLost(error) ? SerialPortError::Kind::Lost : SerialPortError::Kind::Other; }

[[noreturn]] void failOpening(const std::string& what, const std::string& port, int error) {
  throw SerialPortError(SerialPortError::Kind::Other, what + " " + port + ": " + systemText(error));
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

void SerialPort::failSystem(const std::string& what, long error) const {
  fail(kindOf(static_cast<int>(error)), what, systemText(static_cast<int>(error)));
}

std::intptr_t SerialPort::openDevice(const std::string& name, int baudRate) {
  const speed_t speed = speedOf(baudRate);
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    const auto kind = error == ENOENT || error == ENODEV || error == ENXIO ? SerialPortError::Kind::NotFound
                      : error == EBUSY || error == EACCES              ? SerialPortError::Kind::Busy
                                                                        : SerialPortError::Kind::Other;
    throw SerialPortError(kind, "Cannot open " + name + ": " + systemText(error));
  }
  // One program at a time: the advisory lock that serial programs agree on, and the terminal's
  // exclusive mode, which refuses a second open outright (except to the superuser).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) throw SerialPortError(SerialPortError::Kind::Busy, name + " is in use");
    failOpening("Cannot lock", name, error);
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    ::close(fd);
    failOpening("Cannot hold", name, error);
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    const int error = errno;
    closeDevice(fd);
    if (error == ENOTTY) throw SerialPortError(SerialPortError::Kind::NotFound, name + " is not a serial port");
    failOpening("Cannot read the settings of", name, error);
  }
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  settings.c_cflag |= CS8;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    const int error = errno;
    closeDevice(fd);
    failOpening("Cannot set up", name, error);
  }
  ::tcflush(fd, TCIOFLUSH);
  return fd;
}

void SerialPort::closeDevice(std::intptr_t device) noexcept {
  const int fd = descriptorOf(device);
  // The exclusive mark belongs to the device, not to our descriptor: drop it, or the next open
  // of a device that someone else still holds (a pseudo-terminal's other side) is refused.
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

void SerialPort::applyBaudRate(int baudRate) {
  const int fd = descriptorOf(device_);
  const speed_t speed = speedOf(baudRate);
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) failSystem("Cannot read the settings of", errno);
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  // At once: a write returns only once its bytes have left, and draining here would wait
  // without a limit.
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) failSystem("Cannot change the rate of", errno);
}

size_t SerialPort::inputQueued() {
  int count = 0;
  if (::ioctl(descriptorOf(device_), FIONREAD, &count) != 0) failSystem("Cannot query", errno);
  return count > 0 ? static_cast<size_t>(count) : 0;
}

size_t SerialPort::readAvailable(char* buffer, size_t size) {
  const ssize_t got = ::read(descriptorOf(device_), buffer, size);
  if (got > 0) return static_cast<size_t>(got);
  if (got < 0 && errno != EAGAIN && errno != EINTR) failSystem("Cannot read from", errno);
  return 0;  // nothing yet, or a hang-up, which the wait reports
}

bool SerialPort::waitForInput(Deadline deadline) {
  while (true) {
    pollfd entry{descriptorOf(device_), POLLIN, 0};
    const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
    if (ready > 0) {
      // A device that went away (a cable pulled out) reports a hang-up or an error.
      if (entry.revents & (POLLERR | POLLNVAL)) failSystem("Lost", EIO);
      if (entry.revents & POLLIN) return true;
      if (entry.revents & POLLHUP) failSystem("Lost", EIO);
    }
    if (ready < 0 && errno != EINTR) failSystem("Cannot wait for", errno);
    if (Clock::now() >= deadline) return false;
  }
}

bool SerialPort::writeAll(std::string_view bytes, Deadline deadline) {
  const int fd = descriptorOf(device_);
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) failSystem("Cannot write to", errno);
    if (Clock::now() >= deadline) return false;
    // The line is full: wait until it takes more (or the reader is gone).
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno != EINTR) failSystem("Cannot write to", errno);
    if (ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)))
      failSystem("Lost", EIO);
  }
  // Until the bytes have left the driver's queue (tcdrain would wait without a limit). A wait
  // lasts about as long as the queued bytes take at the line's rate, ten bits a byte.
  while (true) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) failSystem("Cannot write to", errno);
    if (queued <= 0) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto lineTime = std::chrono::microseconds(10'000'000LL * queued / std::max(baudRate_, 1));
    std::this_thread::sleep_for(std::min<Clock::duration>(std::max<Clock::duration>(lineTime, std::chrono::milliseconds(1)),
                                                          deadline - now));
  }
}

void SerialPort::purge(bool input) noexcept { ::tcflush(descriptorOf(device_), input ? TCIFLUSH : TCOFLUSH); }

}  // namespace orvakit::platform
