#include "gui/preference_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/main_frame.h"
#include "model/companion.h"
#include "orvakit/gui/LG4C/dialog_parts.h"
#include "orvakit/gui/images.h"
#include "orvakit/util/log.h"

namespace lg4c {

PreferenceDialog::PreferenceDialog(MainFrame& parent)
    : wxDialog(&parent, wxID_ANY, "Preferences", wxDefaultPosition, wxSize(256, 128),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      parent_(parent) {
  const wxIcon icon = orvakit::loadAssetIcon(parent.asset_loc, MainFrame::icon_name);
  if (icon.IsOk()) SetIcon(icon);
  const auto current = parent_.getPreferences().value_or(StoreRow{});
  autodownload_ = new wxCheckBox(this, wxID_ANY, "Start downloads automatically on startup");
  autostart_ = new wxCheckBox(this, wxID_ANY, "Automatically restart Plotwell on successful download");
  autodownload_->SetValue(current.integer("autodownload", defaultPrefs.autodownload) == 1);
  autostart_->SetValue(current.integer("autostart", defaultPrefs.autostart) == 1);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (wxCheckBox* box : {autodownload_, autostart_}) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(box, 0, wxALL, 4);
    sizer->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  }
  if (!parent_.knowsCompanionProgram()) {
    auto* note = new wxStaticText(this, wxID_ANY, kUnknownPlotwellNote);
    note->Wrap(FromDIP(360));
    sizer->Add(note, 0, wxLEFT | wxRIGHT | wxTOP, 14);
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK);
  auto* cancel = new wxButton(this, wxID_CANCEL);
  buttons->Add(ok, 0, wxALL, 4);
  buttons->Add(cancel, 0, wxALL, 4);
  cancel->SetDefault();
  SetDefaultItem(cancel);
  sizer->Add(buttons, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  Centre();

  ok->Bind(wxEVT_BUTTON, &PreferenceDialog::OnOK, this);
  cancel->Bind(wxEVT_BUTTON, &PreferenceDialog::OnCANCEL, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { endDialog(this, 0); });
}

Preferences PreferenceDialog::GetValues() const {
  return {0, autostart_->GetValue() ? 1 : 0, autodownload_->GetValue() ? 1 : 0, ""};
}

void PreferenceDialog::OnOK(wxCommandEvent&) {
  const Preferences chosen = GetValues();
  const auto current = parent_.getPreferences().value_or(StoreRow{});
  bool stored = false;
  if (chosen.autostart != current.integer("autostart", -1) || chosen.autodownload != current.integer("autodownload", -1)) {
    try {
      stored = parent_.savePreferences(chosen);
    } catch (const std::exception& error) {
      orvakit::log0({"ERROR", "savePreferences", error.what()});  // counts as not stored
    }
  }
  endDialog(this, stored ? 1 : 0);
}

void PreferenceDialog::OnCANCEL(wxCommandEvent&) { endDialog(this, 0); }

}  // namespace lg4c
