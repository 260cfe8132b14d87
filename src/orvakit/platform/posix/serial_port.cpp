/*
 * Runs a serial line in raw mode through a non-blocking descriptor that is locked against other
 * programs. Because the descriptor never blocks on reading or writing, the waiting is done with
 * poll: read() alternates between taking what is there and waitReadable(), and write() polls for
 * room. fd_ is -1 while the port is closed, and the methods that transfer or query data throw
 * SerialPortError in that state. The timeout given to open() governs read() alone.
 */
#include "orvakit/platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace orvakit::platform {
namespace {

using Clock = std::chrono::steady_clock;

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

// Takes the error as a value, so that callers can save errno before cleanup calls overwrite it.
[[noreturn]] void fail(const std::string& what, const std::string& port, int error) {
  throw SerialPortError(SerialPortError::Kind::Other, what + " " + port + ": " + systemText(error));
}

}  // namespace

SerialPort::SerialPort(const std::string& name, int baudRate, double timeoutSeconds) {
  open(name, baudRate, timeoutSeconds);
}

SerialPort::~SerialPort() { close(); }

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      baudRate_(other.baudRate_),
      timeout_(other.timeout_) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    baudRate_ = other.baudRate_;
    timeout_ = other.timeout_;
  }
  return *this;
}

// Closes the present port first and sets the members only after every step has succeeded: when
// this throws, the object is closed, and each failing step releases the descriptor itself.
void SerialPort::open(const std::string& name, int baudRate, double timeoutSeconds) {
  close();
  // Translated before the device is opened, so an unsupported rate throws with no descriptor to
  // release.
  const speed_t speed = speedOf(baudRate);
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK lets the open
  // return without waiting for a carrier signal.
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
    fail("Cannot lock", name, error);
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    ::close(fd);
    fail("Cannot hold", name, error);
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    const int error = errno;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    if (error == ENOTTY) throw SerialPortError(SerialPortError::Kind::NotFound, name + " is not a serial port");
    fail("Cannot read the settings of", name, error);
  }
  ::cfmakeraw(&settings);
  // CLOCAL ignores the modem control lines, so a device that does not drive them still works;
  // CREAD enables the receiver.
  settings.c_cflag |= CLOCAL | CREAD;
  // CSIZE is a mask over the character size bits and must be cleared before CS8 is set. The result
  // is 8 data bits, no parity, one stop bit and no hardware flow control.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  settings.c_cflag |= CS8;
  // With software flow control on, the bytes 0x11 and 0x13 would be taken as start and stop
  // signals instead of data.
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both at zero a read returns at once with whatever has arrived, possibly nothing; read()
  // treats that as a reason to wait.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    const int error = errno;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    fail("Cannot set up", name, error);
  }
  ::tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  name_ = name;
  baudRate_ = baudRate;
  timeout_ = timeoutSeconds;
}

void SerialPort::close() noexcept {
  if (fd_ < 0) return;
  // The exclusive mark belongs to the device, not to our descriptor: drop it, or the next open
  // of a device that someone else still holds (a pseudo-terminal's other side) is refused.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

bool SerialPort::isOpen() const { return fd_ >= 0; }

void SerialPort::setBaudRate(int baudRate) {
  if (fd_ < 0) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  const speed_t speed = speedOf(baudRate);
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) fail("Cannot read the settings of", name_, errno);
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  // TCSADRAIN lets output already queued leave at the old rate before the new one applies.
  // baudRate_ follows only once the change has succeeded.
  if (::tcsetattr(fd_, TCSADRAIN, &settings) != 0) fail("Cannot change the rate of", name_, errno);
  baudRate_ = baudRate;
}

size_t SerialPort::bytesWaiting() {
  if (fd_ < 0) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  int count = 0;
  if (::ioctl(fd_, FIONREAD, &count) != 0) fail("Cannot query", name_, errno);
  return count > 0 ? static_cast<size_t>(count) : 0;
}

// Each round polls for the time still left, so an interrupting signal does not extend the wait.
// With 0 seconds it looks once without waiting; after 1.5 seconds of silence, one last look with a
// zero timeout precedes the false result.
bool SerialPort::waitReadable(double seconds) {
  if (fd_ < 0) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left > 0 ? left : 0));
    if (ready > 0) {
      // A device that went away (a cable pulled out) reports a hang-up or an error.
      if (entry.revents & (POLLERR | POLLNVAL)) fail("Lost", name_, EIO);
      // Tested before the hang-up, so that bytes which arrived before the device went away can
      // still be read.
      if (entry.revents & POLLIN) return true;
      if (entry.revents & POLLHUP) fail("Lost", name_, EIO);
    }
    if (ready < 0 && errno != EINTR) fail("Cannot wait for", name_, errno);
    if (left <= 0) return false;
  }
}

// Returns up to count bytes, and fewer when the time runs out, which is not an error. One deadline
// covers the whole call rather than each piece. Asking for 10000 available bytes can take reads of
// 4096, 4096 and 1808. Waiting bytes are taken before the clock is consulted, so a timeout of 0
// still collects them.
std::string SerialPort::read(size_t count) {
  if (fd_ < 0) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  std::string result;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_));
  while (result.size() < count) {
    char buffer[4096];
    const size_t want = std::min(sizeof buffer, count - result.size());
    const ssize_t got = ::read(fd_, buffer, want);
    if (got > 0) {
      result.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno != EAGAIN && errno != EINTR) fail("Cannot read from", name_, errno);
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0 || !waitReadable(left)) break;
  }
  return result;
}

// The kernel may accept only part of the data, so the accepted prefix is dropped and the rest
// offered again. When there is no room, poll waits up to a second before the next attempt. The
// final drain makes the call return after the bytes have been transmitted, not merely queued.
void SerialPort::write(std::string_view bytes) {
  if (fd_ < 0) throw SerialPortError(SerialPortError::Kind::Other, "The serial port is not open");
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) fail("Cannot write to", name_, errno);
    pollfd entry{fd_, POLLOUT, 0};
    if (::poll(&entry, 1, 1000) < 0 && errno != EINTR) fail("Cannot write to", name_, errno);
  }
  ::tcdrain(fd_);
}

// Discarding on a closed port does nothing, whereas reading or writing throws.
void SerialPort::discardInput() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void SerialPort::discardOutput() {
  if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
}

}  // namespace orvakit::platform
