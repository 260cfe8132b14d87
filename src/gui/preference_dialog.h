#pragma once
// The preferences, on four pages: General (a download cycle at start-up, the companion's
// restart after a download that brought scans, downloads on a schedule, notifications, the
// tray), Data Files (which files are kept per logger), Units (the units of those files and
// plots, with a metric and a US customary shortcut) and Health (when a logger needs attention).
// Ends with 1 when something new was stored, else 0.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>

#include <map>
#include <utility>
#include <vector>
#include <string>

#include "archive/measurement_archive.h"
#include "model/model.h"

class wxNotebook;

namespace lg4c {

class MainFrame;

class PreferenceDialog : public wxDialog {
 public:
  // The parent reads and stores the preferences.
  explicit PreferenceDialog(MainFrame& parent);

  Preferences GetValues() const;
  DataFileSettings dataFileValues() const;
  UnattendedSettings unattendedValues() const;
  // The choices of "Download every", in seconds (0: off).
  static const std::vector<long long>& downloadIntervals();
  // Sets every unit's choice as the shortcut does.
  void chooseUnits(UnitSystem system);

  wxCheckBox* autodownloadBox() const { return autodownload_; }
  wxCheckBox* autostartBox() const { return autostart_; }
  wxCheckBox* csvBox() const { return csv_; }
  wxCheckBox* workbookBox() const { return workbook_; }
  wxCheckBox* plotBox() const { return plot_; }
  // The choice of a unit preference ("Temperature"); null for one without a choice.
  wxChoice* unitChoice(const std::string& preference) const;
  wxNotebook* pages() const { return pages_; }
  wxChoice* downloadEveryChoice() const { return downloadEvery_; }
  wxCheckBox* notifyBox() const { return notify_; }
  wxCheckBox* keepInTrayBox() const { return keepInTray_; }
  wxSpinCtrl* batteryWarningSpin() const { return batteryWarning_; }

 private:
  wxWindow* generalPage();
  wxWindow* dataFilesPage();
  wxWindow* unitsPage();
  wxWindow* healthPage();
  void OnOK(wxCommandEvent& event);
  void OnCANCEL(wxCommandEvent& event);

  MainFrame& parent_;
  DataFileSettings stored_;
  wxNotebook* pages_ = nullptr;
  wxCheckBox* autodownload_ = nullptr;
  wxCheckBox* autostart_ = nullptr;
  wxCheckBox* csv_ = nullptr;
  wxCheckBox* workbook_ = nullptr;
  wxCheckBox* plot_ = nullptr;
  std::map<std::string, wxChoice*> units_;
  UnattendedSettings unattended_;
  wxChoice* downloadEvery_ = nullptr;
  wxCheckBox* notify_ = nullptr;
  wxCheckBox* keepInTray_ = nullptr;
  wxSpinCtrl* batteryWarning_ = nullptr;
  wxSpinCtrl* batteryCritical_ = nullptr;
  wxSpinCtrl* silentSpacings_ = nullptr;
  wxSpinCtrlDouble* silentWarningHours_ = nullptr;
  wxSpinCtrlDouble* silentCriticalHours_ = nullptr;
  std::pair<double, double> shownHours_;  // what the hours fields showed when the dialog opened
  wxSpinCtrl* failedWarning_ = nullptr;
  wxSpinCtrl* failedCritical_ = nullptr;
};

}  // namespace lg4c
