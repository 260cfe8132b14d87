/*
 * Writes embedded assets out as temporary files for consumers that need a path, and deletes them
 * again at exit. The state behind copies() holds this run's folder and the paths written;
 * getResource and cleanup both take its mutex before touching it. The folder is made on the first
 * copy, and made again if it has vanished since.
 */
#include "orvakit/util/assets.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "orvakit/platform/error.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/platform/process.h"
#include "orvakit/util/console.h"
#include "orvakit/util/leftovers.h"
#include "orvakit/util/errors.h"

namespace orvakit::assets {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "lg4c-assets-";

struct Copies {
  std::mutex mutex;
  fs::path folder;  // this run's, made on the first copy
  std::vector<fs::path> paths;
  bool cleanupRegistered = false;
};
Copies& copies() {
  static Copies state;
  return state;
}

// The generator has no lock of its own; getResource calls this with the copies mutex held.
std::string randomName() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name;
  for (int i = 0; i < 12; ++i) name.push_back(digits[generator() % 36]);
  return name;
}

// Gives "gz" for "a.tar.gz". A name without a dot gives an empty text, and the copy's name then
// ends in a dot.
std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

std::string_view bytes(const std::string& name) {
  auto found = assetTable().find(name);
  if (found == assetTable().end()) throw UtilError("no embedded asset named " + name);
  return found->second;
}

std::string copyFolderPattern() { return ownedName(kFolderPrefix) + "-XXXXXX"; }

fs::path getResource(const fs::path& assetFolder, const std::string& name) { return assetFolder / name; }

fs::path getResource(const std::string& name) {
  // Looked up before the folder is made, so an unknown name fails without leaving a folder behind.
  const std::string_view content = bytes(name);
  std::lock_guard lock(copies().mutex);
  // A new folder of a name nobody could have made beforehand: one that another user of the
  // computer made would let them read and replace the copies.
  if (copies().folder.empty() || !fs::is_directory(copies().folder)) {
    try {
      copies().folder = platform::createUniqueFolder(platform::temporaryFolder(), ownedName(kFolderPrefix) + "-");
    } catch (const platform::PlatformError& error) {
      throw UtilError(std::string("cannot make the folder of the asset copies: ") + error.what());
    }
  }
  const fs::path& folder = copies().folder;
  fs::path path;
  std::ofstream out;
  do {  // a new, unique name; the extension stays so that consumers recognise the format
    path = folder / (randomName() + "." + extensionOf(name));
  } while (fs::exists(path));
  out.open(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // Checked after close(), because buffered bytes may be written only then and a full disk would
  // not show earlier.
  if (!out) throw UtilError("cannot write the temporary copy " + path.string());
  copies().paths.push_back(path);
  if (!copies().cleanupRegistered) {
    copies().cleanupRegistered = true;
    // The state of copies() already exists here, so at exit this handler runs before that state is
    // destroyed.
    std::atexit(cleanup);
  }
  return path;
}

void cleanup() {
  std::lock_guard lock(copies().mutex);
  if (!copies().paths.empty()) {
    consoleLine("removing our temp files...");
    for (const auto& path : copies().paths) {
      std::error_code ec;
      // remove() also gives false for a file that is already gone; only one that still exists is
      // reported.
      if (!fs::remove(path, ec) && fs::exists(path)) console("could not delete file:", path);
    }
    copies().paths.clear();
  }
  if (copies().folder.empty()) return;
  std::error_code ec;
  fs::remove(copies().folder, ec);  // only succeeds when empty
  // With the folder forgotten, a later getResource() makes a new one.
  copies().folder.clear();
}

void sweepLeftovers() { removeLeftoversOfDeadProcesses(platform::temporaryFolder(), kFolderPrefix); }

}  // namespace orvakit::assets
