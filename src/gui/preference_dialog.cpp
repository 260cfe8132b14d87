/*
 * Builds the preference pages from the stored settings and, on OK, writes back only the groups
 * that differ from them. The constructor takes a snapshot of the data file settings and one of the
 * unattended settings; the pages fill their controls from these, and unattendedValues() and
 * dataFileValues() lay the controls' values over copies of the same snapshots, so a setting
 * without a control passes through unchanged. The start-up and restart boxes have no snapshot:
 * their values are read through the parent when the page is built and again on OK. Until OK, edits
 * live in the controls alone.
 */
#include "gui/preference_dialog.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>

#include <algorithm>

#include "archive/logger_files.h"
#include "gui/dialog_parts.h"
#include "gui/main_frame.h"
#include "model/companion.h"
#include "model/processing.h"
#include "orvakit/gui/main_gui.h"
#include "orvakit/util/log.h"
#include "sensorlib/types.h"

namespace lg4c {

namespace {

// Wrap() takes pixels, so the width is given in DPI-independent units and converted for the
// parent's screen. The text must be UTF-8, and the parent window owns the label.
wxStaticText* wrappedText(wxWindow* parent, const std::string& text, int width) {
  auto* label = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(text));
  label->Wrap(parent->FromDIP(width));
  return label;
}

}  // namespace

// Both snapshots are taken in the initializer list because the page builders called in the body
// already read them.
PreferenceDialog::PreferenceDialog(MainFrame& parent)
    : wxDialog(&parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      parent_(parent),
      stored_(dataFileSettings()),
      unattended_(parent.unattendedSettings()) {
  orvakit::useFrameIcon(this, &parent);
  // The notebook must exist before any page builder runs: each one creates its panel as a child of
  // pages_.
  pages_ = new wxNotebook(this, wxID_ANY);
  pages_->AddPage(generalPage(), "General");
  pages_->AddPage(dataFilesPage(), "Data Files");
  pages_->AddPage(unitsPage(), "Units");
  pages_->AddPage(healthPage(), "Health");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK);
  auto* cancel = new wxButton(this, wxID_CANCEL);
  buttons->Add(ok, 0, wxALL, 4);
  buttons->Add(cancel, 0, wxALL, 4);
  // With Cancel as the default button, Enter does not store anything unless OK has the focus.
  cancel->SetDefault();
  SetDefaultItem(cancel);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(pages_, 1, wxEXPAND | wxALL, 8);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  // Fitting comes after all pages are added, so the dialog is sized for the largest of them.
  SetSizerAndFit(sizer);
  Centre();

  // These handlers do not skip the event, so wxDialog's own handling of the two standard ids does
  // not run and the dialog ends with its own codes, 0 or 1, instead of wxID_OK or wxID_CANCEL.
  ok->Bind(wxEVT_BUTTON, &PreferenceDialog::OnOK, this);
  cancel->Bind(wxEVT_BUTTON, &PreferenceDialog::OnCANCEL, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { endDialog(this, 0); });
}

// When no preferences are stored yet, an empty row stands in for them and each box falls back to
// its value in defaultPrefs. A box is ticked only for a stored 1.
wxWindow* PreferenceDialog::generalPage() {
  auto* page = new wxPanel(pages_);
  const auto current = parent_.getPreferences().value_or(StoreRow{});
  autodownload_ = new wxCheckBox(page, wxID_ANY, "Start downloads automatically on startup");
  autostart_ = new wxCheckBox(page, wxID_ANY, "Automatically restart Plotwell on successful download");
  autodownload_->SetValue(current.integer("autodownload", defaultPrefs.autodownload) == 1);
  autostart_->SetValue(current.integer("autostart", defaultPrefs.autostart) == 1);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (wxCheckBox* box : {autodownload_, autostart_}) sizer->Add(box, 0, wxALL, 8);
  if (!parent_.knowsCompanionProgram()) sizer->Add(wrappedText(page, kUnknownPlotwellNote, 360), 0, wxALL, 10);

  wxArrayString intervals;
  // The entries are added in the order of downloadIntervals(), because the selected index is the
  // only link back to the seconds. 0 reads "Off", 900 reads "15 min" and 10800 reads "3 h".
  for (long long seconds : downloadIntervals())
    intervals.Add(seconds == 0 ? wxString("Off") : seconds < 3600 ? wxString::Format("%lld min", seconds / 60)
                                                                  : wxString::Format("%lld h", seconds / 3600));
  downloadEvery_ = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, intervals);
  const auto& choices = downloadIntervals();
  const auto chosen = std::find(choices.begin(), choices.end(), unattended_.downloadEverySeconds);
  // The distance from the start of the list is the index to select: 3600 stands fourth, so index
  // 3. An interval that is not in the list shows as "Off".
  downloadEvery_->SetSelection(chosen == choices.end() ? 0 : static_cast<int>(chosen - choices.begin()));
  auto* every = new wxBoxSizer(wxHORIZONTAL);
  every->Add(new wxStaticText(page, wxID_ANY, "Download every"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  every->Add(downloadEvery_, 0);
  sizer->Add(every, 0, wxALL, 8);
  notify_ = new wxCheckBox(page, wxID_ANY, "Show a desktop notification when a logger needs attention");
  keepInTray_ = new wxCheckBox(page, wxID_ANY, "Keep running in the tray when the window is closed");
  notify_->SetValue(unattended_.notify);
  keepInTray_->SetValue(unattended_.keepInTray);
  // Without a tray on this desktop the window cannot hide in one.
  keepInTray_->Enable(wxTaskBarIcon::IsAvailable());
  for (wxCheckBox* box : {notify_, keepInTray_}) sizer->Add(box, 0, wxALL, 8);
  page->SetSizer(sizer);
  return page;
}

// 0 has to stay first, since index 0 is what both an unlisted interval and a missing selection
// fall back to. Settings hold seconds and not the index, so adding a choice does not change the
// meaning of a stored one. The texts in generalPage() use whole minutes below an hour and whole
// hours from there on; 5400 would read "1 h".
const std::vector<long long>& PreferenceDialog::downloadIntervals() {
  static const std::vector<long long> seconds{0, 15 * 60, 30 * 60, 3600, 3 * 3600, 6 * 3600, 12 * 3600, 24 * 3600};
  return seconds;
}

// The two lambdas each add a label and then its field, which keeps the two-column table in step;
// the order of the calls is the order of the rows.
wxWindow* PreferenceDialog::healthPage() {
  auto* page = new wxPanel(pages_);
  const orvakit::HealthLimits& limits = unattended_.limits;
  auto* table = new wxFlexGridSizer(2, page->FromDIP(wxSize(10, 6)));
  auto whole = [&](const char* label, int value, int low, int high) {
    auto* spin = new wxSpinCtrl(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, low, high, value);
    table->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    table->Add(spin, 0);
    return spin;
  };
  // Hours run from 1 to 8760, which is 365 days, in steps of half an hour.
  auto hours = [&](const char* label, double value) {
    auto* spin = new wxSpinCtrlDouble(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 8760,
                                      value, 0.5);
    table->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    table->Add(spin, 0);
    return spin;
  };
  batteryWarning_ = whole("Warning at a battery of (%) or less", limits.batteryWarningPercent, 0, 100);
  batteryCritical_ = whole("Critical at a battery of (%) or less", limits.batteryCriticalPercent, 0, 100);
  silentSpacings_ = whole("Warning without new records for (record spacings)", limits.silentSpacings, 1, 1000);
  silentWarningHours_ = hours("... and for at least (hours)", limits.silentWarningHours);
  silentCriticalHours_ = hours("Critical without new records for (hours)", limits.silentCriticalHours);
  failedWarning_ = whole("Warning after failed downloads in a row", limits.failedCyclesWarning, 1, 1000);
  failedCritical_ = whole("Critical after failed downloads in a row", limits.failedCyclesCritical, 1, 1000);
  // Taken from the fields and not from the limits, because a field may show something else than it
  // was given. If a setting of 0.25 hours appears as 1, the pair holds 1, and unattendedValues()
  // can tell an untouched field from an edited one.
  shownHours_ = {silentWarningHours_->GetValue(), silentCriticalHours_->GetValue()};
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(wrappedText(page, "A logger needs attention when:", 400), 0, wxALL, 10);
  sizer->Add(table, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  sizer->Add(wrappedText(page, "A logger whose password the service refuses is critical at once.", 400), 0,
             wxLEFT | wxRIGHT | wxBOTTOM, 10);
  page->SetSizer(sizer);
  return page;
}

// Starts from the snapshot, so the result equals unattended_ when nothing was edited and OnOK()
// can skip the save.
UnattendedSettings PreferenceDialog::unattendedValues() const {
  UnattendedSettings chosen = unattended_;
  // GetSelection() gives -1 when nothing is selected; max() turns that into index 0, "Off". Index
  // 4 gives 10800 seconds.
  chosen.downloadEverySeconds = downloadIntervals().at(static_cast<size_t>(std::max(0, downloadEvery_->GetSelection())));
  chosen.notify = notify_->GetValue();
  chosen.keepInTray = keepInTray_->GetValue();
  chosen.limits.batteryWarningPercent = batteryWarning_->GetValue();
  chosen.limits.batteryCriticalPercent = batteryCritical_->GetValue();
  chosen.limits.silentSpacings = silentSpacings_->GetValue();
  // An hours field left as it opened keeps the exact setting (the field rounds and bounds it).
  if (silentWarningHours_->GetValue() != shownHours_.first) chosen.limits.silentWarningHours = silentWarningHours_->GetValue();
  // Comparing doubles exactly works here because both sides were read from the same field.
  if (silentCriticalHours_->GetValue() != shownHours_.second)
    chosen.limits.silentCriticalHours = silentCriticalHours_->GetValue();
  chosen.limits.failedCyclesWarning = failedWarning_->GetValue();
  chosen.limits.failedCyclesCritical = failedCritical_->GetValue();
  return chosen;
}

// Holds only the three file switches of stored_; its units are on the Units page, and
// dataFileValues() joins the two again.
wxWindow* PreferenceDialog::dataFilesPage() {
  auto* page = new wxPanel(pages_);
  csv_ = new wxCheckBox(page, wxID_ANY, "A CSV file of every record");
  workbook_ = new wxCheckBox(page, wxID_ANY, "A workbook of each year's records");
  plot_ = new wxCheckBox(page, wxID_ANY, "A plot of the last 7 days");
  csv_->SetValue(stored_.csv);
  workbook_->SetValue(stored_.workbook);
  plot_->SetValue(stored_.plot);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(wrappedText(page, "After each download, every logger's folder in " + dataFilesFolder().string() + " keeps:", 360),
             0, wxALL, 10);
  for (wxCheckBox* box : {csv_, workbook_, plot_}) sizer->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  page->SetSizer(sizer);
  return page;
}

wxWindow* PreferenceDialog::unitsPage() {
  auto* page = new wxPanel(pages_);
  auto* shortcuts = new wxBoxSizer(wxHORIZONTAL);
  auto* metric = new wxButton(page, wxID_ANY, "&Metric");
  auto* us = new wxButton(page, wxID_ANY, "&US Customary");
  // The shortcuts only move the choices on this page; the units are stored when OK is pressed.
  // units_ is filled further down, which is early enough because the lambdas read it on a click.
  metric->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseUnits(UnitSystem::metric); });
  us->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseUnits(UnitSystem::usCustomary); });
  shortcuts->Add(metric, 0, wxRIGHT, 6);
  shortcuts->Add(us, 0);

  // Only the preferences with a choice; the list scrolls rather than making the dialog tall.
  auto* list = new wxScrolledWindow(page, wxID_ANY, wxDefaultPosition, page->FromDIP(wxSize(420, 260)), wxVSCROLL);
  auto* table = new wxFlexGridSizer(2, page->FromDIP(wxSize(10, 4)));
  table->AddGrowableCol(1);
  for (const sensorlib::PreferenceType& preference : sensorlib::preferenceTypes()) {
    // A preference with fewer than two options gets no entry in units_. unitChoice() then returns
    // null for it, and its stored value is kept as it is.
    if (preference.options.size() < 2) continue;
    wxArrayString options;
    for (sensorlib::TypeId type : preference.options) options.Add(wxString::FromUTF8(sensorlib::optNames().at(type)));
    auto* choice = new wxChoice(list, wxID_ANY, wxDefaultPosition, wxDefaultSize, options);
    // The stored unit is found by its text, so it has to read exactly like one of the option
    // names. at() throws when the stored units lack the preference.
    choice->SetStringSelection(wxString::FromUTF8(orvakit::valueText(stored_.units.at(preference.name))));
    table->Add(new wxStaticText(list, wxID_ANY, wxString::FromUTF8(preference.name)), 0, wxALIGN_CENTER_VERTICAL);
    table->Add(choice, 1, wxEXPAND);
    // The scrolled window owns the choice; the map only refers to it.
    units_[preference.name] = choice;
  }
  list->SetSizer(table);
  // A horizontal rate of 0 leaves vertical scrolling only. Without a rate the window would not
  // scroll at all.
  list->SetScrollRate(0, page->FromDIP(12));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(wrappedText(page,
                         "The units of the loggers' files and plots and of each download's workbook, for the records "
                         "processed from now on (a download's workbook keeps its usual unit where one is left at its "
                         "default):",
                         400),
             0, wxALL, 10);
  sizer->Add(shortcuts, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  page->SetSizer(sizer);
  return page;
}

wxChoice* PreferenceDialog::unitChoice(const std::string& preference) const {
  const auto found = units_.find(preference);
  return found == units_.end() ? nullptr : found->second;
}

// Replaces every choice on the page, including ones the user had set one by one. The system must
// name a unit for each preference in units_, or at() throws.
void PreferenceDialog::chooseUnits(UnitSystem system) {
  const sensorlib::Preferences units = unitsOf(system);
  for (const auto& [name, choice] : units_) choice->SetStringSelection(wxString::FromUTF8(orvakit::valueText(units.at(name))));
}

// Filled by position: the restart box goes before the start-up box, the reverse of their order on
// the page.
Preferences PreferenceDialog::GetValues() const {
  return {0, autostart_->GetValue() ? 1 : 0, autodownload_->GetValue() ? 1 : 0, ""};
}

DataFileSettings PreferenceDialog::dataFileValues() const {
  DataFileSettings chosen = stored_;
  chosen.csv = csv_->GetValue();
  chosen.workbook = workbook_->GetValue();
  chosen.plot = plot_->GetValue();
  // Units are read back as the text shown, the same text unitsPage() selected them by, so an
  // untouched choice gives the stored unit again.
  for (const auto& [name, choice] : units_) chosen.units[name] = choice->GetStringSelection().utf8_string();
  return chosen;
}

// Saves up to three groups in turn. A group that is refused is logged or reported, and the next
// one is still tried.
void PreferenceDialog::OnOK(wxCommandEvent&) {
  const Preferences chosen = GetValues();
  const auto current = parent_.getPreferences().value_or(StoreRow{});
  bool stored = false;
  try {
    // A box gives 0 or 1, so the fallback of -1 differs from both: a value that was never stored
    // is written even if the user left the default.
    if (chosen.autostart != current.integer("autostart", -1) || chosen.autodownload != current.integer("autodownload", -1))
      stored = parent_.savePreferences(chosen);
  } catch (const std::exception& error) {
    orvakit::log0({"ERROR", "savePreferences", error.what()});  // counts as not stored
  }
  const UnattendedSettings unattended = unattendedValues();
  // Unchanged settings are not sent, since saving them also applies them to the schedule and the
  // tray.
  if (!(unattended == unattended_)) {
    if (parent_.saveUnattendedSettings(unattended))
      stored = true;
    else
      parent_.displayMessage("The schedule, notification and health preferences were not stored: " + Model::lastStoreFailure(),
                             "Preferences", wxOK | wxICON_WARNING);
  }
  const DataFileSettings files = dataFileValues();
  if (!(files == stored_)) {
    try {
      // This save reports failure by throwing, so the flag is set only after it has returned.
      saveDataFileSettings(files);
      stored = true;
    } catch (const std::exception& error) {
      orvakit::logCurrentFailure("saveDataFileSettings");
      parent_.displayMessage(std::string("The data file preferences were not stored: ") + error.what(), "Preferences",
                             wxOK | wxICON_WARNING);
    }
  }
  // The dialog closes even after a failed save; 1 means that at least one group was stored.
  endDialog(this, stored ? 1 : 0);
}

void PreferenceDialog::OnCANCEL(wxCommandEvent&) { endDialog(this, 0); }

}  // namespace lg4c
