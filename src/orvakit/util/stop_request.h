#pragma once
// Ctrl-C (SIGINT) and a termination request (SIGTERM, sent when the session ends or by `kill`)
// ask the program to stop at its next safe point instead of ending it in the middle of a write.
#include <csignal>
#include <initializer_list>
#include <vector>

namespace orvakit {

// For its life the given signals only set the flag that stopRequested() reads; the previous
// handlers come back afterwards.
class StopRequestGuard {
 public:
  explicit StopRequestGuard(std::initializer_list<int> signals);
  ~StopRequestGuard();
  StopRequestGuard(const StopRequestGuard&) = delete;
  StopRequestGuard& operator=(const StopRequestGuard&) = delete;

 private:
  std::vector<std::pair<int, void (*)(int)>> previous_;
};

// Whether one of the guarded signals arrived since the newest guard was made.
bool stopRequested();

}  // namespace orvakit
