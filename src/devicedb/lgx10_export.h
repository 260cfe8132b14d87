#pragma once
// Export of a device database as a format 1.0 data document: the latest settings, the port
// assignments, the location, the rebuilt trait integer, and every raw record as a data line.
#include <filesystem>

#include "devicedb/cook_and_process.h"

namespace lg4c {

// The trait integer of the latest trait row: 1 hasMaxStream, 2 has35VExcitation,
// 4 hasPCBTestButton, 8 hasGSMRadio, 16384 valid, each counted when stored non-zero.
// DatabaseError when no trait row is stored.
long long buildTraitInteger(PWDatabase& db);

// Writes the document to `filename` (an empty path: the device's name and ".lgx" in the working
// folder) through a temporary file renamed into place. Fails, leaving any existing file as it
// was, when a port has no row, no trait row is stored, a value holds a character outside ASCII,
// or the file cannot be written.
void pushToLgx10(CookAndProcessDB& db, const std::filesystem::path& filename = {});
inline void pushToLgx(CookAndProcessDB& db, const std::filesystem::path& filename = {}) { pushToLgx10(db, filename); }

}  // namespace lg4c
