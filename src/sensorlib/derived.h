#pragma once
// Derived data products: measurements computed from measurements that sensors already
// delivered (plant available water, pore-water conductivity, degree-days, daily light integral,
// vapour pressure deficit, water-content change). The device database cooks the sources, hands
// their value columns over in `dependencies` order, and supplies times and validity itself.
#include <string>
#include <vector>

#include "sensorlib/coefficients.h"
#include "sensorlib/columns.h"
#include "sensorlib/types.h"

namespace sensorlib {

class DDP {
 public:
  virtual ~DDP() = default;

  // The product's type's description up to its first "(", trimmed.
  const std::string& name() const { return name_; }
  // The type the product produces; also its key in the registry.
  OptType measurement() const { return measurement_; }
  // The input types, in the order cook() receives their values.
  const std::vector<TypeId>& dependencies() const { return dependencies_; }
  const CoefMap& defaultCoefs() const { return defaultCoefs_; }

  // One value per scan from the dependencies' value columns (all equally long) and the product's
  // calibration record. LookupError for a missing calibration key or a wrong number of columns.
  virtual Values cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const = 0;

 protected:
  DDP();
  DDP(TypeId measurement, std::vector<TypeId> dependencies);
  // The dependency columns, checked for their number and length.
  void checkInputs(const std::vector<Values>& dependencyData) const;

  std::string name_;
  OptType measurement_;
  std::vector<TypeId> dependencies_;
  CoefMap defaultCoefs_;
};

// (VWC − wp) ÷ (fc − wp) with "fieldcapacity" and "wiltingpoint" in percent of volume: a
// fraction, 0 at the wilting point and 1 at field capacity, not limited.
class DDP_PAW : public DDP {
 public:
  DDP_PAW();
  Values cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const override;
};

// Pore-water conductivity from bulk conductivity, temperature and bulk permittivity, with the
// dry-soil permittivity offset "ddp".
class DDP_PWEC : public DDP {
 public:
  DDP_PWEC();
  Values cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const override;
};

// Growing degree-days accumulated from scan "gdd_start" up to (not including) "gdd_end", above
// "tbase", with "interval" minutes between scans.
class DDP_GDD : public DDP {
 public:
  DDP_GDD();
  Values cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const override;
};

// Daily light integral: the PAR values as they are.
class DDP_ET0 : public DDP {
 public:
  DDP_ET0();
  Values cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const override;
};

// Vapour pressure deficit in kPa from temperature (°C) and relative humidity (fraction).
class DDP_VPD : public DDP {
 public:
  DDP_VPD();
  Values cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const override;
};

// Change of water content from the scan before (0 for the first scan).
class DDP_DELTA : public DDP {
 public:
  DDP_DELTA();
  Values cook(const std::vector<Values>& dependencyData, const CoefMap& coefs) const override;
};

}  // namespace sensorlib
