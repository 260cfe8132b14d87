#include "orvakit/util/assets.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "orvakit/platform/folders.h"
#include "orvakit/platform/process.h"

namespace orvakit::assets {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "lg4c-assets-";

struct Copies {
  std::mutex mutex;
  std::vector<fs::path> paths;
  bool cleanupRegistered = false;
};
Copies& copies() {
  static Copies state;
  return state;
}

std::string randomName() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name;
  for (int i = 0; i < 12; ++i) name.push_back(digits[generator() % 36]);
  return name;
}

std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

std::string_view bytes(const std::string& name) {
  auto found = assetTable().find(name);
  if (found == assetTable().end()) throw std::out_of_range("no embedded asset named " + name);
  return found->second;
}

fs::path copyFolder() {
  return platform::temporaryFolder() / (std::string(kFolderPrefix) + std::to_string(platform::currentProcessId()));
}

fs::path getResource(const fs::path& assetFolder, const std::string& name) { return assetFolder / name; }

fs::path getResource(const std::string& name) {
  const std::string_view content = bytes(name);
  std::string error;
  const fs::path folder = copyFolder();
  if (!platform::createPrivateFolder(folder, error)) throw std::runtime_error(error);

  std::lock_guard lock(copies().mutex);
  fs::path path;
  std::ofstream out;
  do {  // a new, unique name; the extension stays so that consumers recognise the format
    path = folder / (randomName() + "." + extensionOf(name));
  } while (fs::exists(path));
  out.open(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write the temporary copy " + path.string());
  copies().paths.push_back(path);
  if (!copies().cleanupRegistered) {
    copies().cleanupRegistered = true;
    std::atexit(cleanup);
  }
  return path;
}

void cleanup() {
  std::lock_guard lock(copies().mutex);
  if (copies().paths.empty()) return;
  std::cout << "removing our temp files..." << std::endl;
  for (const auto& path : copies().paths) {
    std::error_code ec;
    if (!fs::remove(path, ec) && fs::exists(path)) std::cout << "could not delete file: " << path.string() << std::endl;
  }
  copies().paths.clear();
  std::error_code ec;
  fs::remove(copyFolder(), ec);  // only succeeds when empty
}

void sweepLeftovers() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(platform::temporaryFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0 || !entry.is_directory(ec)) continue;
    char* end = nullptr;
    const long owner = std::strtol(name.c_str() + kFolderPrefix.size(), &end, 10);
    if (*end != '\0' || owner == platform::currentProcessId() || platform::processAlive(owner)) continue;
    fs::remove_all(entry.path(), ec);
  }
}

}  // namespace orvakit::assets
