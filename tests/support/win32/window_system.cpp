/*
 * Finds, lists and activates windows with EnumWindows, whose callbacks get their input or result
 * place through the LPARAM: a process id for bringToFront, a vector for windowTitlesBottomToTop.
 * The functions for a window manager and a tray start nothing and report both as running.
 */
#include "support/window_system.h"

#include <windows.h>

#include <algorithm>

namespace lg4c::test::system {

std::shared_ptr<void> holdWindowSystem() { return nullptr; }

namespace {

BOOL CALLBACK activateIfOwned(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window)) SetForegroundWindow(window);
  // TRUE goes on with the enumeration, so each visible window of the process is asked to the
  // front, not just the first.
  return TRUE;
}

}  // namespace

void bringToFront(long processId) { EnumWindows(activateIfOwned, static_cast<LPARAM>(processId)); }

}  // namespace lg4c::test::system

namespace lg4c::test::system {
namespace {

std::string titleOf(HWND window) {
  wchar_t text[512] = {};
  const int length = GetWindowTextW(window, text, 512);
  // The first call only measures: "é" is one wide character but two bytes in UTF-8. A null window
  // or an empty title has length 0 and ends as an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string title(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, title.data(), size, nullptr, nullptr);
  return title;
}

BOOL CALLBACK collectVisible(HWND window, LPARAM titles) {
  if (IsWindowVisible(window) && GetWindowTextLengthW(window) > 0)
    reinterpret_cast<std::vector<std::string>*>(titles)->push_back(titleOf(window));
  return TRUE;
}

}  // namespace

std::shared_ptr<void> startWindowManager() { return nullptr; }

std::shared_ptr<void> startTrayHost() { return nullptr; }

bool trayHostRunning() { return true; }

bool windowManagerRunning() { return true; }

std::string activeWindowTitle() { return titleOf(GetForegroundWindow()); }

std::vector<std::string> windowTitlesBottomToTop() {
  std::vector<std::string> titles;  // EnumWindows goes from the top down
  EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&titles));
  std::reverse(titles.begin(), titles.end());
  return titles;
}

}  // namespace lg4c::test::system
