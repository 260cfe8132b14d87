#pragma once
// The call stack of the current thread as text, one frame per line.
#include <string>

namespace orvakit::platform {

std::string currentStackTrace(int skipFrames = 0);
// A type's name as written in the source, from the name the compiler gives it (typeid().name()).
std::string readableTypeName(const char* compilerName);

}  // namespace orvakit::platform
