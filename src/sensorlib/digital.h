#pragma once
// Digital sensors: the sensor hands the logger several readings at once, packed into the port's
// 32-bit raw value. KT3/KT2/KT4 and the LX family pack [bits 0-11 dielectric or water-content
// count][12-21 conductivity code][22-31 temperature code]; the slice positions run count,
// temperature, conductivity. RHQ packs temperature in bits 0-11 and humidity in bits 12-19.
#include "sensorlib/sensor.h"

namespace sensorlib {

class Sensor_Digital : public Sensor {
 public:
  Sensor_Digital();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

// KT3: dielectric permittivity, temperature and conductivity; water content from the
// permittivity through a calibration set.
class Sensor_KT3 : public Sensor_Digital {
 public:
  Sensor_KT3();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookDIELECTPERM(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookTEMPC(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookEC(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const override;
};

class Sensor_KT2 : public Sensor_KT3 {
 public:
  Sensor_KT2();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

class Sensor_KT4 : public Sensor_KT3 {
 public:
  Sensor_KT4();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookEC(const RawColumn& raw, const CoefMap& coefs) const override;
};

// LX-9: water content straight from the count.
class Sensor_LX127 : public Sensor_Digital {
 public:
  Sensor_LX127();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookTEMPC(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookEC(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const override;
};

// LX-9 (High Temp): the temperature code carries no offset.
class Sensor_LX124 : public Sensor_LX127 {
 public:
  Sensor_LX124();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookTEMPC(const RawColumn& raw, const CoefMap& coefs) const override;
};

// LX-9 (Ext. EC Range): a conductivity step of 0.1 dS/m.
class Sensor_LX126 : public Sensor_LX127 {
 public:
  Sensor_LX126();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookEC(const RawColumn& raw, const CoefMap& coefs) const override;
};

class Sensor_LX7 : public Sensor_LX127 {
 public:
  Sensor_LX7();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

class Sensor_RHQ : public Sensor_Digital {
 public:
  Sensor_RHQ();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookTEMPC(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookRELHUMID(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookWATERACT(const RawColumn& raw, const CoefMap& coefs) const override;
};

}  // namespace sensorlib
