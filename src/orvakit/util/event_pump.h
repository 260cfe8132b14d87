#pragma once
// Long work on the GUI thread (reading an answer, processing years of records) lets the window
// handle its pending events now and then, so that it stays painted and answers. The window
// installs the pump; the work calls pumpEvents() between its pieces. The pump runs only on the
// thread that installed it: work on any other thread never touches the window.
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <type_traits>

namespace orvakit {

// How often a thread that waits for work elsewhere runs its pump.
inline constexpr std::chrono::milliseconds kPumpInterval{50};

// Installs the pump for the calling thread; an empty function removes it.
void setEventPump(std::function<void()> pump);
// Runs the pump when one is installed and this is its thread; otherwise does nothing.
void pumpEvents();
// The pump as a callable for a library that calls back from this thread (empty when none).
std::function<void()> eventPumpForThisThread();

// Runs `work` on a thread of its own while this thread runs its pump every kPumpInterval, so that
// the window stays painted through one long call that cannot stop for it (parsing a whole
// document, writing a workbook). The work must not touch windows; its own pumpEvents() calls do
// nothing there. Without a pump on this thread the work simply runs here. The work's result or
// failure is this call's; should the pump fail, the work is still waited for, then the pump's
// failure is raised.
template <class Work>
std::invoke_result_t<Work&> runWhilePumping(Work& work) {
  if (!eventPumpForThisThread()) return work();
  auto done = std::async(std::launch::async, [&work] { return work(); });
  std::exception_ptr pumpFailure;
  while (done.wait_for(kPumpInterval) != std::future_status::ready) {
    if (pumpFailure) continue;
    try {
      pumpEvents();
    } catch (...) {
      pumpFailure = std::current_exception();
    }
  }
  if (pumpFailure) std::rethrow_exception(pumpFailure);
  return done.get();
}

}  // namespace orvakit
