#pragma once
// Unicode normalisation, which the C++ library does not offer.
#include <string>
#include <string_view>

namespace orvakit::platform {

// The compatibility decomposition (NFKD) of a UTF-8 text: "½" becomes "1⁄2", "é" becomes "e" and
// a combining accent, a no-break space a plain space. Malformed text is returned unchanged.
std::string compatibilityDecomposition(std::string_view utf8);

}  // namespace orvakit::platform
