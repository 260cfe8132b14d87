#include "orvakit/platform/memory.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orvakit::platform {
namespace {

std::mutex scopesMutex;
int openScopes = 0;

#ifdef __GLIBC__
// Blocks up to this size come from the heap, where freed ones are reused; larger ones are
// mapped on their own (and unmapped when freed) as usual.
constexpr int kLargestRecycledBlock = 64 << 20;
// Free memory at the top of the heap is kept up to this amount.
constexpr int kKeptFreeMemory = 512 << 20;
#endif

}  // namespace

RecycledMemoryScope::RecycledMemoryScope() {
  std::lock_guard lock(scopesMutex);
  if (openScopes++ > 0) return;
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, kLargestRecycledBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
  // Threads started from here on (a sheet built beside another) allocate from the same heap,
  // where the memory the task freed is, instead of an arena of their own with fresh pages.
  mallopt(M_ARENA_MAX, 1);
#endif
}

// The thresholds stay for the rest of the process: glibc has no way back to adjusting them
// itself, and its fixed defaults would map every block over 128 KB afresh. What the task freed
// goes back to the system here instead.
RecycledMemoryScope::~RecycledMemoryScope() {
  std::lock_guard lock(scopesMutex);
  if (--openScopes > 0) return;
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace orvakit::platform
