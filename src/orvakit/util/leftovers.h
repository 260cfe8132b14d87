#pragma once
// Temporary files and folders carry their owner's process id in their name ("<prefix><pid>",
// then the end of the name, "-" or "."), so that a later run can remove what a killed process
// left behind and keep what a running one still uses.
#include <filesystem>
#include <string>
#include <string_view>

namespace orvakit {

// `prefix` followed by this process's id.
std::string ownedName(std::string_view prefix);

// Removes the files and folders of `folder` that belong to this user, named by `prefix` and the
// id of a process that no longer runs. Whatever cannot be removed is logged and left.
void removeLeftoversOfDeadProcesses(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace orvakit
