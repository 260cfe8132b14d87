#pragma once
// The failures of the subscription model; their messages are meant for the user.
#include "orvakit/platform/error.h"

namespace lg4c {

class ModelError : public orvakit::TracedError {
 public:
  using TracedError::TracedError;
};

// The store could not be opened; the message says why.
class StoreError : public ModelError {
 public:
  using ModelError::ModelError;
};

// The device id is already subscribed on that endpoint.
class DuplicateSubscription : public ModelError {
 public:
  using ModelError::ModelError;
};

// An account is registered, but no stored account password can be read with the current key
// (the key was lost or replaced). No request may carry it: the user registers again.
class UnreadableAccountPassword : public ModelError {
 public:
  using ModelError::ModelError;
};

}  // namespace lg4c
