#pragma once
// A request made on the GUI thread (a dialog's enrollment or registration, a serial link owned by
// a window) lets the window handle its pending events while it waits, so that it stays painted.
// The window installs the pump; the waits call pumpEvents(). The pump runs only on the thread
// that installed it: work on any other thread (the download cycle's) never touches the window.
#include <chrono>
#include <functional>

namespace orvakit {

// How often a wait runs the pump.
inline constexpr std::chrono::milliseconds kPumpInterval{50};

// Installs the pump for the calling thread; an empty function removes it.
void setEventPump(std::function<void()> pump);
// Runs the pump when one is installed and this is its thread; otherwise does nothing.
void pumpEvents();
// The pump as a callable for a library that calls back from this thread (empty when none).
std::function<void()> eventPumpForThisThread();

}  // namespace orvakit
