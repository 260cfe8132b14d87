#pragma once
// Counting sensors: the raw value of each scan is the count so far; cooking turns the column of
// counts into the amount per scan interval, coping with counters that restart or wrap. Also
// the other "analog+" models: the drain gauge with its siphoning chamber and the cup anemometer.
#include "sensorlib/sensor.h"

namespace sensorlib {

class Sensor_Accumulator : public Sensor {
 public:
  Sensor_Accumulator();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }

  double scale() const { return scale_; }
  bool adjustForWrap() const { return adjustForWrap_; }
  double wrapAt() const { return wrapAt_; }

  // The amount per scan interval of a column of counts: the scaled count minus the one before
  // (the first scan's own scaled count truncated to a whole number stands before it). Where the
  // counter went down it wrapped (adjustForWrap: + wrapAt) or restarted (the new count whole).
  Values accumulate(const RawColumn& counts) const;

  // Live reading: the run over a leading [0, 0] row and the scan, the leading row dropped, so the
  // count shows as the total since the counter last restarted.
  std::vector<ScanRow> cookscan(int port, const RawData& rawData, const AllCoefs& allCoefs) override;

  // Volume from counts: accumulated counts × "flow_quantity" (default 0.005) × the factor of
  // "flow_type" (default "Liters"). ConversionError "Unknown conversion factor: %s" otherwise.
  CookResult cookLRAIN(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookINCHRAIN(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookGRAIN(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookCUBICFEET(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookCUBICMETERS(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookMLITERS(const RawColumn& raw, const CoefMap& coefs) const override;

 protected:
  // The accumulation of slice position `pst`.
  CookResult accumulated(int pst, const RawColumn& raw) const;
  // `factor` × the cached `source`, with the flags and fields of the PRIMARY slice.
  CookResult scaledFrom(TypeId source, double factor, const RawColumn& raw) const;

  double scale_ = 1.0;
  bool adjustForWrap_ = false;
  double wrapAt_ = 4294967296.0;
};

// The flow-type factor of a "flow_type" text (exact, case-sensitive).
double flowTypeFactor(const std::string& flowType);

class Sensor_Pulse : public Sensor_Accumulator {
 public:
  Sensor_Pulse();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookPULSECOUNT(const RawColumn& raw, const CoefMap& coefs) const override;
};

class Sensor_Flow : public Sensor_Pulse {
 public:
  Sensor_Flow();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

class Sensor_RG5 : public Sensor_Pulse {
 public:
  Sensor_RG5();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

class Sensor_RG5Precip : public Sensor_RG5 {
 public:
  Sensor_RG5Precip();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookMILLRAIN(const RawColumn& raw, const CoefMap& coefs) const override;
};

// 0.2 mm per tip.
class Sensor_RG9 : public Sensor_RG5Precip {
 public:
  Sensor_RG9();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

class Sensor_AnalogPlus : public Sensor_Accumulator {
 public:
  Sensor_AnalogPlus();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

// Minutes the pressure switch was on.
class Sensor_SW2 : public Sensor_AnalogPlus {
 public:
  Sensor_SW2();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookMINIRR(const RawColumn& raw, const CoefMap& coefs) const override;
};

// Leaf wetness: 11-bit minute counters at the 450 and 460 thresholds (wrapping at 2048) and the
// sensor's current 10-bit reading.
class Sensor_WLF : public Sensor_AnalogPlus {
 public:
  Sensor_WLF();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookMINDEW(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookMINDEWHI(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookCOUNT(const RawColumn& raw, const CoefMap& coefs) const override;
  // Live reading: the scan cooked alone; the wetness rows say "wet" or "not wet".
  std::vector<ScanRow> cookscan(int port, const RawData& rawData, const AllCoefs& allCoefs) override;
};

// Drain gauge: bits 0-15 the drainage count in tenths of a tip, bits 16-27 a count of 1 to 4096,
// and the whole raw value (the chamber level reading) as the third slice.
class Sensor_DGA : public Sensor_AnalogPlus {
 public:
  Sensor_DGA();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookMILLDRAINAGE(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookINCHDRAINAGE(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookCOUNT(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookPERCENTFULL(const RawColumn& raw, const CoefMap& coefs) const override;
  // Live reading: one PERCENTFULL row with the chamber level, 70 empty and 240 full.
  std::vector<ScanRow> cookscan(int port, const RawData& rawData, const AllCoefs& allCoefs) override;
};

// Cup anemometer: bit 0 validity, bits 1-9 direction, 10-19 gust speed, 20-29 mean speed.
class Sensor_CupAnemometer : public Sensor_AnalogPlus {
 public:
  Sensor_CupAnemometer();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
  CookResult cookANE_VALID(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookDIRECTION(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookWINDGUSTS(const RawColumn& raw, const CoefMap& coefs) const override;
  CookResult cookWINDSPEEDMPS(const RawColumn& raw, const CoefMap& coefs) const override;
};

}  // namespace sensorlib
