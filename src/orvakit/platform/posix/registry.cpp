/*
 * Answers every registry lookup with nothing, and describes the system by its os-release name
 * followed by the kernel release.
 */
#include "orvakit/platform/registry.h"

#include <sys/utsname.h>

#include <fstream>

namespace orvakit::platform {

std::optional<std::string> readRegistryText(RegistryHive, const std::string&, const std::string&) {
  return std::nullopt;
}

namespace {

// PRETTY_NAME="Debian GNU/Linux 12 (bookworm)" from os-release.
std::string prettyName() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string value = line.substr(12);
      // Drops the surrounding quotes: a quoted value of 8 characters keeps the 6 from index 1. The
      // size test keeps size() - 2 from wrapping around on a lone quote.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

}  // namespace

std::string operatingSystemDescription() {
  std::string description = prettyName();
  utsname names{};
  if (uname(&names) == 0) {
    // Without an os-release name the kernel's own name stands in, so the release still has
    // something to follow.
    if (description.empty()) description = names.sysname;
    description += std::string(" ") + names.release;
  }
  return description;
}

}  // namespace orvakit::platform
