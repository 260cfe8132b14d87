#include "orvakit/util/leftovers.h"

#include <charconv>

#include "orvakit/platform/files.h"
#include "orvakit/platform/process.h"
#include "orvakit/util/log.h"

namespace orvakit {
namespace fs = std::filesystem;

namespace {

// The owner's process id of a name made by ownedName, or 0.
long ownerOf(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  long owner = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), owner);
  if (error != std::errc() || end == name.data()) return 0;
  const bool separated = end == name.data() + name.size() || *end == '-' || *end == '.';
  return separated ? owner : 0;
}

}  // namespace

std::string ownedName(std::string_view prefix) {
  return std::string(prefix) + std::to_string(platform::currentProcessId());
}

void removeLeftoversOfDeadProcesses(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const long owner = ownerOf(entry.path().filename().string(), prefix);
    if (owner <= 0 || owner == platform::currentProcessId() || platform::processAlive(owner)) continue;
    // A shared folder also holds other users' runs (and whatever they name like ours): not ours to remove.
    if (!platform::ownedByCurrentUser(entry.path())) continue;
    std::error_code removal;
    fs::remove_all(entry.path(), removal);
    if (removal)
      log0({"ERROR", "leftover of a stopped run", entry.path(), removal.message()});
    else
      log0({"Removed a leftover of a stopped run", entry.path()});
  }
}

}  // namespace orvakit
