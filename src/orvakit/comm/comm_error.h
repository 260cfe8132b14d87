#pragma once
// The failures of the serial link: a device that cannot be reached or answers wrongly, a
// cancelled search, a dump that cannot be trusted, a setting that is not accepted.
#include <string>

#include "orvakit/platform/error.h"

namespace orvakit::comm {

class CommError : public TracedError {
 public:
  enum class Kind {
    NoDevice,       // no rate answered
    Cancelled,      // the user cancelled the rate search
    Firmware,       // the firmware checks found a fault (uploader active, echoed commands)
    Communication,  // a command failed after its attempts, or the port went away
    CorruptData,    // a dump packet whose checksum stayed wrong after the repairs
    InvalidValue,   // a setting refused before anything was sent
    NoGsm,          // the logger's firmware has no GSM module
    Other,
  };
  CommError(Kind kind, const std::string& message) : TracedError(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// A step of the telemetry test that failed; carries the step's message.
class DeviceFailed : public CommError {
 public:
  explicit DeviceFailed(const std::string& message) : CommError(Kind::Other, message) {}
};

inline constexpr const char* kCommunicationError = "There was an error communicating with attached device.";
inline constexpr const char* kCancelledText = "connection was cancelled!";
inline constexpr const char* kInvalidAssignment = "Invalid Assignment Value";

}  // namespace orvakit::comm
