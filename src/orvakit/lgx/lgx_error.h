#pragma once
// The failures of the document layer: a document, a record or a value it cannot use.
#include "orvakit/platform/error.h"

namespace orvakit::lgx {

class LgxError : public TracedError {
 public:
  using TracedError::TracedError;
};

}  // namespace orvakit::lgx
