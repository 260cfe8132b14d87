/*
 * Lays out a box of label and value pairs in a two-column grid beside an information icon, with an
 * optional button that asks for a plot. All the work is done in the constructor; whoever shows the
 * box reads from its return code whether it was just closed or a plot was requested.
 */
#include "gui/details_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace lg4c {

DetailsDialog::DetailsDialog(wxWindow* parent, const std::string& caption, const Lines& lines, bool offerPlot)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(caption)), lines_(lines) {
  auto* table = new wxFlexGridSizer(2, wxSize(12, 4));
  for (const auto& [label, value] : lines) {
    table->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label)), 0, wxALIGN_RIGHT);
    // Long values (a failure's cause) wrap instead of widening the box past the window.
    auto* text = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(value));
    text->Wrap(FromDIP(380));
    table->Add(text, 0, wxALIGN_LEFT);
  }
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
            wxALL, 10);
  body->Add(table, 1, wxALL, 10);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(body, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  if (offerPlot) {
    auto* plot = new wxButton(this, kPlotRequested, "&Plot Last 7 Days");
    // The box opens no plot itself: it ends its modal loop with this code and leaves the rest to
    // its caller.
    plot->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kPlotRequested); });
    buttons->Add(plot, 0, wxRIGHT, 8);
  }
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK), 0);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  // There is no Cancel button, so Escape is mapped to OK.
  SetEscapeId(wxID_OK);
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetFocus();
  CentreOnParent();
}

}  // namespace lg4c
