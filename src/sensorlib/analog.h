/*
 * Declares one Sensor subclass per analog model. A class adds a constructor that fills in the
 * inherited settings, a clone of its own type and an override for each measurement it converts
 * itself. Models that differ from another only in their settings derive from it and inherit its
 * conversion.
 */
#pragma once
// Analog sensors: the raw value of each scan is the logger's converter count, one field that
// fills the raw value.
#include "sensorlib/sensor.h"

namespace sensorlib {

// Common base that marks the output type as analog, so the models below don't have to set it.
class Sensor_Analog : public Sensor {
 public:
  Sensor_Analog();
  // Repeated in every subclass because *this has the static type of the class that defines the
  // method; an inherited clone would hand cloneOf the parent's type.
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

// Millivolt inputs: count × millivolt ÷ 4096 (the base cookMILLIVOLT).
class Sensor_MILLIVOLT3000 : public Sensor_Analog {
 public:
  Sensor_MILLIVOLT3000();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

// Derives from the 3000 mV model to reuse its range and output, with half the full-scale value.
class Sensor_MILLIVOLT1500 : public Sensor_MILLIVOLT3000 {
 public:
  Sensor_MILLIVOLT1500();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

class Sensor_MILLIVOLT5V : public Sensor_MILLIVOLT3000 {
 public:
  Sensor_MILLIVOLT5V();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

// Exponential conversion: small count changes at the low end of the range move the potential by
// much more than at the high end.
class Sensor_WP6 : public Sensor_Analog {
 public:
  Sensor_WP6();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookKILOPASCAL(const RawColumn& raw, const CoefMap& coefs) const override;
};

// Linear conversion, unlike the WP-6, although both deliver KILOPASCAL.
class Sensor_GM4 : public Sensor_Analog {
 public:
  Sensor_GM4();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookKILOPASCAL(const RawColumn& raw, const CoefMap& coefs) const override;
};

class Sensor_SRX : public Sensor_Analog {
 public:
  Sensor_SRX();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookSOLARRAD(const RawColumn& raw, const CoefMap& coefs) const override;
};

// The count enters as a ratio against 4095, so the conversion depends on the valid range excluding
// both ends of the scale.
class Sensor_TPX : public Sensor_Analog {
 public:
  Sensor_TPX();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookTEMPC(const RawColumn& raw, const CoefMap& coefs) const override;
};

// MZ-4: water content and dielectric permittivity from the same count, each with its own range.
class Sensor_MZ4 : public Sensor_Analog {
 public:
  Sensor_MZ4();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookDIELECTPERM(const RawColumn& raw, const CoefMap& coefs) const override;
};

// Unlike in the MZ-4, both outputs read the PRIMARY field and share one raw range; the
// permittivity is limited by its cooked range instead.
class Sensor_MZ2 : public Sensor_Analog {
 public:
  Sensor_MZ2();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookDIELECTPERM(const RawColumn& raw, const CoefMap& coefs) const override;
};

class Sensor_MZ8 : public Sensor_Analog {
 public:
  Sensor_MZ8();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const override;
};

// Has no cook override: it converts with the MZ-8's method and brings its own default
// coefficients.
class Sensor_MZ6 : public Sensor_MZ8 {
 public:
  Sensor_MZ6();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

class Sensor_PQF : public Sensor_Analog {
 public:
  Sensor_PQF();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookPAR(const RawColumn& raw, const CoefMap& coefs) const override;
};

}  // namespace sensorlib
