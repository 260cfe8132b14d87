/*
 * Brings UTF-8 text into Unicode's NFKD form through GLib, splitting ligatures and accented
 * letters; invalid input comes back unchanged.
 */
#include "orvakit/platform/unicode.h"

#include <glib.h>

namespace orvakit::platform {

std::string compatibilityDecomposition(std::string_view utf8) {
  gchar* normalised = g_utf8_normalize(utf8.data(), static_cast<gssize>(utf8.size()), G_NORMALIZE_NFKD);
  if (!normalised) return std::string(utf8);  // not valid UTF-8
  std::string result(normalised);
  g_free(normalised);
  return result;
}

}  // namespace orvakit::platform
