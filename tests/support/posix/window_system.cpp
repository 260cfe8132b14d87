/*
 * Asks the X server about windows, the window manager and the tray, and starts openbox or trayer
 * where a test needs one. Each query opens its own connection and closes it on return, so the
 * queries share no state. They read properties of the root window through windowList and turn
 * window ids into text with titleOf; the tray is found by its selection owner instead. The start
 * functions use the matching query twice: first to leave a running program alone, then to wait up
 * to ten seconds for the new one to show itself.
 */
#include "support/window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "orvakit/platform/process.h"

namespace lg4c::test::system {
namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// A window property of 32-bit items (windows, cardinals).
std::vector<unsigned long> windowList(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // The length of 4096 counts 32-bit units, so a longer list is cut there. A property that does
  // not exist still returns Success, but with format 0, which the format check turns into an empty
  // list.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as C longs, eight bytes each on 64-bit Linux, so reading them
    // as 32-bit integers would split each item in two.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

std::string titleOf(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data)
    title.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return title;
}

}  // namespace

std::shared_ptr<void> holdWindowSystem() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::shared_ptr<void>(display, [](void* held) { XCloseDisplay(static_cast<Display*>(held)); });
}

void bringToFront(long) {}

bool windowManagerRunning() {
  const DisplayPtr display = openDisplay();
  return display && !windowList(display.get(), DefaultRootWindow(display.get()), "_NET_SUPPORTING_WM_CHECK").empty();
}

std::shared_ptr<void> startWindowManager() {
  const char* const program = "/usr/bin/openbox";
  if (windowManagerRunning() || !openDisplay() || access(program, X_OK) != 0) return nullptr;
  auto manager = std::make_shared<orvakit::platform::ChildProcess>(std::vector<std::string>{program, "--sm-disable"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A manager not seen within ten seconds still yields a holder, so the child is ended later all
  // the same.
  while (!windowManagerRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Gone before the test program ends: the next one on the display starts its own, and a
  // manager still ending then would leave it without one.
  return std::shared_ptr<void>(manager.get(), [manager](void*) mutable {
    manager->askToEnd();
    if (!manager->waitForExit(std::chrono::steady_clock::now() + std::chrono::seconds(30))) manager->stop();
  });
}

bool trayHostRunning() {
  const DisplayPtr display = openDisplay();
  if (!display) return false;
  // The selection is named per screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display.get()));
  return XGetSelectionOwner(display.get(), XInternAtom(display.get(), selection.c_str(), False)) != None;
}

std::shared_ptr<void> startTrayHost() {
  const char* const program = "/usr/bin/trayer";
  if (trayHostRunning() || !openDisplay() || access(program, X_OK) != 0) return nullptr;
  auto host = std::make_shared<orvakit::platform::ChildProcess>(std::vector<std::string>{program, "--edge", "top"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!trayHostRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The holder points at the ChildProcess, but it is the copy of `host` in the deleter that owns
  // it and keeps it alive until the last holder is gone.
  return std::shared_ptr<void>(host.get(), [host](void*) mutable {
    host->askToEnd();
    host->waitForExit(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  });
}

std::string activeWindowTitle() {
  const DisplayPtr display = openDisplay();
  if (!display) return "";
  const auto active = windowList(display.get(), DefaultRootWindow(display.get()), "_NET_ACTIVE_WINDOW");
  // An empty list means the property is not there, and a 0 in it that no window is active; both
  // give an empty title.
  return active.empty() || active[0] == 0 ? "" : titleOf(display.get(), active[0]);
}

std::vector<std::string> windowTitlesBottomToTop() {
  const DisplayPtr display = openDisplay();
  std::vector<std::string> titles;
  if (!display) return titles;
  for (unsigned long window : windowList(display.get(), DefaultRootWindow(display.get()), "_NET_CLIENT_LIST_STACKING"))
    titles.push_back(titleOf(display.get(), window));
  return titles;
}

}  // namespace lg4c::test::system
