/*
 * Captures the call stack while the error is constructed, before it is thrown.
 */
#include "orvakit/platform/error.h"

#include "orvakit/platform/stacktrace.h"

namespace orvakit {

TracedError::TracedError(const std::string& message) : std::runtime_error(message), stackTrace_(platform::currentStackTrace(1)) {}

}  // namespace orvakit
