#include "orvakit/platform/memory.h"

namespace orvakit::platform {

// The Windows heap keeps freed blocks for reuse and decommits on its own terms: nothing to
// change for the duration of a task.
RecycledMemoryScope::RecycledMemoryScope() = default;
RecycledMemoryScope::~RecycledMemoryScope() = default;

}  // namespace orvakit::platform
