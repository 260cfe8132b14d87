#pragma once
// Images and the icon of the toolkit's windows, read from the assets.
#include <wx/bitmap.h>
#include <wx/icon.h>

#include <filesystem>
#include <optional>
#include <string>

namespace orvakit {

// The asset (from `assetFolder` when given, else the embedded one) read whole and decoded from
// memory, whatever its image format. An invalid bitmap, and a log line, when it cannot be read.
wxBitmap loadAssetBitmap(const std::optional<std::filesystem::path>& assetFolder, const std::string& name);
// The 16 x 16 image of an icon asset.
wxIcon loadAssetIcon(const std::optional<std::filesystem::path>& assetFolder, const std::string& name);

}  // namespace orvakit
