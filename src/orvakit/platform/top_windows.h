#pragma once
// The top-level windows of the user's desktop and the process that owns each, so that a
// program can be found by its window title.
#include <optional>
#include <string>
#include <vector>

namespace orvakit::platform {

struct TopWindow {
  std::string title;   // UTF-8, never empty
  long processId = 0;  // 0 when the window does not say which process owns it
};

// The visible top-level windows that have a title. Windows: every window EnumWindows reports
// that is visible (minimised ones included). X11: the window manager's client list, or the
// root window's children when no window manager runs; mapped windows and minimised clients.
// Nothing when there is no window system to ask (no X display).
std::optional<std::vector<TopWindow>> listTopWindows();

}  // namespace orvakit::platform
