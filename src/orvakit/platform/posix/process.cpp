#include "orvakit/platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace orvakit::platform {

long currentProcessId() { return static_cast<long>(getpid()); }

bool processAlive(long processId) {
  if (processId <= 0) return false;
  return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

}  // namespace orvakit::platform
