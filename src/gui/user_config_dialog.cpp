/*
 * Shows the account form, checks the entry on Submit and publishes it on the bus as
 * "SaveUserConfig"; the dialog closes with wxID_OK once the answer reports success. The keys in
 * kRows tie everything together: they pick the stored value that fills a field and name that value
 * in the request. A disabled Submit button marks a request on its way, and submitting and
 * cancelling both check it.
 */
#include "gui/user_config_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

#include "gui/dialog_parts.h"
#include "model/service_messages.h"
#include "orvakit/gui/main_gui.h"

namespace lg4c {
namespace {

// `key` is null only for a gap, whose label and maxLength go unused. For a field, maxLength counts
// characters.
struct Field {
  const char* key;
  const char* label;
  int maxLength;
  int width;
};
// The form's rows, top to bottom; a key of nullptr is a gap of `width` pixels.
const std::vector<std::vector<Field>> kRows = {
    {{"email", "*Email:", 38, 400}},
    {{"password", "*User Password:", 38, 400}},
    {{"name", "*Name:", 38, 400}},
    {{"company", "*Company Name:", 80, 400}},
    {{"add1", "Address 1:", 38, 400}},
    {{"add2", "Address 2:", 38, 400}},
    {{nullptr, "", 0, 52}, {"city", "City:", 20, 177}, {"state", "State:", 20, 170}},
    {{"zip", "ZIP/Postal Code:", 10, 141}, {"country", "Country:", 80, 200}},
    {{nullptr, "", 0, 41}, {"phone", "Phone:", 20, 400}}};

// Converts to UTF-8 explicitly, so accented names do not depend on the system's locale.
std::string text(const wxString& value) { return value.ToStdString(wxConvUTF8); }

}  // namespace

UserConfigDialog::UserConfigDialog(wxWindow* parent, const std::map<std::string, std::string>& account,
                                   const std::string& message)
    : wxDialog(parent, wxID_ANY, "User Configuration", wxDefaultPosition, wxSize(512, 512),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  orvakit::useFrameIcon(this, parent);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(message), wxDefaultPosition, wxDefaultSize,
                              wxALIGN_CENTRE_HORIZONTAL),
             0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxTOP, 10);
  for (const auto& fields : kRows) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const Field& field : fields) {
      // Gaps must be handled first: the code below builds a std::string from the key, which is
      // undefined for a null pointer.
      if (!field.key) {
        row->AddSpacer(field.width);
        continue;
      }
      wxTextCtrl* entry = limitedEntry(this, field.width, field.maxLength, std::string(field.key) == "password");
      const auto stored = account.find(field.key);
      if (stored != account.end()) {
        // A stored value longer than the limit is shown whole (the entry would cut it), so
        // that Submit names the field instead of sending a shortened value.
        const wxString value = wxString::FromUTF8(stored->second);
        // The limit has to rise before the value goes in. A stored zip of 12 characters raises its
        // limit from 10 to 12.
        if (value.length() > static_cast<size_t>(field.maxLength)) entry->SetMaxLength(value.length());
        entry->ChangeValue(value);
      }
      entries_[field.key] = entry;
      addLabelled(row, this, field.label, entry);
    }
    sizer->Add(row, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 10);
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // The plain id keeps wxDialog from closing the form on Submit, as it would for wxID_OK; it has
  // to stay open until the answer is in.
  submit_ = new wxButton(this, wxID_ANY, "Submit");
  buttons->Add(submit_, 0, wxALL, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxALL, 4);
  submit_->SetDefault();
  sizer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
  SetSizerAndFit(sizer);
  Centre();

  submit_->Bind(wxEVT_BUTTON, &UserConfigDialog::OnOK, this);
  Bind(wxEVT_BUTTON, &UserConfigDialog::OnCANCEL, this, wxID_CANCEL);
  closeUnlessSending(this, submit_, [this] { finish(wxID_CANCEL); });
  // lastFailure_ is set before the call because OnUserConfigResults() words its message from it.
  results_ = onVerdict("SaveUserConfigResult", [this](const ServiceVerdict& verdict) {
    lastFailure_ = verdict.failure;
    OnUserConfigResults(verdict.body, verdict.status, verdict.headers, verdict.success);
  });
}

// The form has no "mobile" field, so the request carries it empty. Blank fields are sent as empty
// strings too.
RequestMap UserConfigDialog::GetValues() const {
  RequestMap account{{"mobile", ""}};
  for (const auto& [key, entry] : entries_) account[key] = text(entry->GetValue());
  return account;
}

// Each warning is shown in turn, and a single one is enough to hold the request back.
void UserConfigDialog::OnOK(wxCommandEvent&) {
  if (!submit_->IsEnabled()) return;  // a registration is on its way
  const std::vector<std::string> warnings = checkAccountEntry(GetValues());
  for (const std::string& warning : warnings) warn(this, warning);
  if (warnings.empty()) saveUserConfig();
}

void UserConfigDialog::saveUserConfig() {
  // The answer arrives (as "SaveUserConfigResult") before publish returns.
  submit_->Disable();
  orvakit::bus().publish("SaveUserConfig", GetValues());
  // After a failure the dialog is still modal, so Submit works again and the entry can be
  // corrected and resent.
  if (IsModal()) submit_->Enable();
}

// Cancel does nothing while a request is on its way.
void UserConfigDialog::OnCANCEL(wxCommandEvent&) {
  if (submit_->IsEnabled()) finish(wxID_CANCEL);
}

// On failure the form stays open with its entries as typed.
void UserConfigDialog::OnUserConfigResults(const std::string&, int status, const orvakit::net::Headers&, bool saved) {
  if (saved)
    finish(wxID_OK);
  else
    warn(this, accountFailureMessage(status, lastFailure_));
}

// On success this runs inside the callback that results_ stands for, so the subscription ends
// while its own message is being delivered.
void UserConfigDialog::finish(int code) {
  results_.reset();  // a closed dialog hears nothing more
  endDialog(this, code);
}

}  // namespace lg4c
