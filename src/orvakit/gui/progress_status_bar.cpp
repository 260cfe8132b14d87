#include "orvakit/gui/progress_status_bar.h"

namespace orvakit {

ProgressStatusBar::ProgressStatusBar(wxWindow* parent, wxWindowID id) : wxStatusBar(parent, id) {
  SetFieldsCount(2);
  gauge_ = new wxGauge(this, wxID_ANY, 100);
  Bind(wxEVT_SIZE, &ProgressStatusBar::OnSize, this);
  Bind(wxEVT_IDLE, &ProgressStatusBar::OnIdle, this);
  placeGauge();
}

void ProgressStatusBar::placeGauge() {
  wxRect field;
  // A field closed to nothing (while its owner shows no gauge) has no room for one.
  if (!GetFieldRect(GetFieldsCount() - 1, field) || field.width < 4 || field.height < 4) return;
  gauge_->SetSize(field.x + 2, field.y + 2, field.width - 4, field.height - 4);
}

void ProgressStatusBar::OnSize(wxSizeEvent& event) {
  placeGauge();
  // The field rectangles settle only after the resize has been handled.
  placeWhenIdle_ = true;
  event.Skip();
}

void ProgressStatusBar::OnIdle(wxIdleEvent& event) {
  if (placeWhenIdle_) {
    placeWhenIdle_ = false;
    placeGauge();
  }
  event.Skip();
}

}  // namespace orvakit
