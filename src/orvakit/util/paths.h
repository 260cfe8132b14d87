#pragma once
// The folders of this program.
#include <filesystem>

namespace orvakit {

// Where the store and the log live: <roaming app data>/Orvane/LG4CDownloader.
std::filesystem::path applicationFolder();
// The companion program's import folder: <documents>/AQVIO Plotwell/Auto Import.
std::filesystem::path autoImportFolder();

}  // namespace orvakit
