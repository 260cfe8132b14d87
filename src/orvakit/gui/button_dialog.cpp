/*
 * Takes a modal form through its whole life in runModal(): defaults, window, controls from
 * OnInit(), modal loop, GetValue() on OK. Derived forms replace the virtual steps; the base
 * versions ask for two numbers with spinners. A form must be created with new, since it destroys
 * itself at the end.
 */
#include "orvakit/gui/button_dialog.h"

#include <wx/statline.h>
#include <wx/stattext.h>

namespace orvakit {

// Only stores the window's parameters: the default wxDialog constructor makes no window, so
// controls have to wait for OnInit().
ButtonDialog::ButtonDialog(wxWindow* parent, wxWindowID id, const wxSize& size, const wxPoint& pos, long style,
                           std::optional<ValueMap> givenDefaults)
    : defaults(std::move(givenDefaults)), parent_(parent), id_(id), size_(size), pos_(pos), style_(style) {}

std::optional<std::any> ButtonDialog::runModal() {
  // Virtual members are only usable once the derived form exists, hence creation here.
  if (!defaults) defaults = createDefaults();
  Create(parent_, id_, wxString::FromUTF8(title()), pos_, size_, style_);
  OnInit();
  CentreOnParent();
  if (ShowModal() == wxID_OK) rval = GetValue();
  // Copied out first, because the form must not be used after Destroy(). On Cancel it is empty
  // unless a derived form filled rval itself.
  std::optional<std::any> result = rval;
  Destroy();
  return result;
}

void ButtonDialog::addStandardButtons(wxSizer* sizer) {
  sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  okbtn = new wxButton(this, wxID_OK);
  cancelbtn = new wxButton(this, wxID_CANCEL);
  if (makeOkDefault()) okbtn->SetDefault();
  buttons->Add(okbtn, 0, wxALL, 5);
  buttons->Add(cancelbtn, 0, wxALL, 5);
  sizer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
}

void ButtonDialog::OnInit() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto addRow = [&](const char* label, int most, const char* name) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxSize(100, -1), wxALIGN_CENTRE_HORIZONTAL), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* spinner = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                                   most, 0, name);
    row->Add(spinner, 1, wxALL, 5);
    sizer->Add(row, 0, wxEXPAND);
    return spinner;
  };
  channel_ = addRow("Channel:", 6, "channel");
  subChannel_ = addRow("Sub Channel:", 65534, "subchannel");
  sizer->Add(new wxStaticText(this, wxID_ANY, "Radio Firmware Version: "), 0, wxALL, 5);
  addStandardButtons(sizer);
  SetSizerAndFit(sizer);
}

// Reads the spinners made by the base OnInit(); a form that replaces OnInit() without calling it
// must replace this too.
std::any ButtonDialog::GetValue() { return Channel{channel_->GetValue(), subChannel_->GetValue()}; }

}  // namespace orvakit
