#pragma once
// Reading text values from the Windows registry. Other systems have no registry: every read
// there gives nothing.
#include <optional>
#include <string>

namespace orvakit::platform {

enum class RegistryHive { CurrentUser, LocalMachine };

std::optional<std::string> readRegistryText(RegistryHive hive, const std::string& key, const std::string& value);

// The operating system as a person would name it: Windows from its registry
// ("ProductName CurrentVersion CSDVersion"), Linux from os-release and the kernel release.
// Empty when nothing can be read.
std::string operatingSystemDescription();

}  // namespace orvakit::platform
