// orvane-standin-logger: a logger on a pseudo-terminal, for tests, benchmarks and people trying
// the serial commands without a logger. It prints "ready PATH" once the terminal exists; a link
// opens PATH as it would open a cable's port. It answers only at the rate it is at, read from the
// terminal's line settings as the link set them, and sends at that rate (ten bits per byte).
//
//   orvane-standin-logger [--link PATH] [--records N] [--interval S] [--clock ORVASECONDS]
//                         [--version TEXT] [--no-gsm] [--radio] [--sim ANSWER] [--gprs ANSWER]
//                         [--fault MODE]...
// Fault modes: only-rate=RATE, echo, uploader-active, uploader-waiting, corrupt-once=PACKET,
// corrupt-always=PACKET, silent, drop-after=PACKETS, error-version, error-ack=PACKET, low-battery,
// endless-dump, bad-time=RECORD, hollow-packets; and faults of the line that begin once a command is answered:
// silent-after=COMMAND, trickle-after=COMMAND, deaf-after=COMMAND, hang-up-after=COMMAND.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "logger.h"

namespace {

using Clock = std::chrono::steady_clock;
volatile sig_atomic_t stopping = 0;

void onSignal(int) { stopping = 1; }

int rateOf(speed_t speed) {
  switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
  }
}

// The rate the link has set on its side of the terminal.
int lineRate(int terminal) {
  termios settings{};
  if (::tcgetattr(terminal, &settings) != 0) return 0;
  return rateOf(::cfgetospeed(&settings));
}

// Sends at `rate` baud: a byte takes ten bit times. Small pieces keep the pace even.
void sendPaced(int master, const std::string& bytes, int rate) {
  const double perByte = 10.0 / rate;
  auto due = Clock::now();
  size_t at = 0;
  while (at < bytes.size() && !stopping) {
    const size_t piece = std::min<size_t>(32, bytes.size() - at);
    // A piece is handed over when its last byte would have arrived over the line.
    due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(perByte * piece));
    std::this_thread::sleep_until(due);
    size_t sent = 0;
    while (sent < piece) {
      const ssize_t put = ::write(master, bytes.data() + at + sent, piece - sent);
      if (put > 0) {
        sent += static_cast<size_t>(put);
      } else if (errno == EAGAIN || errno == EINTR) {
        pollfd entry{master, POLLOUT, 0};
        ::poll(&entry, 1, 50);
      } else {
        return;
      }
    }
    at += piece;
  }
}

std::set<int> plusOne(std::set<int> set, const std::string& value) {
  set.insert(std::stoi(value));
  return set;
}

void applyFault(standin::LoggerFaults& faults, const std::string& mode) {
  const auto equals = mode.find('=');
  const std::string name = mode.substr(0, equals);
  const std::string value = equals == std::string::npos ? "" : mode.substr(equals + 1);
  if (name == "only-rate") faults.onlyRate = std::stoi(value);
  else if (name == "echo") faults.echo = true;
  else if (name == "uploader-active") faults.uploaderActive = true;
  else if (name == "uploader-waiting") faults.uploaderWaiting = true;
  else if (name == "corrupt-once") faults.corruptOnce = plusOne(faults.corruptOnce, value);
  else if (name == "corrupt-always") faults.corruptAlways = plusOne(faults.corruptAlways, value);
  else if (name == "silent") faults.silent = true;
  else if (name == "drop-after") faults.dropAfter = std::stoi(value);
  else if (name == "error-version") faults.errorVersion = true;
  else if (name == "error-ack") faults.errorAck = plusOne(faults.errorAck, value);
  else if (name == "low-battery") faults.lowBattery = true;
  else if (name == "endless-dump") faults.endlessDump = true;
  else if (name == "bad-time") faults.badTime = std::stol(value);
  else if (name == "hollow-packets") faults.hollowPackets = true;
  else if (name == "silent-after") faults.lineFault = standin::LineFault::Silent, faults.lineFaultCommand = value;
  else if (name == "trickle-after") faults.lineFault = standin::LineFault::Trickle, faults.lineFaultCommand = value;
  else if (name == "deaf-after") faults.lineFault = standin::LineFault::Deaf, faults.lineFaultCommand = value;
  else if (name == "hang-up-after") faults.lineFault = standin::LineFault::HangUp, faults.lineFaultCommand = value;
  else throw std::invalid_argument("unknown fault mode " + mode);
}

}  // namespace

int main(int argc, char** argv) {
  standin::LoggerSettings settings;
  standin::LoggerFaults faults;
  std::string linkPath;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string word = argv[i];
      auto next = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(word + " needs a value");
        return argv[++i];
      };
      if (word == "--link") linkPath = next();
      else if (word == "--records") settings.records = std::stol(next());
      else if (word == "--interval") settings.interval = std::stoi(next());
      else if (word == "--clock") settings.clock = std::stoll(next());
      else if (word == "--version") settings.version = next();
      else if (word == "--no-gsm") settings.gsm = false;
      else if (word == "--radio") settings.radioLink = true;
      else if (word == "--sim") settings.simAnswer = next();
      else if (word == "--gprs") settings.gprsAnswer = std::stoi(next());
      else if (word == "--fault") applyFault(faults, next());
      else throw std::invalid_argument("unknown option " + word);
    }
  } catch (const std::exception& error) {
    std::cerr << "orvane-standin-logger: " << error.what() << "\n";
    return 2;
  }

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("orvane-standin-logger: pseudo-terminal");
    return 1;
  }
  const std::string path = ::ptsname(master);
  // Our own hold on the terminal's other side: its line settings can be read while the link is
  // away, and the terminal does not hang up between two links.
  int terminal = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    std::perror("orvane-standin-logger: terminal");
    return 1;
  }
  termios raw{};
  ::tcgetattr(terminal, &raw);
  ::cfmakeraw(&raw);
  ::cfsetispeed(&raw, B9600);
  ::cfsetospeed(&raw, B9600);
  ::tcsetattr(terminal, TCSANOW, &raw);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!linkPath.empty()) {
    std::error_code ignored;
    std::filesystem::remove(linkPath, ignored);
    std::filesystem::create_symlink(path, linkPath);
  }
  struct sigaction action{};
  action.sa_handler = onSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  standin::StandinLogger logger(settings, faults);
  std::cout << "ready " << (linkPath.empty() ? path : linkPath) << std::endl;

  std::string line;
  while (!stopping) {
    const standin::LineFault fault = logger.lineFault();
    if (fault == standin::LineFault::HangUp) {
      // The adapter is pulled out a moment after the answer (which a hang-up would otherwise
      // take from the line): the link's side of the terminal hangs up.
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      ::close(master);
      ::close(terminal);
      master = terminal = -1;
      break;
    }
    if (fault == standin::LineFault::Deaf) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    pollfd entry{master, POLLIN, 0};
    const int ready = ::poll(&entry, 1, fault == standin::LineFault::Trickle ? 50 : 200);
    if (fault == standin::LineFault::Trickle) {
      // Noise on the line: a byte now and then, never a prompt; what comes is read and dropped.
      sendPaced(master, ".", logger.rate());
      if (ready > 0) {
        char dropped[512];
        [[maybe_unused]] const ssize_t ignored = ::read(master, dropped, sizeof dropped);
      }
      continue;
    }
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) continue;
    // Bytes sent at another rate than the logger's arrive as noise: the logger sees no command.
    if (lineRate(terminal) != logger.rate()) {
      line.clear();
      continue;
    }
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n') continue;
      if (c != '\r') {
        line += c;
        continue;
      }
      const int rate = logger.rate();
      const auto answer = logger.handle(line);
      line.clear();
      if (!answer) continue;
      if (answer->delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(answer->delay));
      sendPaced(master, answer->bytes, rate);
    }
  }
  if (!linkPath.empty()) {
    std::error_code ignored;
    std::filesystem::remove(linkPath, ignored);
  }
  if (terminal >= 0) ::close(terminal);
  if (master >= 0) ::close(master);
  return 0;
}
