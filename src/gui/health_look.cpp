/*
 * Turns health states into what the user sees: a coloured disc, the worst state overall, a status
 * line and the text of a notification. The functions keep no state, and the overall state and the
 * summary leave disabled subscriptions out of account.
 */
#include "gui/health_look.h"

#include <wx/dcmemory.h>

#include <algorithm>

namespace lg4c {

namespace {

std::string nameOf(const SubscriptionHealth& entry) { return entry.name.empty() ? entry.deviceid : entry.name; }

}  // namespace

wxBitmap healthBitmap(HealthState state, int size) {
  wxBitmap bitmap(size, size, 32);
  // The alpha channel keeps the corners around the disc transparent.
  bitmap.UseAlpha();
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxTRANSPARENT_BRUSH);
  dc.Clear();
  const wxColour fill = state == HealthState::Critical  ? wxColour(204, 32, 32)
                        : state == HealthState::Warning ? wxColour(230, 160, 0)
                                                        : wxColour(40, 160, 60);
  dc.SetBrush(wxBrush(fill));
  dc.SetPen(wxPen(fill.ChangeLightness(60), 1));
  // An eighth of the size is left free on each side, at least one pixel: size 16 gives a margin of
  // 2 and a disc 12 wide, size 4 a margin of 1.
  const int margin = std::max(1, size / 8);
  dc.DrawEllipse(margin, margin, size - 2 * margin, size - 2 * margin);
  // The bitmap must be released from the drawing context before it is used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// Relies on the states being ordered from OK up to Critical. With nothing enabled the result is
// OK.
HealthState overallHealth(const std::vector<SubscriptionHealth>& all) {
  HealthState worst = HealthState::OK;
  for (const SubscriptionHealth& entry : all)
    if (entry.enabled) worst = std::max(worst, entry.health.state);
  return worst;
}

std::string healthSummary(const std::vector<SubscriptionHealth>& all) {
  int enabled = 0, warnings = 0, critical = 0;
  const SubscriptionHealth* worst = nullptr;
  for (const SubscriptionHealth& entry : all) {
    if (!entry.enabled) continue;
    ++enabled;
    if (entry.health.state == HealthState::Warning) ++warnings;
    if (entry.health.state == HealthState::Critical) ++critical;
    // The strict comparison keeps the first of several equally bad loggers as the one to name.
    if (entry.health.state != HealthState::OK && (!worst || entry.health.state > worst->health.state)) worst = &entry;
  }
  if (enabled == 0) return "";
  if (!worst) return enabled == 1 ? "The logger is OK" : "All " + std::to_string(enabled) + " loggers OK";
  // One critical logger and two with warnings give "1 critical, 2 warnings: " and the name of the
  // critical one.
  std::string counts;
  if (critical) counts = std::to_string(critical) + " critical";
  if (warnings) counts += (counts.empty() ? "" : ", ") + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  return counts + ": " + nameOf(*worst);
}

std::string alertText(const SubscriptionHealth& change) {
  if (change.health.state == HealthState::OK) return nameOf(change) + ": OK again";
  return nameOf(change) + ": " + change.health.reason;
}

}  // namespace lg4c
