#pragma once
// How a large task uses the process's memory.

namespace orvakit::platform {

// Memory that is freed stays with the process for later allocations instead of going back to
// the system at once: a task whose stages each build large buffers (processing a document: its
// tree, the records, the cooked series, the workbook) then reuses the pages of earlier stages
// rather than having fresh ones mapped and faulted in one by one; threads started meanwhile
// share that memory. The first scope sets this policy for the rest of the process; when the
// last open scope ends, the freed memory is handed back. Nesting is allowed.
class RecycledMemoryScope {
 public:
  RecycledMemoryScope();
  ~RecycledMemoryScope();
  RecycledMemoryScope(const RecycledMemoryScope&) = delete;
  RecycledMemoryScope& operator=(const RecycledMemoryScope&) = delete;
};

}  // namespace orvakit::platform
