#include "gui/splash_window.h"

#include <wx/panel.h>
#include <wx/stattext.h>

namespace lg4c {

SplashWindow::SplashWindow()
    : wxFrame(nullptr, wxID_ANY, "", wxDefaultPosition, wxSize(150, 30),
              wxFRAME_SHAPED | wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP) {
  // A frame stretches its only child over itself: the text stands on a panel, where it keeps
  // its place and width.
  auto* panel = new wxPanel(this);
  panel->SetBackgroundColour(*wxWHITE);
  new wxStaticText(panel, wxID_ANY, "Initializing...", wxPoint(5, 5), wxSize(200, -1), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
  Centre(wxBOTH);
}

void SplashWindow::showNow() {
  Show();
  Update();
}

}  // namespace lg4c
