/*
 * Turns a column of raw logger values into cooked columns, one per output type, using a model's
 * bit slices, valid ranges and coefficients. cook() empties the cook cache and walks getTypes() in
 * order, and cookType() finds each operation in a table of member pointers, runs the model's
 * override and stores the result. Derived types such as TEMPF read their source from that cache
 * instead of the raw column, so sources must be cooked before them. Operations that depend on the
 * model throw LookupError here until a model overrides them. Cooking changes the sensor object, so
 * one instance must not cook in two threads at once.
 */
#include "sensorlib/sensor.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "sensorlib/diagnostics.h"
#include "sensorlib/errors.h"

namespace sensorlib {

namespace {

// Companion types computed from each base output, in the order they are appended.
const std::map<TypeId, std::vector<TypeId>>& companions() {
  // Order within a row matters: PERVOLWATER and IPF read VOLWATER, and CPM reads IPF, so each
  // stands after its source. getTypes() expands only base outputs, not companions, which is why
  // the DIELECTPERM row repeats those of VOLWATER.
  static const std::map<TypeId, std::vector<TypeId>> table = {
      {TEMPC, {TEMPF}},
      {VOLWATER, {PERVOLWATER, IPF, CPM}},
      {DIELECTPERM, {VOLWATER, PERVOLWATER, IPF, CPM}},
      {RELHUMID, {WATERACT, PERRELHUMID}},
      {MILLDRAINAGE, {INCHDRAINAGE}},
      {MILLRAIN, {INCHRAIN}},
      {LRAIN, {GRAIN, CUBICFEET, CUBICMETERS, MLITERS}},
      {EC, {MILLIMOHS, MICROMOHS}},
      {WINDSPEEDMPS, {WINDSPEEDKPH, WINDSPEEDMPH}},
      {KILOPASCAL, {BAR, PF}},
      {WINDGUSTS, {WINDGUSTSKPH, WINDGUSTSMPH}},
  };
  return table;
}

using CookOperation = CookResult (Sensor::*)(const RawColumn&, const CoefMap&) const;

// The cook operation of each type, found by type id ("cook" + the type's name).
const std::array<CookOperation, kTypeCount>& cookOperations() {
  static const std::array<CookOperation, kTypeCount> table = [] {
    // The braces set every slot to null, and cookType() reports a type left null as having no
    // operation. A new type therefore needs its line here. The pointers name virtual functions, so
    // a call through them reaches the model's override.
    std::array<CookOperation, kTypeCount> ops{};
    ops[PERVOLWATER] = &Sensor::cookPERVOLWATER;
    ops[VOLWATER] = &Sensor::cookVOLWATER;
    ops[PAW] = &Sensor::cookPAW;
    ops[IPF] = &Sensor::cookIPF;
    ops[TEMPC] = &Sensor::cookTEMPC;
    ops[TEMPF] = &Sensor::cookTEMPF;
    ops[SOLARRAD] = &Sensor::cookSOLARRAD;
    ops[DIELECTPERM] = &Sensor::cookDIELECTPERM;
    ops[KILOPASCAL] = &Sensor::cookKILOPASCAL;
    ops[MILLIVOLT] = &Sensor::cookMILLIVOLT;
    ops[PAR] = &Sensor::cookPAR;
    ops[MILLDRAINAGE] = &Sensor::cookMILLDRAINAGE;
    ops[INCHDRAINAGE] = &Sensor::cookINCHDRAINAGE;
    ops[MINDEW] = &Sensor::cookMINDEW;
    ops[MINIRR] = &Sensor::cookMINIRR;
    ops[MILLRAIN] = &Sensor::cookMILLRAIN;
    ops[INCHRAIN] = &Sensor::cookINCHRAIN;
    ops[LRAIN] = &Sensor::cookLRAIN;
    ops[GRAIN] = &Sensor::cookGRAIN;
    ops[EC] = &Sensor::cookEC;
    ops[MILLIMOHS] = &Sensor::cookMILLIMOHS;
    ops[RELHUMID] = &Sensor::cookRELHUMID;
    ops[WATERACT] = &Sensor::cookWATERACT;
    ops[MINDEWHI] = &Sensor::cookMINDEWHI;
    ops[COUNT] = &Sensor::cookCOUNT;
    ops[UNKNOWN] = &Sensor::cookUNKNOWN;
    ops[ANE_VALID] = &Sensor::cookANE_VALID;
    ops[DIRECTION] = &Sensor::cookDIRECTION;
    ops[WINDGUSTS] = &Sensor::cookWINDGUSTS;
    ops[WINDSPEEDMPS] = &Sensor::cookWINDSPEEDMPS;
    ops[WINDSPEEDKPH] = &Sensor::cookWINDSPEEDKPH;
    ops[WINDSPEEDMPH] = &Sensor::cookWINDSPEEDMPH;
    ops[PERRELHUMID] = &Sensor::cookPERRELHUMID;
    ops[CPM] = &Sensor::cookCPM;
    ops[PULSECOUNT] = &Sensor::cookPULSECOUNT;
    ops[CUBICFEET] = &Sensor::cookCUBICFEET;
    ops[CUBICMETERS] = &Sensor::cookCUBICMETERS;
    ops[MLITERS] = &Sensor::cookMLITERS;
    ops[BAR] = &Sensor::cookBAR;
    ops[PF] = &Sensor::cookPF;
    ops[PERCENTFULL] = &Sensor::cookPERCENTFULL;
    ops[MICROMOHS] = &Sensor::cookMICROMOHS;
    ops[WINDGUSTSKPH] = &Sensor::cookWINDGUSTSKPH;
    ops[WINDGUSTSMPH] = &Sensor::cookWINDGUSTSMPH;
    return ops;
  }();
  return table;
}

// An id outside the type table is shown as its number, so error messages can be built for any id.
std::string typeName(TypeId type) { return isTypeId(type) ? dataType(type).name : std::to_string(type); }

}  // namespace

// ---- columns ----

std::int64_t keepBits(std::int64_t raw, int first, int last) {
  // Both ends are inclusive and counted from the lowest bit. keepBits(20485, 12, 21) has width 10
  // and mask 1023; 20485 is 5 * 4096 + 5, so the shift by 12 leaves 5.
  if (first < 0 || last < first || last > 63) throw LookupError(fmt::format("No bit slice [{}, {}]", first, last));
  int width = last - first + 1;
  // Shifting a 64-bit value by 64 is undefined, so the full width gets its all-ones mask
  // separately.
  std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  // The shift is done unsigned so that a negative raw value brings in zeros, not copies of its
  // sign bit.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(raw) >> first) & mask);
}

RawColumn keepBits(const RawColumn& raw, int first, int last) {
  keepBits(0, first, last);  // checks the slice once
  int width = last - first + 1;
  // The mask is the same for the whole column, so it is built once outside the per-value function.
  std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  return raw.unaryExpr([first, mask](std::int64_t v) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(v) >> first) & mask);
  });
}

RawColumn rawColumn(std::initializer_list<std::int64_t> values) {
  RawColumn out(static_cast<Eigen::Index>(values.size()));
  std::copy(values.begin(), values.end(), out.data());
  return out;
}

Values valueColumn(std::initializer_list<double> values) {
  Values out(static_cast<Eigen::Index>(values.size()));
  std::copy(values.begin(), values.end(), out.data());
  return out;
}

RawData rawData(const RawColumn& times, const RawColumn& raw) {
  // Both columns must fit the same two-column block; cook() reads time from column 0 and raw from
  // column 1.
  if (times.size() != raw.size()) throw LookupError("Time and raw columns differ in length");
  RawData out(raw.size(), 2);
  out.col(0) = times;
  out.col(1) = raw;
  return out;
}

Values real(const RawColumn& field) { return field.cast<double>(); }

Values previous(const Values& x) {
  Values out(x.size());
  // An empty column leaves here, because x(0) and the length size - 1 below need at least one row.
  if (x.size() == 0) return out;
  // The first row has no predecessor and takes its own value without the fraction: {2.7, 3.1, 4.0}
  // gives {2, 2.7, 3.1}.
  out(0) = std::trunc(x(0));
  out.tail(x.size() - 1) = x.head(x.size() - 1);
  return out;
}

RawColumn previous(const RawColumn& x) {
  RawColumn out(x.size());
  if (x.size() == 0) return out;
  // The first row stands in as its own predecessor, so a difference against this column starts at
  // 0: {5, 8, 9} gives {5, 5, 8}, with differences 0, 3 and 1.
  out(0) = x(0);
  out.tail(x.size() - 1) = x.head(x.size() - 1);
  return out;
}

// ---- cook cache ----

const CookResult* CookCache::find(TypeId type) const {
  // A linear scan of the entries. The pointer returned leads into the cache, so it should not be
  // kept across a later store() or a clearing.
  for (const auto& [cachedType, result] : entries_) {
    if (cachedType == type) return &result;
  }
  return nullptr;
}

const CookResult& CookCache::at(TypeId type) const {
  const CookResult* result = find(type);
  // For a derived operation this means that its source was not cooked earlier in the same run.
  if (!result) throw LookupError(fmt::format("{} has not been cooked", typeName(type)));
  return *result;
}

const CookResult& CookCache::store(TypeId type, CookResult result) {
  for (auto& [cachedType, cached] : entries_) {
    // Storing a type again replaces the result in its old place, so the entries stay in the order
    // of first cooking, which is the order cook() writes its rows.
    if (cachedType == type) return cached = std::move(result);
  }
  return entries_.emplace_back(type, std::move(result)).second;
}

// ---- sensor ----

Sensor::Sensor() {
  loggerSupport_ = "LG4C, LG2, LG4";
}

// Works on a clone, which keeps the model's own class, so the shared catalogue instance is not
// altered. The copy starts without the coefficients held in coefs_; its default calibration sets
// are not touched here.
std::unique_ptr<Sensor> Sensor::configured(int port, std::optional<int> sensorNum, std::string sensorName) const {
  std::unique_ptr<Sensor> copy = clone();
  copy->port_ = port;
  copy->sensorNum_ = sensorNum;
  copy->sensorName_ = std::move(sensorName);
  copy->coefs_.clear();
  return copy;
}

// Gives one column per entry of bits_, in that order, without checking ranges; sliceValid() does
// that for a single slice.
std::vector<RawColumn> Sensor::getSliced(const RawColumn& raw) const {
  std::vector<RawColumn> out;
  for (const Slice& slice : bits_) out.push_back(keepBits(raw, slice.first, slice.last));
  return out;
}

std::vector<OptType> Sensor::getTypes() const {
  // Base outputs come first and companions are appended behind them. Outputs {DIELECTPERM, TEMPC}
  // give DIELECTPERM, TEMPC, VOLWATER, PERVOLWATER, IPF, CPM, TEMPF. The loop walks outputs_, so
  // growing expanded does not disturb it.
  std::vector<OptType> expanded = outputs_;
  for (const OptType& output : outputs_) {
    if (!output) continue;
    auto it = companions().find(*output);
    if (it != companions().end()) expanded.insert(expanded.end(), it->second.begin(), it->second.end());
  }
  std::vector<OptType> unique;
  for (const OptType& type : expanded) {
    // The first occurrence wins, which keeps the earliest place of a source. Empty entries compare
    // equal, so at most one survives; the cooking loops skip it.
    if (std::find(unique.begin(), unique.end(), type) == unique.end()) unique.push_back(type);
  }
  return unique;
}

std::vector<TypeId> Sensor::getCurrentOutputs(const std::vector<TypeId>& axis_settings_list) const {
  std::vector<TypeId> out;
  // The result follows the cooking order of getTypes(), not the order of the list passed in.
  for (const OptType& type : getTypes()) {
    if (type && std::find(axis_settings_list.begin(), axis_settings_list.end(), *type) != axis_settings_list.end()) {
      out.push_back(*type);
    }
  }
  return out;
}

Flags Sensor::validateCooked(TypeId typeID, const Values& cooked) const {
  Flags valid = cooked == cooked;  // not-a-number fails every comparison
  auto it = cookedValid_.find(typeID);
  // Without a range for the type only not-a-number is invalid; infinity passes.
  if (it == cookedValid_.end()) return valid;
  // Both limits are inclusive, and a missing one leaves that side open.
  if (it->second.min) valid = valid && (cooked >= *it->second.min);
  if (it->second.max) valid = valid && (cooked <= *it->second.max);
  return valid;
}

// An entry may be a map, used as it is, or a text naming one of the type's default calibration
// sets. A type without an entry gets an empty map, and the operations then use their own fallback
// numbers.
CoefMap Sensor::coefsFor(TypeId type, const AllCoefs& allCoefs) const {
  auto it = allCoefs.find(type);
  if (it == allCoefs.end()) return {};
  if (const auto* map = std::get_if<CoefMap>(&it->second)) return *map;
  const std::string& setName = std::get<std::string>(it->second);
  // A set name for a type without calibration sets leaves the operation without coefficients.
  if (!defaultCoefs_.contains(type)) return {};
  return defaultCoefs_.set(type, setName);
}

std::string Sensor::cookOperationName(TypeId type) { return "cook" + typeName(type); }

const CookResult& Sensor::cookType(TypeId type, const RawColumn& raw, const CoefMap& coefs) {
  // The id is checked before it indexes the table, as an id out of range would read past the
  // array.
  CookOperation op = isTypeId(type) ? cookOperations()[type] : nullptr;
  if (!op) noOperation(type);
  detail::debugDiagnostic("cooking: " + cookOperationName(type));
  // The result is stored only after the operation returns, so one that throws adds no entry. The
  // returned reference leads into the cache.
  return cookCache_.store(type, (this->*op)(raw, coefs));
}

CookResult Sensor::cookThrough(TypeId wanted, const RawColumn& raw, const AllCoefs& allCoefs) {
  std::vector<OptType> types = getTypes();
  // Checked before the cache is cleared, so a refused request leaves earlier results in place.
  if (std::find(types.begin(), types.end(), OptType(wanted)) == types.end()) {
    throw LookupError(fmt::format("{} is not a valid output for sensor {}", typeName(wanted), sensorName_));
  }
  // Earlier results may belong to another raw column, and derived operations would read them as
  // their source.
  clearCookCache();
  for (const OptType& type : types) {
    if (!type) continue;
    const CookResult& result = cookType(*type, raw, coefsFor(*type, allCoefs));
    // Cooking stops at the wanted type, since its sources stand before it in the list. Asking for
    // TEMPF on a model with TEMPC cooks TEMPC, then the types between them, then TEMPF.
    if (*type == wanted) {
      // A copy is narrowed by the cooked-value range, so the flags in the cache stay as the
      // operation set them.
      CookResult out = result;
      out.valid = out.valid && validateCooked(wanted, out.values);
      return out;
    }
  }
  throw LookupError(fmt::format("{} was not cooked", typeName(wanted)));  // not reached
}

std::vector<CookedRow> Sensor::cook(int port, const RawData& rawData, const AllCoefs& allCoefs) {
  // An empty table returns before the cache is cleared, so results of an earlier run remain in it.
  if (rawData.rows() == 0) {
    detail::diagnostic("Nothing to cook!");
    return {};
  }
  const RawColumn times = rawData.col(0);
  const RawColumn raw = rawData.col(1);
  clearCookCache();
  for (const OptType& type : getTypes()) {
    // An exception from any operation leaves cook() here, before a single row is built.
    if (type) cookType(*type, raw, coefsFor(*type, allCoefs));
  }
  std::vector<CookedRow> rows;
  rows.reserve(static_cast<std::size_t>(rawData.rows()) * cookCache_.size());
  // Rows are grouped by type in cooking order, and within a type follow the input: 3 readings and
  // 4 types give 12 rows, the first 3 of the first type.
  for (const auto& [type, result] : cookCache_) {
    // The range of the cooked value is applied here and not written back to the cache.
    const Flags valid = result.valid && validateCooked(type, result.values);
    for (Eigen::Index i = 0; i < times.size(); ++i) {
      // Invalid readings are kept as rows with a 0 in the last field, not dropped.
      rows.push_back({port, type, times(i), times(i), result.values(i), result.sliced(i), 0, valid(i) ? 1 : 0});
    }
  }
  return rows;
}

std::vector<ScanRow> Sensor::cookscan(int port, const RawData& rawData, const AllCoefs& allCoefs) {
  return scanRows(cook(port, rawData, allCoefs));
}

std::vector<ScanRow> scanRows(const std::vector<CookedRow>& rows) {
  std::vector<ScanRow> out;
  out.reserve(rows.size());
  for (const CookedRow& row : rows) {
    out.push_back({row.port, row.type, row.time, row.displaytime, row.data, row.chopped, row.mask, row.valid});
  }
  return out;
}

std::pair<RawColumn, Flags> Sensor::sliceValid(int pst, const RawColumn& raw) const {
  // The position indexes both the slice list and the list of slice ranges, so it must exist in
  // both.
  if (pst < 0 || static_cast<std::size_t>(pst) >= bits_.size() || static_cast<std::size_t>(pst) >= slicedValid_.size()) {
    throw LookupError(fmt::format("{} has no slice at position {}", sensorName_, pst));
  }
  RawColumn sliced = keepBits(raw, bits_[pst].first, bits_[pst].last);
  Flags valid = Flags::Constant(raw.size(), true);
  // A position whose range is empty accepts every slice value.
  if (const std::optional<FieldRange>& range = slicedValid_[pst]) {
    if (range->min) valid = valid && (sliced >= *range->min);
    if (range->max) valid = valid && (sliced <= *range->max);
  }
  // This range is tested against the whole raw value, not the slice, so one bad raw value
  // invalidates every slice taken from it.
  if (rawValid_.min) valid = valid && (raw >= *rawValid_.min);
  if (rawValid_.max) valid = valid && (raw <= *rawValid_.max);
  return {std::move(sliced), std::move(valid)};
}

void Sensor::noOperation(TypeId type) const {
  // Because this always throws, the operations below that only call it need no return statement.
  throw LookupError(fmt::format("{} has no cook operation {}", sensorName_, cookOperationName(type)));
}

Values Sensor::calibrationPolynomial(const Values& x, const CoefMap& coefs) {
  // Coefficients not in the map count as 0, so a calibration lists only the terms it uses. With A
  // = 1, B = 2, C = 0.5 and x = 4 the sum is 1 + 8 + 8 = 17.
  const double a = coefNumber(coefs, "A", 0.0), b = coefNumber(coefs, "B", 0.0), c = coefNumber(coefs, "C", 0.0);
  const double d = coefNumber(coefs, "D", 0.0), e = coefNumber(coefs, "E", 0.0), f = coefNumber(coefs, "F", 0.0);
  auto power = [](double n) { return [n](double v) { return std::pow(v, n); }; };
  return a + b * x + c * x.square() + d * eachValue(x, power(3)) + e * eachValue(x, power(4)) +
         f * eachValue(x, power(5));
}

CookResult Sensor::polynomialOfField(int pst, const RawColumn& raw, const CoefMap& coefs) const {
  // The polynomial's x is the slice's integer count converted to double, not the whole raw value.
  return sliceAndValidate(pst, raw, [&coefs](const RawColumn& f) { return calibrationPolynomial(real(f), coefs); });
}

// ---- operations every model shares ----

CookResult Sensor::cookTEMPF(const RawColumn&, const CoefMap&) const {
  // Like the conversions that follow, this ignores the raw column and works on the cached source,
  // so TEMPC has to be cooked first.
  return fromCached(TEMPC, [](const Values& c) { return c2f(c); });
}
CookResult Sensor::cookPERVOLWATER(const RawColumn&, const CoefMap&) const {
  return fromCached(VOLWATER, [](const Values& v) { return Values(v * 100); });
}
CookResult Sensor::cookIPF(const RawColumn&, const CoefMap&) const {
  // Inches of water per foot of soil: a fraction of 0.25 gives 3.
  return fromCached(VOLWATER, [](const Values& v) { return Values(v * 12); });
}
CookResult Sensor::cookCPM(const RawColumn&, const CoefMap&) const {
  // Reads IPF, not VOLWATER, so IPF must already be cooked. 0.25 becomes 3 there, and 3 / 0.12
  // gives 25.
  return fromCached(IPF, [](const Values& v) { return Values(v / 0.12); });
}
CookResult Sensor::cookMILLIMOHS(const RawColumn&, const CoefMap&) const {
  // One mmho/cm equals one dS/m, so the numbers pass through unchanged.
  return fromCached(EC, [](const Values& v) { return v; });
}
CookResult Sensor::cookMICROMOHS(const RawColumn&, const CoefMap&) const {
  return fromCached(EC, [](const Values& v) { return Values(v * 1000.0); });
}
CookResult Sensor::cookPERRELHUMID(const RawColumn&, const CoefMap&) const {
  return fromCached(RELHUMID, [](const Values& v) { return Values(v * 100); });
}
CookResult Sensor::cookWINDSPEEDKPH(const RawColumn&, const CoefMap&) const {
  // One km/h is 0.277777778 m/s, so 10 m/s gives 36.
  return fromCached(WINDSPEEDMPS, [](const Values& v) { return Values(v / 0.277777778); });
}
CookResult Sensor::cookWINDGUSTSKPH(const RawColumn&, const CoefMap&) const {
  return fromCached(WINDGUSTS, [](const Values& v) { return Values(v / 0.277777778); });
}
CookResult Sensor::cookWINDSPEEDMPH(const RawColumn&, const CoefMap&) const {
  // One mile per hour is 0.44704 m/s, so 8.9408 m/s gives 20.
  return fromCached(WINDSPEEDMPS, [](const Values& v) { return Values(v / 0.44704); });
}
CookResult Sensor::cookWINDGUSTSMPH(const RawColumn&, const CoefMap&) const {
  return fromCached(WINDGUSTS, [](const Values& v) { return Values(v / 0.44704); });
}
CookResult Sensor::cookBAR(const RawColumn&, const CoefMap&) const {
  // Goes through megapascals, of which one is 10 bar: -1500 kPa becomes -1.5 and then -15.
  return fromCached(KILOPASCAL, [](const Values& v) { return Values((v / 1000.0) * 10); });
}
CookResult Sensor::cookPF(const RawColumn&, const CoefMap&) const {
  // Suction as the common logarithm of the positive pressure in hPa: 0 kPa gives minus infinity,
  // a positive potential not-a-number.
  return fromCached(KILOPASCAL, [](const Values& v) {
    // -100 kPa becomes 0.1 MPa of suction, then 1000 hPa, whose logarithm is 3.
    return eachValue(-(v / 1000.0) * 10000, [](double s) { return std::log10(s); });
  });
}
CookResult Sensor::cookPAW(const RawColumn&, const CoefMap& coefs) const {
  const double fc = coefNumber(coefs, "fieldcapacity", 30.0);
  const double pwp = coefNumber(coefs, "permenantwiltingpoint", 15.0);
  return fromCached(VOLWATER, [fc, pwp](const Values& v) { return Values(100.0 * (v - pwp) / (fc - pwp)); });
}

CookResult Sensor::cookMILLIVOLT(const RawColumn& raw, const CoefMap&) const {
  // The range is spread over the 4096 steps of a 12-bit count. With millivolt_ at 3000 a step is
  // about 0.732 mV, and a count of 2048 gives 1500.
  const double perCount = millivolt_ / 4096.0;
  return sliceAndValidate(PRIMARY, raw, [perCount](const RawColumn& f) { return Values(real(f) * perCount); });
}

CookResult Sensor::cookUNKNOWN(const RawColumn& raw, const CoefMap&) const {
  detail::diagnostic("Warning:  Cooking unknown data!");
  // The raw numbers are passed on for display, but every one is flagged invalid.
  return {real(raw), Flags::Constant(raw.size(), false), raw};
}

// Operations only some models have.
CookResult Sensor::cookVOLWATER(const RawColumn&, const CoefMap&) const { noOperation(VOLWATER); }
// A model must override each operation that its getTypes() can name, companions included;
// otherwise cooking reaches one of these and throws.
CookResult Sensor::cookTEMPC(const RawColumn&, const CoefMap&) const { noOperation(TEMPC); }
CookResult Sensor::cookSOLARRAD(const RawColumn&, const CoefMap&) const { noOperation(SOLARRAD); }
CookResult Sensor::cookDIELECTPERM(const RawColumn&, const CoefMap&) const { noOperation(DIELECTPERM); }
CookResult Sensor::cookKILOPASCAL(const RawColumn&, const CoefMap&) const { noOperation(KILOPASCAL); }
CookResult Sensor::cookPAR(const RawColumn&, const CoefMap&) const { noOperation(PAR); }
CookResult Sensor::cookMILLDRAINAGE(const RawColumn&, const CoefMap&) const { noOperation(MILLDRAINAGE); }
// A companion of MILLDRAINAGE, so a model with that output needs this override as well.
CookResult Sensor::cookINCHDRAINAGE(const RawColumn&, const CoefMap&) const { noOperation(INCHDRAINAGE); }
CookResult Sensor::cookMINDEW(const RawColumn&, const CoefMap&) const { noOperation(MINDEW); }
CookResult Sensor::cookMINIRR(const RawColumn&, const CoefMap&) const { noOperation(MINIRR); }
CookResult Sensor::cookMILLRAIN(const RawColumn&, const CoefMap&) const { noOperation(MILLRAIN); }
// Appended for every model that outputs MILLRAIN, which therefore has to supply both.
CookResult Sensor::cookINCHRAIN(const RawColumn&, const CoefMap&) const { noOperation(INCHRAIN); }
CookResult Sensor::cookLRAIN(const RawColumn&, const CoefMap&) const { noOperation(LRAIN); }
// LRAIN brings in this one together with CUBICFEET, CUBICMETERS and MLITERS, none of which has a
// shared conversion here.
CookResult Sensor::cookGRAIN(const RawColumn&, const CoefMap&) const { noOperation(GRAIN); }
CookResult Sensor::cookEC(const RawColumn&, const CoefMap&) const { noOperation(EC); }
CookResult Sensor::cookRELHUMID(const RawColumn&, const CoefMap&) const { noOperation(RELHUMID); }
// Appended after RELHUMID. PERRELHUMID, the other companion, has a shared conversion above, but
// this one is left to the model.
CookResult Sensor::cookWATERACT(const RawColumn&, const CoefMap&) const { noOperation(WATERACT); }
CookResult Sensor::cookMINDEWHI(const RawColumn&, const CoefMap&) const { noOperation(MINDEWHI); }
CookResult Sensor::cookCOUNT(const RawColumn&, const CoefMap&) const { noOperation(COUNT); }
CookResult Sensor::cookANE_VALID(const RawColumn&, const CoefMap&) const { noOperation(ANE_VALID); }
CookResult Sensor::cookDIRECTION(const RawColumn&, const CoefMap&) const { noOperation(DIRECTION); }
// The km/h and mph gust conversions above read this result, so a model supplies only the value in
// m/s.
CookResult Sensor::cookWINDGUSTS(const RawColumn&, const CoefMap&) const { noOperation(WINDGUSTS); }
CookResult Sensor::cookWINDSPEEDMPS(const RawColumn&, const CoefMap&) const { noOperation(WINDSPEEDMPS); }
CookResult Sensor::cookPULSECOUNT(const RawColumn&, const CoefMap&) const { noOperation(PULSECOUNT); }
CookResult Sensor::cookCUBICFEET(const RawColumn&, const CoefMap&) const { noOperation(CUBICFEET); }
CookResult Sensor::cookCUBICMETERS(const RawColumn&, const CoefMap&) const { noOperation(CUBICMETERS); }
CookResult Sensor::cookMLITERS(const RawColumn&, const CoefMap&) const { noOperation(MLITERS); }
CookResult Sensor::cookPERCENTFULL(const RawColumn&, const CoefMap&) const { noOperation(PERCENTFULL); }

}  // namespace sensorlib
