/*
 * Converts between orvaseconds and wxDateTime by taking the calendar fields apart and putting them
 * together again, with care for the different month numbering.
 */
#include "orvakit/gui/orvasec_wx.h"


#include "orvakit/platform/clock.h"
#include "orvakit/util/console.h"

namespace orvakit {

OrvaSeconds wxdtToOrva(const wxDateTime& date) {
  if (!date.IsValid()) return 0;
  // wxDateTime counts months from 0 and getOrvaSec takes them from 1: March is 2 in wx and is
  // passed as 3.
  return getOrvaSec({date.GetYear(), static_cast<int>(date.GetMonth()) + 1, date.GetDay(), 0, 0, 0});
}

wxDateTime orvaToWxDateTime(OrvaSeconds orva) {
  const DateTime f = orvaFields(orva);
  return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(f.day), static_cast<wxDateTime::Month>(f.month - 1), f.year,
                    static_cast<wxDateTime::wxDateTime_t>(f.hour), static_cast<wxDateTime::wxDateTime_t>(f.minute),
                    static_cast<wxDateTime::wxDateTime_t>(f.second));
}

wxDateTime orvaToWxdt(OrvaSeconds orva) {
  consoleLine("Warning: orvaToWxdt is deprecated; use orvaToWxDateTime instead!!!");
  if (orva == 0) return wxDateTime();
  const std::tm local = platform::localTime(static_cast<std::time_t>(getUnixSec(orva)));
  // std::tm months already start at 0 like those of wx, but its years count from 1900, so 124
  // becomes 2024.
  wxDateTime date(static_cast<wxDateTime::wxDateTime_t>(local.tm_mday), static_cast<wxDateTime::Month>(local.tm_mon),
                  local.tm_year + 1900);
  return date.Add(wxDateSpan::Day());
}

}  // namespace orvakit
