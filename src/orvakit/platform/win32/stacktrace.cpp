#include "orvakit/platform/stacktrace.h"

#include <windows.h>

#include <cstdio>

namespace orvakit::platform {

// Return addresses only; symbol names need the debug help library and a symbol file.
std::string currentStackTrace(int skipFrames) {
  void* frames[64];
  USHORT count = RtlCaptureStackBackTrace(static_cast<DWORD>(skipFrames + 1), 64, frames, nullptr);
  std::string trace;
  char line[32];
  for (USHORT i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "  %p\n", frames[i]);
    trace += line;
  }
  return trace;
}

}  // namespace orvakit::platform
