#pragma once
// The failures of the subscription model; their messages are meant for the user.
#include "orvakit/platform/error.h"
#include "orvakit/util/expected_failure.h"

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

// What the model refuses to do and tells the user why (its message says what to do). Expected:
// the log notes it without a stack trace.
class ModelRefusal : public ModelError, public orvakit::ExpectedFailure {
 public:
  using ModelError::ModelError;
};

// The device id is already subscribed on that endpoint.
class DuplicateSubscription : public ModelRefusal {
 public:
  using ModelRefusal::ModelRefusal;
};

// No account is registered: no request may be made without one.
class NoAccount : public ModelRefusal {
 public:
  using ModelRefusal::ModelRefusal;
};

// No subscription of that device id on that endpoint.
class NoSuchSubscription : public ModelRefusal {
 public:
  using ModelRefusal::ModelRefusal;
};

// An account is registered, but no stored account password can be read with the current key
// (the key was lost or replaced). No request may carry it: the user registers again.
class UnreadableAccountPassword : public ModelRefusal {
 public:
  using ModelRefusal::ModelRefusal;
};

}  // namespace lg4c
