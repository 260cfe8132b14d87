/*
 * Keeps one callback and the id of the thread that set it under a mutex, and hands copies only to
 * that thread.
 */
#include "orvakit/util/event_pump.h"

#include <mutex>
#include <thread>

namespace orvakit {
namespace {

struct Pump {
  std::mutex mutex;
  std::function<void()> function;
  std::thread::id owner;
};

Pump& pump() {
  static Pump state;
  return state;
}

}  // namespace

void setEventPump(std::function<void()> function) {
  std::lock_guard lock(pump().mutex);
  pump().function = std::move(function);
  pump().owner = std::this_thread::get_id();
}

std::function<void()> eventPumpForThisThread() {
  std::lock_guard lock(pump().mutex);
  return pump().owner == std::this_thread::get_id() ? pump().function : std::function<void()>();
}

void pumpEvents() {
  // Runs the copy with the mutex already released, so the callback may itself call setEventPump.
  if (const auto function = eventPumpForThisThread()) function();
}

}  // namespace orvakit
