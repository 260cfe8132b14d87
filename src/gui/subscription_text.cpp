/*
 * Turns stored subscription values into display text, with times in local time. A record counts as
 * received only with both a positive time and a record id of 0 or more; until then the time reads
 * "Pending..." in the list and the details box alike.
 */
#include "gui/subscription_text.h"

#include "orvakit/platform/clock.h"
#include "orvakit/util/text.h"
#include "orvakit/util/timefmt.h"

namespace lg4c {
namespace {

constexpr long long kOneDay = 86400;

// One missing value is enough: with lasttime 0 and lastrid 5 the time is pending, though
// detailsLines() still prints 5 as the record id.
bool pending(long long lasttime, long long lastrid) { return lasttime <= 0 || lastrid < 0; }

std::string localText(long long unixSeconds, const char* pattern) {
  return orvakit::formatTime(orvakit::platform::localTime(static_cast<std::time_t>(unixSeconds)), pattern);
}

// One "*" per character as the user sees it, not per byte.
std::string masked(const std::string& password) { return std::string(orvakit::utf8Length(password), '*'); }

}  // namespace

std::string endpointLabel(const std::string& server, const orvakit::Config& config) {
  return server == config.defaultEndpoint.url ? config.defaultEndpoint.label : config.testEndpoint.label;
}

std::string lastTimeText(long long lasttime, long long lastrid, long long nowUnix) {
  if (pending(lasttime, lastrid)) return "Pending...";
  // The limit is inclusive: at an age of 86400 seconds the time still stands alone, at 86401 the
  // date appears and the seconds go.
  if (nowUnix - lasttime <= kOneDay) return localText(lasttime, "%I:%M:%S %p");
  return localText(lasttime, "%d %b %Y, %I:%M %p");
}

// A stored 87 reads "87%"; a missing value becomes "N/A" without the percent sign.
std::string batteryText(const StoreRow& row) {
  const std::string battery = row.text("battery", "N/A");
  return battery == "N/A" ? battery : battery + "%";
}

std::vector<std::pair<std::string, std::string>> detailsLines(const StoreRow& row) {
  const long long lasttime = row.integer("lasttime"), lastrid = row.integer("lastrid", -1);
  return {{"Device ID:", row.text("deviceid")},
          {"Name:", row.text("name")},
          {"Password:", masked(row.text("password"))},
          {"Server:", row.text("server")},
          {"Battery:", batteryText(row)},
          {"Last Time:", pending(lasttime, lastrid) ? "Pending..." : localText(lasttime, "%d %b %Y, %I:%M %p")},
          {"Last RID:", lastrid < 0 ? "N/A" : std::to_string(lastrid)},
          {"Last Amount:", row.text("lastamount")},
          {"Enabled:", row.integer("enabled") == 1 ? "True" : "False"}};
}

std::string displayName(const StoreRow& row) {
  return row.text("name").empty() ? row.text("deviceid") : row.text("name");
}

}  // namespace lg4c
