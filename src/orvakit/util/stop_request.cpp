/*
 * A guard swaps the handlers of the given signals for one that only raises a shared flag, which
 * stopRequested() polls, and puts the earlier handlers back when destroyed.
 */
#include "orvakit/util/stop_request.h"

namespace orvakit {
namespace {

volatile std::sig_atomic_t requested = 0;
extern "C" void onStopSignal(int) { requested = 1; }

}  // namespace

StopRequestGuard::StopRequestGuard(std::initializer_list<int> signals) {
  requested = 0;
  for (const int signal : signals) previous_.emplace_back(signal, std::signal(signal, onStopSignal));
}

StopRequestGuard::~StopRequestGuard() {
  for (const auto& [signal, handler] : previous_) std::signal(signal, handler == SIG_ERR ? SIG_DFL : handler);
}

bool stopRequested() { return requested != 0; }

}  // namespace orvakit
