#pragma once
// What tests that start window programs need from the window system; posix/ and win32/ hold the
// two forms.
#include <memory>
#include <string>
#include <vector>

namespace lg4c::test::system {

// Keeps the window system ready for the programs a test starts, for as long as the holder lives.
// X11: a connection held open, since an X server with no client left resets and a program that
// connects in that moment is refused. Windows has nothing to hold.
std::shared_ptr<void> holdWindowSystem();

// Makes the visible windows of another program the active ones, so that the keys a test types
// reach them. Windows: the foreground window, as a click on it would make it. X11 without a
// window manager: the keyboard follows the pointer, so the test moves the pointer there instead
// and nothing is done here.
void bringToFront(long processId);

// Starts a window manager on the display when none runs and one is installed (X11: openbox), so
// that focus and stacking behave as on a desktop; it ends with the holder. Null when none was
// started. Windows always has its own.
std::shared_ptr<void> startWindowManager();
// Starts a tray on the display when none is there and one is installed (X11: trayer), for the
// program's tray icon; it ends with the holder. Null when none was started (or, on Windows,
// since the desktop always has one).
std::shared_ptr<void> startTrayHost();
// Whether a tray takes icons on the display (Windows: always).
bool trayHostRunning();
// Whether a window manager manages the display.
bool windowManagerRunning();
// The title of the window that has the keyboard (the window manager's active window).
std::string activeWindowTitle();
// The titles of the managed top-level windows, bottom to top.
std::vector<std::string> windowTitlesBottomToTop();

}  // namespace lg4c::test::system
