#include "gui/add_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "gui/dialog_parts.h"
#include "model/service_messages.h"
#include "orvakit/gui/main_gui.h"

namespace lg4c {
namespace {

constexpr int kEntryWidth = 160;
constexpr int kDeviceIdLength = 8;
constexpr int kPasswordLength = 16;

std::string text(const wxString& value) { return value.ToStdString(wxConvUTF8); }

}  // namespace

AddDialog::AddDialog(wxWindow* parent, const orvakit::Config& config, const std::string& message)
    : wxDialog(parent, wxID_ANY, "Add Subscription", wxDefaultPosition, wxSize(512, 512),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      config_(config) {
  orvakit::useFrameIcon(this, parent);
  deviceId_ = limitedEntry(this, kEntryWidth, kDeviceIdLength);
  password_ = limitedEntry(this, kEntryWidth, kPasswordLength, true);
  const wxString servers[] = {wxString::FromUTF8(config_.defaultEndpoint.label + " (Default)"),
                              wxString::FromUTF8(config_.testEndpoint.label + " (Test)")};
  server_ = new wxComboBox(this, wxID_ANY, servers[0], wxDefaultPosition, wxSize(kEntryWidth, -1), 2, servers,
                           wxCB_READONLY);
  server_->SetSelection(0);
  wxArrayString retrieveChoices;
  for (const std::string& choice : kRetrieveChoices) retrieveChoices.Add(choice);
  retrieve_ = new wxComboBox(this, wxID_ANY, "All Data Points", wxDefaultPosition, wxSize(kEntryWidth, -1),
                             retrieveChoices, wxCB_READONLY);
  retrieve_->SetStringSelection("All Data Points");
  // The toolkit's drop-down arrow takes part of the 160 pixels: the controls grow together
  // until the longest endpoint label shows whole, and stay aligned.
  const int width = std::max(kEntryWidth, server_->GetBestSize().x);
  for (wxWindow* control : std::initializer_list<wxWindow*>{deviceId_, password_, server_, retrieve_})
    control->SetMinSize(wxSize(width, -1));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(message)), 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxTOP, 10);
  const std::pair<const char*, wxWindow*> rows[] = {
      {"Device ID:", deviceId_}, {"Password:", password_}, {"Server:", server_}, {"Retrieve:", retrieve_}};
  for (const auto& [label, control] : rows) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    addLabelled(row, this, label, control);
    sizer->Add(row, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 10);
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  subscribe_ = new wxButton(this, wxID_ANY, "Subscribe");
  buttons->Add(subscribe_, 0, wxALL, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxALL, 4);
  subscribe_->SetDefault();
  sizer->Add(buttons, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  Centre();

  subscribe_->Bind(wxEVT_BUTTON, &AddDialog::OnOK, this);
  Bind(wxEVT_BUTTON, &AddDialog::OnCANCEL, this, wxID_CANCEL);
  closeUnlessSending(this, subscribe_, [this] { finish(0); });
  results_ = onVerdict("AddLG4CSubscriptionResult", [this](const ServiceVerdict& verdict) {
    lastFailure_ = verdict.failure;
    OnAddSubscriptionResults(verdict.body, verdict.status, verdict.headers, verdict.success);
  });
}

RequestMap AddDialog::GetValues() const {
  return {{"name", ""},
          {"deviceid", text(deviceId_->GetValue())},
          {"password", text(password_->GetValue())},
          {"server", server_->GetSelection() == 0 ? config_.defaultEndpoint.url : config_.testEndpoint.url},
          {"retrieve", text(retrieve_->GetValue())}};
}

void AddDialog::OnOK(wxCommandEvent&) {
  if (!subscribe_->IsEnabled()) return;  // a request is on its way
  const RequestMap request = GetValues();
  if (const auto warning = checkSubscriptionEntry(request.at("deviceid"), request.at("password"))) {
    warn(this, *warning);
    return;
  }
  // The answer arrives (as "AddLG4CSubscriptionResult") before publish returns; meanwhile the
  // window repaints and a second press must not send the request again.
  subscribe_->Disable();
  orvakit::bus().publish("AddLG4CSubscription", request);
  // A dialog that finish ended during publish is no longer modal and keeps its button off; after a
  // failed request it is still modal, and the user may correct the entry and try again.
  if (IsModal()) subscribe_->Enable();
}

// Events can run while publish is still on the stack, so a Cancel then is ignored: the dialog must
// not end under a request whose result is still to come.
void AddDialog::OnCANCEL(wxCommandEvent&) {
  if (subscribe_->IsEnabled()) finish(0);
}

// A failure leaves the entries as typed; the server URL for the message is read from the form
// again.
void AddDialog::OnAddSubscriptionResults(const std::string&, int status, const orvakit::net::Headers&, bool valid) {
  if (valid)
    finish(1);
  else
    warn(this, subscriptionFailureMessage(status, lastFailure_, GetValues().at("server")));
}

void AddDialog::finish(int code) {
  results_.reset();  // a closed dialog hears nothing more
  endDialog(this, code);
}

}  // namespace lg4c
