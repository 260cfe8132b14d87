#pragma once
// File operations whose durable form differs between operating systems.
#include <cstdio>
#include <filesystem>

namespace orvakit::platform {

// Creates a new, uniquely named hidden file beside `target` (".<name>.<random>"), readable by
// everyone who may read the folder, and opens it for binary writing. Fails with
// std::runtime_error naming the folder.
std::FILE* createSiblingTemporary(const std::filesystem::path& target, std::filesystem::path& temporary);
// Pushes the file's data to the disk (after fflush).
bool syncFileToDisk(std::FILE* file);
// Renames `from` to `to` unless `to` exists, atomically: false when the name is taken (`from`
// stays). Fails with std::runtime_error on any other failure.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a rename in the folder durable.
bool syncFolder(const std::filesystem::path& folder);

}  // namespace orvakit::platform
