#pragma once
// The two preferences: a download cycle at start-up, and the companion's restart after a
// download that brought scans. Ends with 1 when new preferences were stored, else 0.
#include <wx/checkbox.h>
#include <wx/dialog.h>

#include "model/model.h"

namespace lg4c {

class MainFrame;

class PreferenceDialog : public wxDialog {
 public:
  // The parent reads and stores the preferences.
  explicit PreferenceDialog(MainFrame& parent);

  Preferences GetValues() const;

  wxCheckBox* autodownloadBox() const { return autodownload_; }
  wxCheckBox* autostartBox() const { return autostart_; }

 private:
  void OnOK(wxCommandEvent& event);
  void OnCANCEL(wxCommandEvent& event);

  MainFrame& parent_;
  wxCheckBox* autodownload_ = nullptr;
  wxCheckBox* autostart_ = nullptr;
};

}  // namespace lg4c
