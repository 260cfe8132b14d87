#pragma once
// How the window shows the loggers' health: a coloured mark per state (the list's rows, the
// tray), and the one-line summary of the status bar.
#include <wx/bitmap.h>

#include <string>
#include <vector>

#include "model/model.h"

namespace lg4c {

// A round mark, green for OK, amber for a warning, red for a critical state.
wxBitmap healthBitmap(HealthState state, int size);
// The worst state of the enabled subscriptions.
HealthState overallHealth(const std::vector<SubscriptionHealth>& all);
// "All 3 loggers OK", "1 critical, 1 warning: Low Battery" (the worst one; the rows' tooltips say
// why); empty without enabled loggers.
std::string healthSummary(const std::vector<SubscriptionHealth>& all);
// What a notification says of one change: "North Field: battery 9 %", "North Field: OK again".
std::string alertText(const SubscriptionHealth& change);

}  // namespace lg4c
