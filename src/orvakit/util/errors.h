#pragma once
// The failures of the utility layer (configuration, files, preference files, time texts, assets).
#include "orvakit/platform/error.h"

namespace orvakit {

class UtilError : public TracedError {
 public:
  using TracedError::TracedError;
};

}  // namespace orvakit
