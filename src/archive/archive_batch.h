#pragma once
// What a processed device database brings to the archive.
#include <string>

#include "archive/measurement_archive.h"
#include "devicedb/cook_and_process.h"

namespace lg4c {

// The logger, every raw record and each output the units select, cooked (into the database's
// cooked-port cache, which processing shares). The device id is the document's own; a
// document without one takes `fallbackDeviceId` (the start of its saved file name).
ArchiveBatch batchFromDatabase(CookAndProcessDB& database, const sensorlib::Preferences& units,
                               const std::string& fallbackDeviceId);

}  // namespace lg4c
