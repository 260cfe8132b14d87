/*
 * Turns the calling thread's stack and compiler type names into readable text with glibc's
 * backtrace functions and the C++ ABI's demangler. Whatever cannot be demangled is kept in its raw
 * form, so a trace loses no frame over it.
 */
#include "orvakit/platform/stacktrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace orvakit::platform {
namespace {

// backtrace_symbols gives "binary(mangled+0x12) [0x...]"; demangle the middle part.
std::string demangleFrame(const char* frame) {
  std::string text = frame;
  auto open = text.find('(');
  auto plus = text.find('+', open);
  // A frame such as "binary(+0x12) [0x...]" has no name between "(" and "+", so it stays as it is.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                              std::free);
  if (status != 0 || !name) return text;
  return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

}  // namespace

std::string readableTypeName(const char* compilerName) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(compilerName, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : compilerName;
}

std::string currentStackTrace(int skipFrames) {
  void* frames[64];
  int count = backtrace(frames, 64);
  // The strings lie in the same block as the pointer array, so one free releases them all.
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  std::string trace;
  // Frame 0 is this function itself, hence the + 1; skipFrames counts from its caller.
  for (int i = skipFrames + 1; i < count; ++i) {
    trace += "  ";
    trace += symbols ? demangleFrame(symbols.get()[i]) : "?";
    trace += '\n';
  }
  return trace;
}

}  // namespace orvakit::platform
