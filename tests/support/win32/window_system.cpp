#include "support/window_system.h"

#include <windows.h>

namespace lg4c::test::system {

std::shared_ptr<void> holdWindowSystem() { return nullptr; }

namespace {

BOOL CALLBACK activateIfOwned(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window)) SetForegroundWindow(window);
  return TRUE;
}

}  // namespace

void bringToFront(long processId) { EnumWindows(activateIfOwned, static_cast<LPARAM>(processId)); }

}  // namespace lg4c::test::system
