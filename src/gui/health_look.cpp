/*
 * Turns health states into what the user sees: a round coloured mark, the worst state of all
 * loggers, a one-line summary and the text of an alert. The overall state and the summary skip
 * disabled subscriptions. Both compare states by order, so HealthState must run from OK through
 * Warning to Critical.
 */
#include "gui/health_look.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>

namespace lg4c {

namespace {

std::string nameOf(const SubscriptionHealth& entry) { return entry.name.empty() ? entry.deviceid : entry.name; }

}  // namespace

// Drawn pixel by pixel into an image with an alpha channel: a device context's drawing leaves
// the alpha of a Windows bitmap at nothing, and the mark would not show there.
wxBitmap healthBitmap(HealthState state, int size) {
  const wxColour fill = state == HealthState::Critical  ? wxColour(204, 32, 32)
                        : state == HealthState::Warning ? wxColour(230, 160, 0)
                                                        : wxColour(40, 160, 60);
  // A lightness below 100 darkens, so the rim is a deeper shade of the fill.
  const wxColour rim = fill.ChangeLightness(60);
  wxImage image(size, size);
  image.InitAlpha();
  // Size 16 gives centre 7.5 and radius 8 - 2 = 6; the margin is at least one pixel, so size 4
  // gives radius 1.
  const double centre = (size - 1) / 2.0, radius = size / 2.0 - std::max(1, size / 8);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double distance = std::hypot(x - centre, y - centre);
      const wxColour& colour = distance > radius - 1 ? rim : fill;  // a one-pixel rim
      image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
      // Edges fade over a pixel, as a smoothed circle's do.
      const double cover = std::clamp(radius + 0.5 - distance, 0.0, 1.0);
      // With radius 6, a distance up to 5.5 is opaque, 6 gives 0.5 and alpha 127, and from 6.5 on
      // the pixel is fully transparent.
      image.SetAlpha(x, y, static_cast<unsigned char>(cover * 255));
    }
  return wxBitmap(image);
}

// An empty list, or one with nothing enabled, counts as OK.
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
    // The strict comparison keeps the first of equally bad loggers, so the list's order decides
    // which one is named.
    if (entry.health.state != HealthState::OK && (!worst || entry.health.state > worst->health.state)) worst = &entry;
  }
  if (enabled == 0) return "";
  if (!worst) return enabled == 1 ? "The logger is OK" : "All " + std::to_string(enabled) + " loggers OK";
  std::string counts;
  if (critical) counts = std::to_string(critical) + " critical";
  // One critical and two warnings give "1 critical, 2 warnings", followed by the name of the worst
  // logger.
  if (warnings) counts += (counts.empty() ? "" : ", ") + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  return counts + ": " + nameOf(*worst);
}

// Meant for a logger whose state has changed: OK reads as a recovery, and any other state gives
// its reason.
std::string alertText(const SubscriptionHealth& change) {
  if (change.health.state == HealthState::OK) return nameOf(change) + ": OK again";
  return nameOf(change) + ": " + change.health.reason;
}

}  // namespace lg4c
