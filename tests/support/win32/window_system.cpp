#include "support/window_system.h"

namespace lg4c::test::system {

std::shared_ptr<void> holdWindowSystem() { return nullptr; }

}  // namespace lg4c::test::system
