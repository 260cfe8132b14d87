/*
 * Turns a processed device database into one ArchiveBatch: who the logger is, its raw records, and
 * the cooked outputs that the unit preferences select. The raw matrix comes first because it fixes
 * the row count, against which each cooked series is then checked. The work fills caches inside
 * `database`, so the call changes it.
 */
#include "archive/archive_batch.h"

#include "sensorlib/registry.h"

namespace lg4c {

namespace {

// The id is settled before the name, so a document with neither ends up named after the fallback
// id.
ArchiveLogger loggerOf(CookAndProcessDB& database, const std::string& fallbackDeviceId) {
  const Row device = database.getLatestRow("device");
  ArchiveLogger logger;
  logger.deviceid = rowText(device, "id");
  logger.serial = rowText(device, "sn");
  logger.name = rowText(device, "name");
  if (logger.deviceid.empty()) logger.deviceid = fallbackDeviceId;
  if (logger.name.empty()) logger.name = logger.deviceid;
  logger.site = rowText(database.getLatestRow("location"), "site");
  return logger;
}

}  // namespace

ArchiveBatch batchFromDatabase(CookAndProcessDB& database, const sensorlib::Preferences& units,
                               const std::string& fallbackDeviceId) {
  ArchiveBatch batch;
  batch.logger = loggerOf(database, fallbackDeviceId);
  if (!database.rawData) database.cacheRawData();
  const RawMatrix& raw = *database.rawData;
  batch.times.resize(raw.rows());
  batch.channels.resize(raw.rows());
  for (Eigen::Index i = 0; i < raw.rows(); ++i) {
    batch.times[i] = raw(i, kTimeColumn);
    for (int c = 0; c < 5; ++c) batch.channels[i][c] = raw(i, 1 + c);
  }
  // Without rows there is nothing to cook; the batch still carries the logger.
  if (raw.rows() == 0) return batch;

  database.genCookedPortCache(units);
  const UsedOutputs used = database.getUsedOutputs(units);
  const auto sensors = database.getLatestSensorNums();
  for (int port = 1; port <= kPortCount; ++port) {
    for (sensorlib::TypeId type : used.outputs[port - 1]) {
      const auto cooked = database.cookPortCache.find({type, port});
      if (cooked == database.cookPortCache.end()) continue;  // the sensor cannot deliver it
      const CookedSeries& series = cooked->second;
      BatchOutput output{port, sensors[port - 1], type, sensorlib::pyFormat(type, sensors[port - 1]), {}, {}};
      output.values.assign(series.values.begin(), series.values.end());
      output.valid.assign(series.valid.begin(), series.valid.end());
      // The cache is in display-time order, the raw cache too: the same records, row by row.
      if (output.values.size() != batch.times.size()) continue;
      // From here values[i] and valid[i] belong to times[i]; MeasurementArchive::add indexes all
      // three with one row number.
      batch.outputs.push_back(std::move(output));
    }
  }
  return batch;
}

}  // namespace lg4c
