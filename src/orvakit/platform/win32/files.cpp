#include "orvakit/platform/files.h"

#include <io.h>

#include <random>
#include <stdexcept>
#include <string>

namespace orvakit::platform {
namespace fs = std::filesystem;

std::FILE* createSiblingTemporary(const fs::path& target, fs::path& temporary) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = folder / ("." + target.filename().string() + "." + std::to_string(random()) + ".part");
    if (std::FILE* file = ::_wfopen(temporary.c_str(), L"wbx")) return file;  // x: never an existing file
  }
  throw std::runtime_error("cannot create a temporary file in " + folder.string());
}

bool syncFileToDisk(std::FILE* file) { return ::_commit(::_fileno(file)) == 0; }

bool syncFolder(const fs::path&) { return true; }  // NTFS orders the rename after the data

}  // namespace orvakit::platform
