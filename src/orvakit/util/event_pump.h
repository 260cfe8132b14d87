#pragma once
// Long work on the GUI thread (reading an answer, processing years of records) lets the window
// handle its pending events now and then, so that it stays painted and answers. The window
// installs the pump; the work calls pumpEvents() between its pieces. The pump runs only on the
// thread that installed it: work on any other thread never touches the window.
#include <functional>

namespace orvakit {

// Installs the pump for the calling thread; an empty function removes it.
void setEventPump(std::function<void()> pump);
// Runs the pump when one is installed and this is its thread; otherwise does nothing.
void pumpEvents();
// The pump as a callable for a library that calls back from this thread (empty when none).
std::function<void()> eventPumpForThisThread();

}  // namespace orvakit
