/*
 * Turns raw scan columns into amounts per interval or plain readings, with one cook method per
 * output type. Constructors set the bit slices, valid ranges, scale and wrap rule that the shared
 * methods use; base constructors run first, so a derived one states just what differs. The cook
 * methods hand a slice position and a function for that slice to sliceAndValidate(). Converted
 * units, such as inches or gallons, are scaled from values in the cook cache, so their source type
 * has to be cooked before them.
 */
#include "sensorlib/accumulating.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "sensorlib/diagnostics.h"
#include "sensorlib/errors.h"

namespace sensorlib {

namespace {

// For fields that are readings rather than counts: no scaling and no difference to the scan
// before.
Values asIs(const RawColumn& f) { return real(f); }

}  // namespace

double flowTypeFactor(const std::string& flowType) {
  if (flowType == "Liters") return 1.0;
  if (flowType == "US Gallons") return 3.78541178;
  if (flowType == "Cubic Feet") return 0.133680556;
  if (flowType == "Cubic Meters") return 0.00378541178;
  throw ConversionError(fmt::format("Unknown conversion factor: {}", flowType));
}

// ---- accumulator ----

Sensor_Accumulator::Sensor_Accumulator() { accSensor_ = true; }

Values Sensor_Accumulator::accumulate(const RawColumn& counts) const {
  // Scaling comes first, so wrapAt_ is added to scaled values and has to be given in scaled units.
  const Values s = real(counts) * scale_;
  const Values prev = previous(s);
  const Values delta = s - prev;
  // With wrapping at 2048, a step from 2040 to 10 gives -2030 + 2048 = 18. Without wrapping, a
  // step from 500 to 3 counts as a restart and gives 3.
  const Values wentDown = adjustForWrap_ ? Values(delta + wrapAt_) : s;
  return (prev <= s).select(delta, wentDown);
}

CookResult Sensor_Accumulator::accumulated(int pst, const RawColumn& raw) const {
  return sliceAndValidate(pst, raw, [this](const RawColumn& f) { return accumulate(f); });
}

CookResult Sensor_Accumulator::scaledFrom(TypeId source, double factor, const RawColumn& raw) const {
  // The values come from the cache by reference, and the function below ignores the slice it is
  // given; `raw` still passes through sliceAndValidate().
  const Values& values = cookCache().at(source).values;
  return sliceAndValidate(PRIMARY, raw, [&values, factor](const RawColumn&) { return Values(values * factor); });
}

std::vector<ScanRow> Sensor_Accumulator::cookscan(int port, const RawData& rawData, const AllCoefs& allCoefs) {
  RawData withStart(rawData.rows() + 1, 2);
  // Starting from a count of 0 makes the difference for a first scan of 7 come out as 7 instead of
  // nearly nothing.
  withStart.row(0) << 0, 0;
  withStart.bottomRows(rawData.rows()) = rawData;
  std::vector<CookedRow> rows = cook(port, withStart, allCoefs);
  // The added row is recognised by its time alone, so a scan needs a nonzero time to be kept.
  std::erase_if(rows, [](const CookedRow& row) { return row.time == 0; });
  return scanRows(rows);
}

CookResult Sensor_Accumulator::cookLRAIN(const RawColumn& raw, const CoefMap& coefs) const {
  const double quantity = coefNumber(coefs, "flow_quantity", 0.005);
  const double factor = flowTypeFactor(coefText(coefs, "flow_type", "Liters"));
  // With the defaults, a rise of 200 counts gives 200 * 0.005 * 1.0 = 1 liter.
  return sliceAndValidate(PRIMARY, raw, [&](const RawColumn& f) { return Values(accumulate(f) * quantity * factor); });
}

CookResult Sensor_Accumulator::cookINCHRAIN(const RawColumn& raw, const CoefMap&) const {
  // 10 mm become 0.3937 inches.
  return scaledFrom(MILLRAIN, 0.03937, raw);
}
CookResult Sensor_Accumulator::cookGRAIN(const RawColumn& raw, const CoefMap&) const {
  return scaledFrom(LRAIN, 0.264172052, raw);
}
CookResult Sensor_Accumulator::cookCUBICFEET(const RawColumn& raw, const CoefMap&) const {
  return scaledFrom(LRAIN, 0.0353146667, raw);
}
CookResult Sensor_Accumulator::cookCUBICMETERS(const RawColumn& raw, const CoefMap&) const {
  return scaledFrom(LRAIN, 0.001, raw);
}
CookResult Sensor_Accumulator::cookMLITERS(const RawColumn& raw, const CoefMap&) const {
  return scaledFrom(LRAIN, 1000.0, raw);
}

// ---- pulse family ----

Sensor_Pulse::Sensor_Pulse() {
  sensorNum_ = 184;
  sensorName_ = "Pulse Counter";
  outputs_ = {PULSECOUNT};
  outputType_ = "pulse";
}

CookResult Sensor_Pulse::cookPULSECOUNT(const RawColumn& raw, const CoefMap&) const { return accumulated(PRIMARY, raw); }

Sensor_Flow::Sensor_Flow() {
  sensorNum_ = 183;
  sensorName_ = "Flow Meter";
  outputs_ = {LRAIN};
}

Sensor_RG5::Sensor_RG5() {
  sensorNum_ = 188;
  sensorName_ = "RG-5 Volume";
  outputs_ = {LRAIN};
  slicedValid_ = {FieldRange{0, 65535}, std::nullopt, std::nullopt};
  LG2AllPorts_ = true;
  precOverride_ = {{LRAIN, "x"}, {GRAIN, "x.xx"}};
}

// The valid range and LG2AllPorts_ set by Sensor_RG5 still apply; the outputs and the precisions
// are replaced.
Sensor_RG5Precip::Sensor_RG5Precip() {
  sensorNum_ = 189;
  sensorName_ = "RG-5 Precipitation";
  outputs_ = {MILLRAIN};
  precOverride_ = {{MILLRAIN, "x"}, {INCHRAIN, "x.xx"}};
}

CookResult Sensor_RG5Precip::cookMILLRAIN(const RawColumn& raw, const CoefMap&) const { return accumulated(PRIMARY, raw); }

Sensor_RG9::Sensor_RG9() {
  sensorNum_ = 187;
  sensorName_ = "RG-9 Precipitation";
  // accumulate() applies this to the counts, so 5 tips give 1.0. The output type stays the one
  // Sensor_RG5Precip sets.
  scale_ = 0.2;
  precOverride_ = {{MILLRAIN, "x.x"}, {INCHRAIN, "x.xxx"}};
}

// ---- analog+ ----

Sensor_AnalogPlus::Sensor_AnalogPlus() { outputType_ = "analog+"; }

Sensor_SW2::Sensor_SW2() {
  sensorNum_ = 221;
  sensorName_ = "SW-2 Pressure Switch";
  outputs_ = {MINIRR};
}

CookResult Sensor_SW2::cookMINIRR(const RawColumn& raw, const CoefMap&) const { return accumulated(PRIMARY, raw); }

Sensor_WLF::Sensor_WLF() {
  sensorNum_ = 222;
  sensorName_ = "WLF Leaf Wetness";
  outputs_ = {MINDEW, MINDEWHI, COUNT};
  bits_ = {{0, 10}, {11, 21}, {22, 31}};
  // 4194304 is 2^22, the lowest bit of the third slice, so a 32-bit raw value reaches it exactly
  // when the reading in bits 22-31 is at least 1.
  rawValid_ = {4194304, 4294967295};  // a reading of 0 is no reading
  adjustForWrap_ = true;
  // The first two slices are 11 bits wide and hold 0 to 2047; the scale stays 1.0, so the wrap
  // point needs no conversion.
  wrapAt_ = 2048;
}

CookResult Sensor_WLF::cookMINDEW(const RawColumn& raw, const CoefMap&) const { return accumulated(PRIMARY, raw); }
CookResult Sensor_WLF::cookMINDEWHI(const RawColumn& raw, const CoefMap&) const { return accumulated(SECONDARY, raw); }
CookResult Sensor_WLF::cookCOUNT(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(TERTIARY, raw, asIs);
}

std::vector<ScanRow> Sensor_WLF::cookscan(int port, const RawData& rawData, const AllCoefs& allCoefs) {
  std::vector<ScanRow> rows = scanRows(cook(port, rawData, allCoefs));
  // Has to come before the cache lookup, which needs the readings of a run that produced rows.
  if (rows.empty()) return rows;
  const Values& reading = cookCache().at(COUNT).values;
  // Each wetness type counts its own rows, so the n-th row of either type meets the n-th reading
  // however the two types are mixed. This relies on the rows of a type being in scan order.
  Eigen::Index wetIndex = 0, wetHiIndex = 0;
  for (ScanRow& row : rows) {
    if (row.type == MINDEW) {
      // The minutes are replaced by the present state, taken from the COUNT reading: 455 shows as
      // wet here and as not wet in the MINDEWHI row. The row is marked valid whatever flag it had.
      row.data = reading(wetIndex++) > 450.0 ? "wet" : "not wet";
      row.valid = 1;
    } else if (row.type == MINDEWHI) {
      row.data = reading(wetHiIndex++) > 460.0 ? "wet" : "not wet";
      row.valid = 1;
    }
  }
  return rows;
}

Sensor_DGA::Sensor_DGA() {
  sensorNum_ = 223;
  sensorName_ = "DG-A/DG-B Drain Gauge";
  outputs_ = {MILLDRAINAGE, COUNT, PERCENTFULL};
  // The third slice spans the whole value and overlaps the other two.
  bits_ = {{0, 15}, {16, 27}, {0, 32}};
  slicedValid_ = {FieldRange{0, 65529}, FieldRange{1, 4096}, std::nullopt};
  rawValid_ = {1, std::nullopt};
  scale_ = 0.1;
}

CookResult Sensor_DGA::cookMILLDRAINAGE(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(PRIMARY, raw, [this](const RawColumn& f) {
    // f is whole tips × 10 plus one digit of chamber level. While the chamber siphons, the level
    // falls without a whole tip being counted: such a scan keeps the count of the scan before.
    const RawColumn whole = f / 10;
    const RawColumn frac = f - whole * 10;
    const RawColumn dWhole = whole - previous(whole);
    const RawColumn dFrac = frac - previous(frac);
    // For 57, 52, 63 the middle scan keeps whole tips at 5 while the level falls from 7 to 2, so
    // it is read as 57. The steps are then 0 and 6, where an uncorrected 52 would look like a
    // restart and count in full.
    const RawColumn corrected = (dWhole == 0 && dFrac < 0).select(previous(f), f);
    const RawColumn before = previous(corrected);
    // A lower count is taken as a restart and counts whole, as in accumulate() without wrapping.
    // Scaling waits until the end, so the comparisons are made on whole numbers; a step of 6 then
    // gives 0.6.
    const RawColumn result = (corrected < before).select(corrected, corrected - before);
    return Values(real(result) * scale_);
  });
}

CookResult Sensor_DGA::cookINCHDRAINAGE(const RawColumn& raw, const CoefMap&) const {
  // Takes the siphon correction along, since it scales the finished MILLDRAINAGE values.
  return scaledFrom(MILLDRAINAGE, 0.03937, raw);
}
CookResult Sensor_DGA::cookCOUNT(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(SECONDARY, raw, asIs);
}
CookResult Sensor_DGA::cookPERCENTFULL(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(TERTIARY, raw, asIs);
}

std::vector<ScanRow> Sensor_DGA::cookscan(int, const RawData& rawData, const AllCoefs&) {
  if (rawData.rows() == 0) {
    detail::diagnostic("Nothing to cook!");
    return {};
  }
  // Only the first scan is used, with its raw value unsliced; cook() is not called, so no cached
  // values are needed.
  const double v = static_cast<double>(rawData(0, 1));
  // A raw value of 155 gives 100 * 85 / 170 = 50 percent; values below 70 are held at 0.
  const double level = std::max(0.0, 100.0 * (v - 70) / (240.0 - 70.0));
  return {ScanRow{-1, PERCENTFULL, -1, -1, level, -1, -1, 1}};
}

Sensor_CupAnemometer::Sensor_CupAnemometer() {
  sensorNum_ = 186;
  sensorName_ = "Cup Anemometer";
  outputs_ = {ANE_VALID, DIRECTION, WINDGUSTS, WINDSPEEDMPS};
  // Both ends of a slice are included: {0, 0} is a single bit and {1, 9} nine bits, 0 to 511. The
  // list of sliced ranges below has an entry for each of the four.
  bits_ = {{0, 0}, {1, 9}, {10, 19}, {20, 29}};
  slicedValid_ = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  rawValid_ = {1, std::nullopt};
}

CookResult Sensor_CupAnemometer::cookANE_VALID(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(PRIMARY, raw, asIs);
}
CookResult Sensor_CupAnemometer::cookDIRECTION(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(SECONDARY, raw, asIs);
}
CookResult Sensor_CupAnemometer::cookWINDGUSTS(const RawColumn& raw, const CoefMap&) const {
  // Each scan stands for itself here, so nothing is subtracted although the class derives from the
  // accumulator. A field of 50 gives 1.006 * 50 / 10 = 5.03.
  return sliceAndValidate(TERTIARY, raw, [](const RawColumn& f) { return Values(1.006 * real(f) / 10.0); });
}
CookResult Sensor_CupAnemometer::cookWINDSPEEDMPS(const RawColumn& raw, const CoefMap&) const {
  return sliceAndValidate(QUATERNARY, raw, [](const RawColumn& f) { return Values(1.006 * real(f) / 10.0); });
}

}  // namespace sensorlib
