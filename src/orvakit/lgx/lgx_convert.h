#pragma once
// Rewrites a format 2.0 document from the data service as the format 1.0 document the
// companion program imports: the service's own text, edited as a tree, written with
// attributes in alphabetical order and then re-laid line by line into the 1.0 layout.
#include <optional>
#include <string>
#include <string_view>

#include "orvakit/util/log.h"

namespace orvakit::lgx {

// A document that parses but lacks an attribute the conversion removes.
class LgxConversionError : public TracedError {
 public:
  using TracedError::TracedError;
};

// The 1.0 text (starting with the document type declaration, no final line feed), with the
// Device's `old_name` set to `deviceId`. A text that does not parse, or that lacks one of the
// elements the conversion edits, prints "XML Error" and the reason and gives nothing.
// A missing `id`, `depth` or Status error attribute fails with LgxConversionError.
std::optional<std::string> lgx20tolgx10(std::string_view document, std::string_view deviceId);

}  // namespace orvakit::lgx
