#pragma once
// The one base of the program's own failures, and the platform layer's type.
//
// Every layer throws one type of its own, derived from TracedError (see ARCHITECTURE.md), so a
// command or a window catches a layer's failures as one kind and the log decorator reports
// where each was raised.
#include <stdexcept>
#include <string>

namespace orvakit {

// A failure that remembers the call stack where it was raised, so the log decorator can
// report where it came from rather than where it was caught.
class TracedError : public std::runtime_error {
 public:
  explicit TracedError(const std::string& message);
  const std::string& stackTrace() const { return stackTrace_; }

 private:
  std::string stackTrace_;
};

namespace platform {

// What the operating system refused (a file that cannot be created or renamed ...).
class PlatformError : public TracedError {
 public:
  using TracedError::TracedError;
};

}  // namespace platform
}  // namespace orvakit
