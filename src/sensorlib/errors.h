#pragma once
// Failures of the sensor library. Out-of-range data is never one of them (it is flagged
// invalid); these are the misuses: a name, key or source that is not there, a value of the
// wrong kind, a division by zero in a calibration.
#include "orvakit/util/log.h"

namespace sensorlib {

class SensorError : public orvakit::TracedError {
 public:
  using orvakit::TracedError::TracedError;
};

// A calibration set, coefficient, cached source type, slice position or catalogue entry that
// does not exist.
class LookupError : public SensorError {
 public:
  using SensorError::SensorError;
};

// A value of a kind the operation cannot use (an unknown flow type, a text where a number belongs).
class ConversionError : public SensorError {
 public:
  using SensorError::SensorError;
};

// A value of the right kind that the operation cannot use (equal field capacity and wilting
// point, an option name that no option of a preference bears).
class ValueError : public SensorError {
 public:
  using SensorError::SensorError;
};

class ZeroDivisionError : public SensorError {
 public:
  using SensorError::SensorError;
};

}  // namespace sensorlib
