/*
 * Small helpers for building the service dialogs and ending them properly. They keep no state of
 * their own: the send button's enabled state tells whether a request is running, and listeners
 * live in the returned subscription.
 */
#include "gui/dialog_parts.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "orvakit/gui/message_boxes.h"

namespace lg4c {

wxTextCtrl* limitedEntry(wxDialog* dialog, int width, int maxLength, bool hidden) {
  // The height of -1 leaves it to the platform's default.
  auto* entry = new wxTextCtrl(dialog, wxID_ANY, "", wxDefaultPosition, wxSize(width, -1), hidden ? wxTE_PASSWORD : 0);
  entry->SetMaxLength(maxLength);
  entry->Bind(wxEVT_TEXT_MAXLEN, [dialog](wxCommandEvent&) { dialog->RequestUserAttention(wxUSER_ATTENTION_ERROR); });
  return entry;
}

void warn(wxWindow* parent, const std::string& text) { orvakit::showmessage("Warning", text, wxOK | wxICON_WARNING, parent); }

// EndModal() is valid only inside a modal loop. Otherwise just the return code is set, and the
// dialog stays on the screen.
void endDialog(wxDialog* dialog, int code) {
  if (dialog->IsModal())
    dialog->EndModal(code);
  else
    dialog->SetReturnCode(code);
}

void addLabelled(wxBoxSizer* row, wxWindow* parent, const std::string& label, wxWindow* control) {
  row->Add(new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(label)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  row->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
}

void closeUnlessSending(wxDialog* dialog, wxWindow* send, std::function<void()> finish) {
  dialog->Bind(wxEVT_CLOSE_WINDOW, [send, finish = std::move(finish)](wxCloseEvent& event) {
    // The event is not skipped, so the dialog's standard close handling does not run and `finish`
    // has to end the dialog itself.
    if (send->IsEnabled())
      finish();
    else if (event.CanVeto())
      event.Veto();
  });
}

// The caller must keep the returned subscription, or listening ends. Payloads of another type are
// ignored.
orvakit::Bus::Subscription onVerdict(const std::string& topic, std::function<void(const ServiceVerdict&)> answer) {
  return orvakit::bus().subscribe(topic, [answer = std::move(answer)](const std::any& payload) {
    if (const auto* verdict = std::any_cast<ServiceVerdict>(&payload)) answer(*verdict);
  });
}

}  // namespace lg4c
