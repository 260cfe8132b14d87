#include "peak_memory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace bench {

void handBackFreedMemory() { ::malloc_trim(0); }

long minorPageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

bool resetPeakResident() {
  handBackFreedMemory();  // or the new peak starts at the old one
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";  // 5: reset the peak resident size
  clear.close();
  return static_cast<bool>(clear);
}

std::size_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;  // given in kB
  return 0;
}

}  // namespace bench
