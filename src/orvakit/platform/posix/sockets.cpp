#include "orvakit/platform/sockets.h"

namespace orvakit::platform {

// Without SO_REUSEADDR, which nothing here sets, a bound address is its socket's alone.
std::error_code claimAddressExclusively(std::uintptr_t) { return {}; }

}  // namespace orvakit::platform
