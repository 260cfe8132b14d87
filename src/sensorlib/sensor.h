#pragma once
// The sensor base: how a model cuts fields out of a port's raw values, which values are valid,
// and how it cooks a column of raw values into measurements of every type it delivers.
//
// A cooking run works on one port's whole column. Each type's cook operation ("cook" + the
// type's name, e.g. cookVOLWATER) returns a CookResult; companion types (°F from °C, percent
// from fraction ...) read their source from the instance's cookCache, so types are cooked in
// getTypes() order and two runs on one instance must not overlap.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sensorlib/coefficients.h"
#include "sensorlib/columns.h"
#include "sensorlib/types.h"

namespace sensorlib {

// Slice positions.
inline constexpr int PRIMARY = 0;
inline constexpr int SECONDARY = 1;
inline constexpr int TERTIARY = 2;
inline constexpr int QUATERNARY = 3;

// Bits [first, last] of a raw value, inclusive, bit 0 the least significant.
struct Slice {
  int first = 0;
  int last = 31;
};

// An inclusive range; an absent bound is no bound.
template <class T>
struct Range {
  std::optional<T> min;
  std::optional<T> max;
};
using FieldRange = Range<std::int64_t>;
using CookedRange = Range<double>;

// The cooked values, validity flags and sliced field values of one type, one element per scan.
struct CookResult {
  Values values;
  Flags valid;
  RawColumn sliced;
};

// One row of the device database's cooked table.
struct CookedRow {
  int port = 0;
  TypeId type = 0;
  std::int64_t time = 0;
  std::int64_t displaytime = 0;
  double data = 0.0;
  std::int64_t chopped = 0;
  int mask = 0;
  int valid = 0;
  bool operator==(const CookedRow&) const = default;
};

// A row of a live reading: like a cooked row, but the value may be a text ("wet").
using ScanValue = std::variant<double, std::string>;
struct ScanRow {
  int port = 0;
  TypeId type = 0;
  std::int64_t time = 0;
  std::int64_t displaytime = 0;
  ScanValue data = 0.0;
  std::int64_t chopped = 0;
  int mask = 0;
  int valid = 0;
};

// Cooked rows as live-reading rows.
std::vector<ScanRow> scanRows(const std::vector<CookedRow>& rows);

// What a cooking run is given per type: a coefficient map, or the name of one of the model's
// calibration sets.
using CoefChoice = std::variant<CoefMap, std::string>;
using AllCoefs = std::map<TypeId, CoefChoice>;

// The results of the latest cooking run, in the order they were cooked.
class CookCache {
 public:
  const CookResult* find(TypeId type) const;
  // LookupError when the type has not been cooked.
  const CookResult& at(TypeId type) const;
  bool contains(TypeId type) const { return find(type) != nullptr; }
  const CookResult& store(TypeId type, CookResult result);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<TypeId, CookResult>> entries_;
};

class Sensor {
 public:
  Sensor();
  virtual ~Sensor() = default;

  // A fresh instance of the same model, with an empty cache.
  virtual std::unique_ptr<Sensor> clone() const { return cloneOf(*this); }
  // A fresh instance made for one port: it holds the port, the given number and name, and an
  // empty coefficient map. The registry's shared instances are made without one.
  std::unique_ptr<Sensor> configured(int port, std::optional<int> sensorNum, std::string sensorName) const;

  // Model attributes.
  std::optional<int> sensorNum() const { return sensorNum_; }
  const std::string& sensorName() const { return sensorName_; }
  const std::vector<OptType>& outputs() const { return outputs_; }
  const std::vector<Slice>& bits() const { return bits_; }
  const std::vector<std::optional<FieldRange>>& slicedValid() const { return slicedValid_; }
  const FieldRange& rawValid() const { return rawValid_; }
  const std::map<TypeId, CookedRange>& cookedValid() const { return cookedValid_; }
  const Coefficients& defaultCoefs() const { return defaultCoefs_; }
  const std::map<TypeId, std::string>& precOverride() const { return precOverride_; }
  bool hidden() const { return hidden_; }
  bool LG2AllPorts() const { return LG2AllPorts_; }
  bool LG2CommPort() const { return LG2CommPort_; }
  const std::string& outputType() const { return outputType_; }
  bool accSensor() const { return accSensor_; }
  double millivolt() const { return millivolt_; }
  const std::string& description() const { return description_; }
  const std::string& loggerSupport() const { return loggerSupport_; }
  const std::string& equationExplanation() const { return equationExplanation_; }
  // Set only on a configured instance.
  std::optional<int> port() const { return port_; }
  const CoefMap& coefs() const { return coefs_; }

  // keepBits for every slice of bits(), in order.
  std::vector<RawColumn> getSliced(const RawColumn& raw) const;
  // outputs() followed by their companion types, each type once, in cooking order. Absent
  // entries stay in the list (once); callers skip them.
  std::vector<OptType> getTypes() const;
  // The entries of getTypes() that occur in the given list, in getTypes() order.
  std::vector<TypeId> getCurrentOutputs(const std::vector<TypeId>& axis_settings_list) const;

  // The cooking run over one port's column: one cooked row per scan and delivered type, grouped
  // by type. No rows in, no rows out (with the diagnostic line "Nothing to cook!"). Fails with
  // LookupError for an unknown calibration set name or a missing source type, and with the
  // failure of a cook operation (ConversionError for an unknown flow type).
  std::vector<CookedRow> cook(int port, const RawData& rawData, const AllCoefs& allCoefs);
  // Cooking of a live reading; in the base the cooking run itself.
  virtual std::vector<ScanRow> cookscan(int port, const RawData& rawData, const AllCoefs& allCoefs);
  // min <= value <= max with the type's cookedValid range; not-a-number is invalid.
  Flags validateCooked(TypeId typeID, const Values& cooked) const;

  // Steps of the cooking run, for callers that cook one type at a time.
  const CookCache& cookCache() const { return cookCache_; }
  void clearCookCache() { cookCache_.clear(); }
  // The coefficient map a run uses for `type`: the allCoefs entry (empty when missing); a set
  // name is replaced by that calibration set when defaultCoefs has sets for the type.
  CoefMap coefsFor(TypeId type, const AllCoefs& allCoefs) const;
  // Runs the type's cook operation (with a diagnostic line naming it) and caches the result.
  const CookResult& cookType(TypeId type, const RawColumn& raw, const CoefMap& coefs);
  // Empties the cache and cooks getTypes() in order until `wanted` is cooked; its flags include
  // validateCooked. LookupError when the model does not deliver `wanted`.
  CookResult cookThrough(TypeId wanted, const RawColumn& raw, const AllCoefs& allCoefs);
  // "cook" + the type's name.
  static std::string cookOperationName(TypeId type);

  // Cook operations, one per type. Each takes the raw column and a coefficient map and returns
  // values, flags and sliced fields as long as the column. A model that does not deliver a type
  // fails with LookupError.
  virtual CookResult cookPERVOLWATER(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookVOLWATER(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookPAW(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookIPF(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookTEMPC(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookTEMPF(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookSOLARRAD(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookDIELECTPERM(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookKILOPASCAL(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMILLIVOLT(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookPAR(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMILLDRAINAGE(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookINCHDRAINAGE(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMINDEW(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMINIRR(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMILLRAIN(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookINCHRAIN(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookLRAIN(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookGRAIN(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookEC(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMILLIMOHS(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookRELHUMID(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookWATERACT(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMINDEWHI(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookCOUNT(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookUNKNOWN(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookANE_VALID(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookDIRECTION(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookWINDGUSTS(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookWINDSPEEDMPS(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookWINDSPEEDKPH(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookWINDSPEEDMPH(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookPERRELHUMID(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookCPM(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookPULSECOUNT(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookCUBICFEET(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookCUBICMETERS(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMLITERS(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookBAR(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookPF(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookPERCENTFULL(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookMICROMOHS(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookWINDGUSTSKPH(const RawColumn& raw, const CoefMap& coefs) const;
  virtual CookResult cookWINDGUSTSMPH(const RawColumn& raw, const CoefMap& coefs) const;

  // The calibration polynomial A + B·x + C·x² + D·x³ + E·x⁴ + F·x⁵ (absent coefficients 0.0):
  // the base form of cookVOLWATER, which the models apply to the x of their choice.
  static Values calibrationPolynomial(const Values& x, const CoefMap& coefs);

 protected:
  // The field of slice position `pst` and its validity: the slice's own range and rawValid.
  // LookupError when the model defines no slice or range entry for the position.
  std::pair<RawColumn, Flags> sliceValid(int pst, const RawColumn& raw) const;
  // A cook result from a conversion of the field of slice position `pst`.
  template <class Conversion>
  CookResult sliceAndValidate(int pst, const RawColumn& raw, Conversion&& conversion) const {
    auto [sliced, valid] = sliceValid(pst, raw);
    Values values = conversion(sliced);
    return {std::move(values), std::move(valid), std::move(sliced)};
  }
  // New values from the cached result of `source`, with its flags and sliced fields.
  template <class Conversion>
  CookResult fromCached(TypeId source, Conversion&& conversion) const {
    const CookResult& from = cookCache_.at(source);
    return {conversion(from.values), from.valid, from.sliced};
  }
  // The calibration polynomial of the field of slice position `pst`.
  CookResult polynomialOfField(int pst, const RawColumn& raw, const CoefMap& coefs) const;
  [[noreturn]] void noOperation(TypeId type) const;
  template <class Model>
  static std::unique_ptr<Sensor> cloneOf(const Model& model) {
    auto copy = std::make_unique<Model>(model);
    copy->clearCookCache();
    return copy;
  }

  std::optional<int> sensorNum_;
  std::string sensorName_ = "Unknown Sensor";
  std::vector<OptType> outputs_;
  std::vector<Slice> bits_ = {Slice{0, 31}};
  std::vector<std::optional<FieldRange>> slicedValid_ = {std::nullopt, std::nullopt, std::nullopt};
  FieldRange rawValid_ = {0, std::nullopt};
  std::map<TypeId, CookedRange> cookedValid_;
  Coefficients defaultCoefs_;
  std::map<TypeId, std::string> precOverride_;
  bool hidden_ = false;
  bool LG2AllPorts_ = false;
  bool LG2CommPort_ = false;
  std::string outputType_ = "unknown";
  bool accSensor_ = false;
  double millivolt_ = 3000.0;
  std::string description_;
  std::string loggerSupport_;
  std::string equationExplanation_ = "x is in terms of raw voltage output of the sensor";
  std::optional<int> port_;
  CoefMap coefs_;

 private:
  CookCache cookCache_;
};

// Element-wise helpers shared by the models.
Values real(const RawColumn& field);
// fn applied to every element (the C library's exp, log, pow ... element by element).
template <class Fn>
Values eachValue(const Values& x, Fn fn) {
  return x.unaryExpr([&fn](double v) { return static_cast<double>(fn(v)); });
}
// Each element's previous element; the first element's is its own value truncated to a whole number.
Values previous(const Values& x);
RawColumn previous(const RawColumn& x);

}  // namespace sensorlib
