#pragma once
// The modal form of the account used with the data service: e-mail, password and contact
// details. It checks the entries, sends the account to the controller over the bus and says
// what the service answered; it closes once the account is stored, on Cancel or the close box.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <map>
#include <string>

#include "model/model.h"
#include "orvakit/util/bus.h"

namespace lg4c {

class UserConfigDialog : public wxDialog {
 public:
  static constexpr const char* kDefaultMessage =
      "To interact with the Orvane Data Service, please fill out the form below.\nThis is necessary for the proper "
      "behavior of the subscription service.\n\nStarred fields are required.";

  // `account`: the stored account record by key; missing keys show as empty fields.
  UserConfigDialog(wxWindow* parent, const std::map<std::string, std::string>& account,
                   const std::string& message = kDefaultMessage);

  // The account map from the form, `mobile` always empty.
  RequestMap GetValues() const;
  void OnUserConfigResults(const std::string& document, int status, const orvakit::net::Headers& headers, bool saved);
  void saveUserConfig();

  // The entry of an account key ("email", "password", ...).
  wxTextCtrl* entry(const std::string& key) const { return entries_.at(key); }
  wxButton* submitButton() const { return submit_; }

 private:
  void OnOK(wxCommandEvent& event);
  void OnCANCEL(wxCommandEvent& event);
  void finish(int code);

  std::map<std::string, wxTextCtrl*> entries_;
  wxButton* submit_ = nullptr;
  orvakit::Bus::Subscription results_;
  orvakit::net::Failure lastFailure_{};  // why the last request reached no answer, if it did not
};

}  // namespace lg4c
