#pragma once
// The process's peak resident memory (Linux: VmHWM), which can be reset so that each benchmark
// case reports its own peak rather than that of whatever ran before it.
#include <cstddef>

namespace bench {

// Starts a new peak from the current resident size; false when the system does not allow it.
bool resetPeakResident();
// The peak resident size in bytes since the process started or the last reset; 0 if unknown.
std::size_t peakResidentBytes();

}  // namespace bench
