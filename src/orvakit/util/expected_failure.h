#pragma once
// A mark for failures the program expects and explains to the user (a device already
// subscribed, no account yet): the log decorator notes them in one line, without a stack trace.
// A layer's failure type takes it as a second base.
namespace orvakit {

class ExpectedFailure {
 public:
  virtual ~ExpectedFailure() = default;
};

}  // namespace orvakit
