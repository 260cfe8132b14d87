/*
 * Loads bitmaps and icons from the asset files. Both loaders read the whole file into memory and
 * decode it from there; a failure is logged and gives an empty bitmap or icon instead of an
 * exception, so callers should test IsOk().
 */
#include "orvakit/gui/images.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "orvakit/util/assets.h"
#include "orvakit/util/log.h"
#include "orvakit/util/replace_file.h"

namespace orvakit {
namespace {

// Turns an exception from finding or reading the file into an empty result, which both loaders
// check before decoding.
std::optional<std::string> readAsset(const std::optional<std::filesystem::path>& assetFolder, const std::string& name) {
  try {
    const auto file = assetFolder ? assets::getResource(*assetFolder, name) : assets::getResource(name);
    return readWholeFile(file);
  } catch (const std::exception& error) {
    log0({"cannot read the image", name, error.what()});
    return std::nullopt;
  }
}

wxImage decode(const std::string& bytes, wxBitmapType type, int index = -1) {
  // The PNG handler serves as the sign that the image handlers are already registered, so they are
  // not added again on each call.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  // The stream reads the caller's bytes without copying them. A new one is made per call, so each
  // decoding starts at the first byte.
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  return wxImage(stream, type, index);
}

}  // namespace

wxBitmap loadAssetBitmap(const std::optional<std::filesystem::path>& assetFolder, const std::string& name) {
  const auto bytes = readAsset(assetFolder, name);
  if (!bytes) return wxBitmap();
  const wxImage image = decode(*bytes, wxBITMAP_TYPE_ANY);
  if (!image.IsOk()) log0({"cannot decode the image", name});
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon loadAssetIcon(const std::optional<std::filesystem::path>& assetFolder, const std::string& name) {
  const auto bytes = readAsset(assetFolder, name);
  if (!bytes) return wxIcon();
  const wxBitmapType type = name.ends_with(".ico") ? wxBITMAP_TYPE_ICO : wxBITMAP_TYPE_ANY;
  // An icon file holds several sizes: take the 16 x 16 one.
  wxMemoryInputStream probe(bytes->data(), bytes->size());
  const int count = type == wxBITMAP_TYPE_ICO ? wxImage::GetImageCount(probe, type) : 1;
  for (int index = 0; index < count; ++index) {
    const wxImage image = decode(*bytes, type, type == wxBITMAP_TYPE_ICO ? index : -1);
    // The size must match exactly, as nothing is scaled. Of images sized 48, 32 and 16, the first
    // two are passed over and the third is returned.
    if (image.IsOk() && image.GetWidth() == 16 && image.GetHeight() == 16) {
      wxIcon icon;
      icon.CopyFromBitmap(wxBitmap(image));
      return icon;
    }
  }
  log0({"no 16 x 16 image in the icon", name});
  return wxIcon();
}

}  // namespace orvakit
