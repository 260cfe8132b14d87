#pragma once
// Conversions between orvaseconds and the GUI toolkit's dates.
#include <wx/datetime.h>

#include "orvakit/util/orvasec.h"

namespace orvakit {

// 0 for an invalid date; otherwise that calendar day at 00:00:00 (the time of day is dropped).
OrvaSeconds wxdtToOrva(const wxDateTime& date);
// A date-time with the wall-clock fields of the value.
wxDateTime orvaToWxDateTime(OrvaSeconds orva);
// Older form: the local date of the value read as a UTC instant, plus one day; invalid for 0.
wxDateTime orvaToWxdt(OrvaSeconds orva);

}  // namespace orvakit
