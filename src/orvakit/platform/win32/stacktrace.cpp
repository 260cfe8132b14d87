#include "orvakit/platform/stacktrace.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace orvakit::platform {

std::string readableTypeName(const char* compilerName) {
#if defined(__GNUC__)
  int status = 0;
  char* name = abi::__cxa_demangle(compilerName, nullptr, nullptr, &status);
  std::string readable = status == 0 && name ? name : compilerName;
  std::free(name);
  return readable;
#else
  return compilerName;  // the Microsoft compiler's names are readable already ("class Foo")
#endif
}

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
