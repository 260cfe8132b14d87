#pragma once
// Files the program carries inside itself: images, the icon, the certificate bundle and the
// device database schema. The table is generated at build time from the assets folder.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "orvakit/util/errors.h"

namespace orvakit {

// Asset file name (no folder) to its bytes. Generated.
const std::map<std::string, std::string_view>& assetTable();

namespace assets {

// The bytes of an asset; fails with UtilError for a name not in the table.
std::string_view bytes(const std::string& name);

// A fresh temporary copy of the asset, in a folder of this process's own (made with a unique
// name, for the user alone); every call makes a new copy. Fails with UtilError for a name not in
// the table or when the copy cannot be written.
std::filesystem::path getResource(const std::string& name);
// With an asset folder: the folder joined with the name, without looking for the file.
std::filesystem::path getResource(const std::filesystem::path& assetFolder, const std::string& name);

// Removes this run's copies (registered to run at exit on the first copy).
void cleanup();
// Removes the copy folders of earlier runs of this user whose process no longer exists.
void sweepLeftovers();
// The name of this run's folder of copies in the temporary folder, its six random characters
// shown as "XXXXXX".
std::string copyFolderPattern();

}  // namespace assets
}  // namespace orvakit
