#pragma once
// The process's memory as the benchmarks see it: the peak resident size (Linux: VmHWM), which
// can be reset so that each case reports its own peak rather than that of whatever ran before
// it, and the page faults of first touches.
#include <cstddef>

namespace bench {

// Starts a new peak from the current resident size; false when the system does not allow it.
bool resetPeakResident();
// The peak resident size in bytes since the process started or the last reset; 0 if unknown.
std::size_t peakResidentBytes();
// Returns the memory that the allocator holds free to the system, so that the next work touches
// fresh pages as a run of the program does.
void handBackFreedMemory();
// The process's minor page faults so far (a first touch of a fresh page is one).
long minorPageFaults();

}  // namespace bench
