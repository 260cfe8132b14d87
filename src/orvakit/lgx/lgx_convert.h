#pragma once
// Rewrites a format 2.0 document from the data service as the format 1.0 document the
// companion program imports: the service's own text, edited as a tree, written with
// attributes in alphabetical order and then re-laid line by line into the 1.0 layout.
#include <optional>
#include <string>
#include <string_view>

#include "orvakit/lgx/lgx_format.h"

namespace orvakit::lgx {

// A document that parses but lacks an attribute the conversion removes.
class LgxConversionError : public LgxError {
 public:
  using LgxError::LgxError;
};

// The converted text, or why there is none: "XML Error" and the reason, for a text that does not
// parse or that lacks one of the elements the conversion edits.
struct Conversion {
  std::optional<std::string> text;
  std::string failure;
  bool alreadyFormat10 = false;  // the text is a 1.0 document already (it fails as lacking an element)
  std::string answerDeviceId;    // the Device's `id` in the answer, empty when it has none
};

// The 1.0 text (starting with the document type declaration, no final line feed), with the
// Device's `old_name` set to `deviceId`; nothing is printed. A missing `id`, `depth` or Status
// error attribute fails with LgxConversionError.
Conversion convertLgx20(std::string_view document, std::string_view deviceId);

// The same, printing the failure ("XML Error" and the reason) and giving nothing in its place.
std::optional<std::string> lgx20tolgx10(std::string_view document, std::string_view deviceId);

}  // namespace orvakit::lgx
