/*
 * Keeps a process-wide list of live captures under one mutex; consoleLine appends to its last
 * entry, or with none writes to the log sink or standard error.
 */
#include "orvakit/util/console.h"
#include "orvakit/util/debug_console.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orvakit {
namespace {

struct Captures {
  std::mutex mutex;
  std::vector<ConsoleCapture*> active;
};

Captures& captures() {
  static Captures state;
  return state;
}

}  // namespace

bool debugDiagnostics() { return logLevel() >= kDebugLogLevel; }

void consoleLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  {
    // Held until the append is done, so the chosen capture cannot unregister and be destroyed
    // while its text is written.
    std::lock_guard lock(captures().mutex);
    if (!captures().active.empty()) {
      ConsoleCapture& capture = *captures().active.back();
      std::lock_guard own(capture.mutex_);
      capture.text_ += line;
      return;
    }
  }
  if (isReleaseBuild()) {
    log_detail::writeLine(log_detail::currentSink(), line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

ConsoleCapture::ConsoleCapture() {
  std::lock_guard lock(captures().mutex);
  captures().active.push_back(this);
}

ConsoleCapture::~ConsoleCapture() {
  std::lock_guard lock(captures().mutex);
  // Erases by address instead of popping the last entry, so captures may end in any order.
  std::erase(captures().active, this);
}

std::string ConsoleCapture::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

}  // namespace orvakit
