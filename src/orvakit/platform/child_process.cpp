// What both forms of ChildProcess share: ownership and cutting lines. Starting, reading and ending are in
// posix/process.cpp and win32/process.cpp.
#include <utility>

#include "orvakit/platform/process.h"

namespace orvakit::platform {

// Also runs on a moved-from object, whose members then hold the empty values.
ChildProcess::~ChildProcess() { stop(); }

// Leaves `other` with -1, 0 and no exit status, so its destructor's stop() does not act on the
// child now owned here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      process_(std::exchange(other.process_, 0)),
      output_(std::exchange(other.output_, -1)),
      pending_(std::move(other.pending_)),
      exitStatus_(std::exchange(other.exitStatus_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is stopped before its id and handles are overwritten and lost.
    stop();
    id_ = std::exchange(other.id_, -1);
    process_ = std::exchange(other.process_, 0);
    output_ = std::exchange(other.output_, -1);
    pending_ = std::move(other.pending_);
    exitStatus_ = std::exchange(other.exitStatus_, std::nullopt);
  }
  return *this;
}

// Without a line feed, the partial text stays in pending_. "ab\r\ncd" returns "ab" and leaves
// "cd".
std::optional<std::string> ChildProcess::takeLine() {
  const auto end = pending_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace orvakit::platform
