/*
 * Builds the password form and sends what was typed through the ChangePassword callback, which
 * does the checking and storing. The enabled state of the Change button doubles as the busy flag:
 * OnOK() turns it off around the callback, and both OnOK() and the close box consult it. The
 * dialog ends with wxID_OK after a successful verdict; other outcomes leave it open for another
 * try.
 */
#include "gui/device_password_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/dialog_parts.h"
#include "model/service_messages.h"
#include "orvakit/gui/main_gui.h"

namespace lg4c {
namespace {

constexpr int kEntryWidth = 160;
// The most characters the entry accepts; limitedEntry() enforces it while the user types.
constexpr int kPasswordLength = 16;

}  // namespace

DevicePasswordDialog::DevicePasswordDialog(wxWindow* parent, const StoreRow& subscription, const std::string& serverLabel,
                                           ChangePassword change)
    : wxDialog(parent, wxID_ANY, "Change Logger Password", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      deviceId_(subscription.text("deviceid")),
      server_(subscription.text("server")),
      changePassword_(std::move(change)) {
  orvakit::useFrameIcon(this, parent);
  password_ = limitedEntry(this, kEntryWidth, kPasswordLength, true);
  const std::string name = subscription.text("name");
  // An id 1234 named North gives "1234 (North) on " and the server's label; without a name the
  // brackets are left out.
  const std::string logger = deviceId_ + (name.empty() ? "" : " (" + name + ")") + " on " + serverLabel;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              wxString::FromUTF8("The new password of " + logger +
                                                 ".\nThe Orvane Data Service checks it before it is stored.")),
             0, wxALL, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  addLabelled(row, this, "New Password:", password_);
  sizer->Add(row, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // With wxID_ANY the dialog's built-in handling of an OK button stays out of it, and OnOK() alone
  // decides whether the form closes.
  change_ = new wxButton(this, wxID_ANY, "Change");
  buttons->Add(change_, 0, wxALL, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxALL, 4);
  change_->SetDefault();
  sizer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
  SetSizerAndFit(sizer);
  Centre();
  change_->Bind(wxEVT_BUTTON, &DevicePasswordDialog::OnOK, this);
  closeUnlessSending(this, change_, [this] { endDialog(this, wxID_CANCEL); });
  password_->SetFocus();
}

void DevicePasswordDialog::OnOK(wxCommandEvent&) {
  if (!change_->IsEnabled()) return;  // a request is on its way
  const std::string password = password_->GetValue().ToStdString(wxConvUTF8);
  // An entry that fails this check is refused here, without a request to the service.
  if (const auto warning = checkSubscriptionEntry(deviceId_, password)) {
    warn(this, *warning);
    return;
  }
  change_->Disable();  // the window repaints while the service answers; a second press waits
  // The callback may let other GUI events run before it returns, which is why the button is
  // disabled first.
  const std::optional<ServiceVerdict> verdict = changePassword_(password);
  change_->Enable();
  // No verdict means the reason has been shown already, so a second box would only repeat it.
  if (!verdict) return;
  if (verdict->success) {
    endDialog(this, wxID_OK);
    return;
  }
  warn(this, passwordChangeFailureMessage(verdict->status, verdict->failure, server_));
}

}  // namespace lg4c
