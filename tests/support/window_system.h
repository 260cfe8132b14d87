#pragma once
// What tests that start window programs need from the window system; posix/ and win32/ hold the
// two forms.
#include <memory>

namespace lg4c::test::system {

// Keeps the window system ready for the programs a test starts, for as long as the holder lives.
// X11: a connection held open, since an X server with no client left resets and a program that
// connects in that moment is refused. Windows has nothing to hold.
std::shared_ptr<void> holdWindowSystem();

}  // namespace lg4c::test::system
