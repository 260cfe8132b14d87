#pragma once
// The modal form that changes a subscribed logger's stored password: the new password is
// checked with the data service first (as adding a subscription does) and stored only when the
// service accepts it; otherwise the dialog says why and stays open.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <string>

#include "model/model.h"

namespace lg4c {

class DevicePasswordDialog : public wxDialog {
 public:
  // Checks and stores a password; absent when the request was refused before it was made (the
  // refusal has been shown already).
  using ChangePassword = std::function<std::optional<ServiceVerdict>(const std::string& password)>;

  DevicePasswordDialog(wxWindow* parent, const StoreRow& subscription, const std::string& serverLabel,
                       ChangePassword change);

  wxTextCtrl* passwordEntry() const { return password_; }
  wxButton* changeButton() const { return change_; }

 private:
  void OnOK(wxCommandEvent& event);

  std::string deviceId_;
  std::string server_;
  ChangePassword changePassword_;
  wxTextCtrl* password_ = nullptr;
  wxButton* change_ = nullptr;
};

}  // namespace lg4c
