#pragma once
// The modal dialog that subscribes to a logger: device id, device password, endpoint and how
// far back the first download reaches. The request goes to the controller over the bus; the
// dialog ends with 1 once the subscription is stored, with 0 on Cancel or the close box.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <string>

#include "model/model.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/config.h"

namespace lg4c {

class AddDialog : public wxDialog {
 public:
  static constexpr const char* kDefaultMessage =
      "This information is required to subscribe to a\ndevice hosted on the Orvane Data Service.";

  AddDialog(wxWindow* parent, const orvakit::Config& config, const std::string& message = kDefaultMessage);

  // The request map: deviceid, name (empty), password, server (the endpoint's URL), retrieve.
  RequestMap GetValues() const;
  void OnAddSubscriptionResults(const std::string& document, int status, const orvakit::net::Headers& headers, bool valid);

  wxTextCtrl* deviceIdEntry() const { return deviceId_; }
  wxTextCtrl* passwordEntry() const { return password_; }
  wxComboBox* serverChoice() const { return server_; }
  wxComboBox* retrieveChoice() const { return retrieve_; }
  wxButton* subscribeButton() const { return subscribe_; }

 private:
  void OnOK(wxCommandEvent& event);
  void OnCANCEL(wxCommandEvent& event);
  void finish(int code);

  orvakit::Config config_;
  wxTextCtrl* deviceId_ = nullptr;
  wxTextCtrl* password_ = nullptr;
  wxComboBox* server_ = nullptr;
  wxComboBox* retrieve_ = nullptr;
  wxButton* subscribe_ = nullptr;
  orvakit::Bus::Subscription results_;
  orvakit::net::Failure lastFailure_{};  // why the last request reached no answer, if it did not
};

}  // namespace lg4c
