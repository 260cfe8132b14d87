#pragma once
// How a stored subscription reads in the window: the list's cells and the details box.
#include <string>
#include <utility>
#include <vector>

#include "model/store_row.h"
#include "orvakit/util/config.h"

namespace lg4c {

// The default endpoint's label for its URL; the test endpoint's label for any other server.
std::string endpointLabel(const std::string& server, const orvakit::Config& config);
// "Pending..." before the first record; the time alone within a day of `nowUnix`, else the date too.
std::string lastTimeText(long long lasttime, long long lastrid, long long nowUnix);
// The stored battery followed by "%", or "N/A".
std::string batteryText(const StoreRow& row);
// The nine (label, value) lines of the details box; the password masked, one "*" per character.
std::vector<std::pair<std::string, std::string>> detailsLines(const StoreRow& row);
// The name the user knows a subscription by: its device name, or its device id before the first download.
std::string displayName(const StoreRow& row);

}  // namespace lg4c
