#pragma once
// The failures of the table layer: a table, sheet or file it cannot write.
#include "orvakit/platform/error.h"

namespace orvakit {

class TableError : public TracedError {
 public:
  using TracedError::TracedError;
};

}  // namespace orvakit
