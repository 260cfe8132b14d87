#include "support/window_system.h"

#include <X11/Xlib.h>

namespace lg4c::test::system {

std::shared_ptr<void> holdWindowSystem() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::shared_ptr<void>(display, [](void* held) { XCloseDisplay(static_cast<Display*>(held)); });
}

void bringToFront(long) {}

}  // namespace lg4c::test::system
