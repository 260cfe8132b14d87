/*
 * Hands the stored program path to the free lg4c::RestartPlotwell, which is qualified because the
 * member function hides its name.
 */
#include "gui/plotwell_restarter.h"

#include <wx/app.h>

#include "model/companion.h"
#include "orvakit/gui/message_boxes.h"

namespace lg4c {

void PlotwellRestarter::RestartPlotwell() {
  lg4c::RestartPlotwell(plotwell_, [](const std::string& caption, const std::string& text) {
    orvakit::showinfo(caption, text, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  });
}

}  // namespace lg4c
