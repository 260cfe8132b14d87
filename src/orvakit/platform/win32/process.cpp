#include "orvakit/platform/process.h"

#include <windows.h>

namespace orvakit::platform {

long currentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool processAlive(long processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace orvakit::platform
