#pragma once
// The preferences, on three pages: General (a download cycle at start-up, the companion's
// restart after a download that brought scans), Data Files (which files are kept per logger)
// and Units (the units of those files and plots, with a metric and a US customary shortcut).
// Ends with 1 when something new was stored, else 0.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>

#include <map>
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

 private:
  wxWindow* generalPage();
  wxWindow* dataFilesPage();
  wxWindow* unitsPage();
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
};

}  // namespace lg4c
