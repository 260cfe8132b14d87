#pragma once
// The call stack of the current thread as text, one frame per line.
#include <string>

namespace orvakit::platform {

std::string currentStackTrace(int skipFrames = 0);

}  // namespace orvakit::platform
