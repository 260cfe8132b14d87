#pragma once
// What tests that start window programs need from the window system; posix/ and win32/ hold the
// two forms.
#include <memory>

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

}  // namespace lg4c::test::system
