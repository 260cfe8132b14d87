/*
 * Builds two fixed paths below folders the platform layer reports; the code here only joins names.
 */
#include "orvakit/util/paths.h"

#include "orvakit/platform/folders.h"

namespace orvakit {

std::filesystem::path applicationFolder() {
  return orvakit::platform::roamingAppDataFolder() / "Orvane" / "LG4CDownloader";
}

std::filesystem::path autoImportFolder() {
  return orvakit::platform::documentsFolder() / "AQVIO Plotwell" / "Auto Import";
}

}  // namespace orvakit
