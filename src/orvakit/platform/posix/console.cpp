/*
 * Reads arguments and secrets and redirects output streams on POSIX. Redirection replaces the
 * descriptor under a stream with dup2, so the FILE and iostream objects stay valid and simply
 * write to the new target.
 */
#include "orvakit/platform/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace orvakit::platform {

// Skips the program name; with argc 0 both ends of the range coincide and the list is empty.
std::vector<std::string> programArguments(int argc, char** argv) { return {argv + std::min(argc, 1), argv + argc}; }

void useStartersConsole() {}

std::optional<std::string> readSecretFromTerminal(const std::string& prompt) {
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  // Without a controlling terminal the result is nullopt, which differs from the empty string of a
  // user who just pressed Enter.
  if (tty < 0) return std::nullopt;
  termios saved{};
  if (::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return std::nullopt;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::write(tty, prompt.data(), prompt.size());
  ::tcsetattr(tty, TCSAFLUSH, &quiet);
  std::string line;
  char c;
  while (::read(tty, &c, 1) == 1 && c != '\n') line.push_back(c);
  ::tcsetattr(tty, TCSAFLUSH, &saved);
  ::write(tty, "\n", 1);
  ::close(tty);
  return line;
}

std::string appendStandardStreamsTo(const std::filesystem::path& file) {
  // Text still buffered has to leave before the descriptors change, or it would end up in the
  // file.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    const int opened = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (opened < 0) return "cannot open " + file.string() + ": " + std::strerror(errno);
    const bool moved = ::dup2(opened, stream) == stream;
    const int error = errno;
    ::close(opened);
    if (!moved) return "cannot send the standard streams to " + file.string() + ": " + std::strerror(error);
  }
  return "";
}

int keepStreamTarget(std::FILE* stream) { return ::dup(::fileno(stream)); }

void pointStreamAt(std::FILE* stream, std::FILE* target) { ::dup2(::fileno(target), ::fileno(stream)); }

void pointStreamAt(std::FILE* stream, int keptTarget) {
  // A negative value is what dup returns on failure; the stream then keeps its present target.
  if (keptTarget >= 0) ::dup2(keptTarget, ::fileno(stream));
}

}  // namespace orvakit::platform
