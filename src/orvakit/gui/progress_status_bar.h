#pragma once
// A status bar whose last field (the second of two unless the owner adds fields) holds a
// progress gauge, inset by 2 pixels.
#include <wx/gauge.h>
#include <wx/statusbr.h>

namespace orvakit {

class ProgressStatusBar : public wxStatusBar {
 public:
  explicit ProgressStatusBar(wxWindow* parent, wxWindowID id = wxID_ANY);

  wxGauge* gauge() const { return gauge_; }
  // Puts the gauge over the last field: its origin + (2, 2), its size - (4, 4).
  void placeGauge();

 private:
  void OnSize(wxSizeEvent& event);
  void OnIdle(wxIdleEvent& event);

  wxGauge* gauge_;
  bool placeWhenIdle_ = false;
};

}  // namespace orvakit
