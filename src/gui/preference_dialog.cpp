#include "gui/preference_dialog.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "archive/logger_files.h"
#include "gui/main_frame.h"
#include "model/companion.h"
#include "model/processing.h"
#include "orvakit/gui/LG4C/dialog_parts.h"
#include "orvakit/gui/images.h"
#include "orvakit/util/log.h"
#include "sensorlib/types.h"

namespace lg4c {

namespace {

wxStaticText* wrappedText(wxWindow* parent, const std::string& text, int width) {
  auto* label = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(text));
  label->Wrap(parent->FromDIP(width));
  return label;
}

}  // namespace

PreferenceDialog::PreferenceDialog(MainFrame& parent)
    : wxDialog(&parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      parent_(parent),
      stored_(dataFileSettings()) {
  const wxIcon icon = orvakit::loadAssetIcon(parent.asset_loc, MainFrame::icon_name);
  if (icon.IsOk()) SetIcon(icon);
  pages_ = new wxNotebook(this, wxID_ANY);
  pages_->AddPage(generalPage(), "General");
  pages_->AddPage(dataFilesPage(), "Data Files");
  pages_->AddPage(unitsPage(), "Units");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK);
  auto* cancel = new wxButton(this, wxID_CANCEL);
  buttons->Add(ok, 0, wxALL, 4);
  buttons->Add(cancel, 0, wxALL, 4);
  cancel->SetDefault();
  SetDefaultItem(cancel);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(pages_, 1, wxEXPAND | wxALL, 8);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(sizer);
  Centre();

  ok->Bind(wxEVT_BUTTON, &PreferenceDialog::OnOK, this);
  cancel->Bind(wxEVT_BUTTON, &PreferenceDialog::OnCANCEL, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { endDialog(this, 0); });
}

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
  page->SetSizer(sizer);
  return page;
}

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
  metric->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseUnits(UnitSystem::metric); });
  us->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseUnits(UnitSystem::usCustomary); });
  shortcuts->Add(metric, 0, wxRIGHT, 6);
  shortcuts->Add(us, 0);

  // Only the preferences with a choice; the list scrolls rather than making the dialog tall.
  auto* list = new wxScrolledWindow(page, wxID_ANY, wxDefaultPosition, page->FromDIP(wxSize(420, 260)), wxVSCROLL);
  auto* table = new wxFlexGridSizer(2, page->FromDIP(wxSize(10, 4)));
  table->AddGrowableCol(1);
  for (const sensorlib::PreferenceType& preference : sensorlib::preferenceTypes()) {
    if (preference.options.size() < 2) continue;
    wxArrayString options;
    for (sensorlib::TypeId type : preference.options) options.Add(wxString::FromUTF8(sensorlib::optNames().at(type)));
    auto* choice = new wxChoice(list, wxID_ANY, wxDefaultPosition, wxDefaultSize, options);
    choice->SetStringSelection(wxString::FromUTF8(orvakit::valueText(stored_.units.at(preference.name))));
    table->Add(new wxStaticText(list, wxID_ANY, wxString::FromUTF8(preference.name)), 0, wxALIGN_CENTER_VERTICAL);
    table->Add(choice, 1, wxEXPAND);
    units_[preference.name] = choice;
  }
  list->SetSizer(table);
  list->SetScrollRate(0, page->FromDIP(12));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(wrappedText(page, "The units of the loggers' files and plots, for the records processed from now on:", 400), 0,
             wxALL, 10);
  sizer->Add(shortcuts, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  page->SetSizer(sizer);
  return page;
}

wxChoice* PreferenceDialog::unitChoice(const std::string& preference) const {
  const auto found = units_.find(preference);
  return found == units_.end() ? nullptr : found->second;
}

void PreferenceDialog::chooseUnits(UnitSystem system) {
  const sensorlib::Preferences units = unitsOf(system);
  for (const auto& [name, choice] : units_) choice->SetStringSelection(wxString::FromUTF8(orvakit::valueText(units.at(name))));
}

Preferences PreferenceDialog::GetValues() const {
  return {0, autostart_->GetValue() ? 1 : 0, autodownload_->GetValue() ? 1 : 0, ""};
}

DataFileSettings PreferenceDialog::dataFileValues() const {
  DataFileSettings chosen = stored_;
  chosen.csv = csv_->GetValue();
  chosen.workbook = workbook_->GetValue();
  chosen.plot = plot_->GetValue();
  for (const auto& [name, choice] : units_) chosen.units[name] = choice->GetStringSelection().utf8_string();
  return chosen;
}

void PreferenceDialog::OnOK(wxCommandEvent&) {
  const Preferences chosen = GetValues();
  const auto current = parent_.getPreferences().value_or(StoreRow{});
  bool stored = false;
  try {
    if (chosen.autostart != current.integer("autostart", -1) || chosen.autodownload != current.integer("autodownload", -1))
      stored = parent_.savePreferences(chosen);
  } catch (const std::exception& error) {
    orvakit::log0({"ERROR", "savePreferences", error.what()});  // counts as not stored
  }
  const DataFileSettings files = dataFileValues();
  if (!(files == stored_)) {
    try {
      saveDataFileSettings(files);
      stored = true;
    } catch (const std::exception& error) {
      orvakit::logCurrentFailure("saveDataFileSettings");
      parent_.displayMessage(std::string("The data file preferences were not stored: ") + error.what(), "Preferences",
                             wxOK | wxICON_WARNING);
    }
  }
  endDialog(this, stored ? 1 : 0);
}

void PreferenceDialog::OnCANCEL(wxCommandEvent&) { endDialog(this, 0); }

}  // namespace lg4c
