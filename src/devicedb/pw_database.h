#pragma once
// The device database that knows what its tables mean: caches and failure counters, the
// migration of older files at opening, and typed accessors for ports and sensors, identity,
// traits, calibrations, plot settings, hidden times, virtual measurements and display times.
#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devicedb/db_generic.h"
#include "sensorlib/columns.h"
#include "sensorlib/sensor.h"

namespace lg4c {

// All raw records, one row each: time, ch1 to ch5, displaytime.
using RawMatrix = Eigen::Array<std::int64_t, Eigen::Dynamic, 7>;
inline constexpr int kTimeColumn = 0;
inline constexpr int kDisplaytimeColumn = 6;

// One cooked measurement of one port: display times, values and validity, one per record.
// The display times are shared by every series cooked from the same raw cache.
struct CookedSeries {
  std::shared_ptr<const sensorlib::RawColumn> displaytimes;
  sensorlib::Values values;
  sensorlib::Flags valid;
};
// (measurement type id, port number) to its cooked series; ports 1 to 5 are real, 100 + n
// is virtual port n.
using CookPortKey = std::pair<sensorlib::TypeId, int>;
using CookPortCache = std::map<CookPortKey, CookedSeries>;

inline constexpr int kPortCount = 5;
inline constexpr int kNoSensor = 255;
inline constexpr int kVirtualPortBase = 100;

class PWDatabase : public DBGeneric {
 public:
  // Opens with the schema applied (whatever createNew says) and migrates the file.
  explicit PWDatabase(const std::string& filename, bool createNew = true, std::optional<long long> curversion = {});

  void migrateDatabase(std::optional<long long> curversion);

  // ---- Ports and sensors
  Row getPortDict(int port);
  // The sensor numbers of ports 1 to 5; 255 for all five when any port has no row.
  std::array<int, kPortCount> getLatestSensorNums();
  // A plain insert of the port map stamped with `timestamp`; without a map, the placeholder
  // of a port whose sensor is unknown.
  void insertPort(const std::optional<Row>& port, long long timestamp, bool doCommit = true);
  bool isConfigured();

  // ---- Device identity
  std::string getName();  // DatabaseError when no device row is stored
  std::optional<std::string> getSerial();
  std::string getDeluxeDeviceType();
  bool isRelaybox();
  bool isLG2();
  bool shouldAutoDownload();
  std::string getLastComPort();

  // ---- Traits: the value of the first trait row when that row is valid.
  std::optional<long long> checkTrait(const std::string& name);
  std::optional<long long> hasMaxStream() { return checkTrait("hasMaxStream"); }
  std::optional<long long> has35VExcitation() { return checkTrait("has35VExcitation"); }
  std::optional<long long> hasPCBTestButton() { return checkTrait("hasPCBTestButton"); }
  std::optional<long long> hasGSMRadio() { return checkTrait("hasGSMRadio"); }

  // ---- Measurement, radio and status settings
  long long getWake();
  void updateWake(long long wake);
  // Radio-mode index, channel and sub-channel of the latest radio row; DatabaseError when
  // none is stored or its mode is not a mode name.
  std::array<long long, 3> getRadioSettings();
  void setRadioSettings(int rmode, long long rch, long long rsch, const std::string& rver);
  void updateDeviceStatus(long long battery, long long signal);

  // ---- Stored rows as plain values. Keyword (any case) to rows: "all" gives device,
  // measurement, msradio, location, status, data and ports; "ports" five rows (the earliest of
  // each port); "location" the first row; another table its latest row. A row that does not
  // exist is an empty optional.
  using SettingsRows = std::vector<std::optional<ValueRow>>;
  std::map<std::string, SettingsRows> getSettings(const std::string& keyword = "all");

  // ---- Calibrations
  // The coefficients for cooking a port: the port's calibration row with the largest positive
  // timestamp, else the sensor's "mineral" water-content set, else nothing.
  sensorlib::CoefMap getCoefs(const sensorlib::Sensor& sensor, int port, sensorlib::TypeId outputID, int sensorID);
  // The latest calibration row of a port (or virtual port) and type, without NULL columns.
  Row getCalibrationsDict(std::optional<int> portNum, sensorlib::TypeId outputID = 1, std::optional<int> vport = {});

  // ---- Plot settings, axes, target ranges, annotations
  Row getPlotSettingsDict(std::optional<int> portNum, sensorlib::TypeId outputID = 1, std::optional<int> vport = {});
  std::optional<ValueRow> getPlotSettings(int portNum = 1, sensorlib::TypeId measurement = 1);
  Row getAxisDict(sensorlib::TypeId outputID);
  std::vector<Row> getTargetRanges();
  // Replaces every target range; columns the table lacks are logged, counted insert failures.
  void saveTargetRanges(std::vector<Row> ranges);
  void deleteAnnotation(long long whichAxis, double pointX);

  // ---- Hidden times (read once, then cached)
  const std::vector<long long>& hiddenTimes();
  void setHiddenTimes(const std::vector<long long>& times);

  // ---- Virtual measurements
  int getNewVport();
  std::vector<Row> getMeasurementDependencies(int vport);
  void deleteVirtualMeasurement(int vport);

  // ---- Display times
  std::optional<long long> getDisplaytimeIndex(long long t);
  long long getDisplaytimeByIndex(long long i);
  long long getLastDisplayTime();  // DatabaseError without raw records
  long long getNumRows(const std::string& table);
  // Moves the display times of rows rowStart..rowEnd so that the block starts at newStartTime.
  // A time already in use rolls back and fails with DatabaseError.
  void timeShift(long long rowStart, long long rowEnd, const std::vector<long long>& timeForRow,
                 long long newStartTime);

  // Fills a fresh database with one sample logger.
  void createTestData();

  // ---- Caches of the cooking layer
  std::optional<RawMatrix> rawData;
  CookPortCache cookPortCache;
  bool processed = false;

 protected:
  std::vector<std::vector<Field>> queryValues(const std::string& sql, const std::vector<Field>& parameters = {});
  std::optional<ValueRow> firstValueRow(const std::string& sql, const std::vector<Field>& parameters = {});

 private:
  std::optional<std::vector<long long>> hiddenTimes_;
};

}  // namespace lg4c
