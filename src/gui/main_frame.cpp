#include "gui/main_frame.h"

#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <map>

#include "gui/check_list_view.h"
#include "gui/preference_dialog.h"
#include "lg4c/version.h"
#include "orvakit/gui/LG4C/add_dialog.h"
#include "orvakit/gui/LG4C/device_password_dialog.h"
#include "orvakit/gui/LG4C/user_config_dialog.h"
#include "orvakit/gui/about_dialog.h"
#include "orvakit/gui/feedback_dialog.h"
#include "orvakit/gui/images.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/platform/clock.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/timefmt.h"

namespace lg4c {
namespace {

const wxSize kFrameSize(640, 480);

std::map<std::string, std::string> asTextMap(const StoreRow& row) {
  std::map<std::string, std::string> map;
  for (const std::string& column : row.columns()) map[column] = row.text(column);
  return map;
}

}  // namespace

// While a command runs: no second command starts, the commands are greyed, and a cycle shows
// the busy cursor. When it ends, a close request that came meanwhile closes the window.
class MainFrame::Busy {
 public:
  Busy(MainFrame& frame, bool cycle) : frame_(frame) {
    frame_.busy_ = true;
    frame_.setCommandsEnabled(false);
    if (cycle) cursor_.emplace();
  }
  ~Busy() {
    frame_.busy_ = false;
    cursor_.reset();
    frame_.setCommandsEnabled(true);
    if (frame_.closeRequested_) frame_.Destroy();
  }

 private:
  MainFrame& frame_;
  std::optional<wxBusyCursor> cursor_;
};

MainFrame::MainFrame(Controller& controller)
    : MainGUI({title, short_name, icon_name, big_logo, "LG4CDownloader.htb"}, controller.config()),
      controller_(controller) {
  controller_.attachWindow(this);
  // 1. A fixed frame with caption, system menu and close box only.
  Create(nullptr, wxID_ANY, title, wxDefaultPosition, kFrameSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  SetSizeHints(kFrameSize, kFrameSize);
  Centre();
  // 2. The buttons above the list, which loads the subscriptions.
  auto* panel = new wxPanel(this);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  downloadButton_ = new wxButton(panel, wxID_ANY, "Download");
  addButton_ = new wxButton(panel, wxID_ANY, "Add");
  buttons->Add(downloadButton_, 0, wxALL, 3);
  buttons->Add(addButton_, 0, wxALL, 3);
  downloadButton_->SetDefault();
  list_ = new CheckListView(panel, *this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(buttons, 0);
  sizer->Add(list_, 1, wxEXPAND);
  panel->SetSizer(sizer);
  // 3. The icon.
  defaultIcon = orvakit::loadAssetIcon(asset_loc, icon_name);
  if (defaultIcon.IsOk()) SetIcon(defaultIcon);
  // 4. The account and the about box.
  userEmail = controller_.getUserEmail();
  AboutWindow = new orvakit::AboutDialog(this);
  // 5. Menus and the status bar.
  mainmenu = buildMenus();
  SetMenuBar(mainmenu);
  CreateStatusBar();
  // 6. Events.
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
  downloadButton_->Bind(wxEVT_BUTTON, &MainFrame::OnDownload, this);
  addButton_->Bind(wxEVT_BUTTON, &MainFrame::OnAdd, this);
  panel->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnLeftDown, this);
  Bind(wxEVT_LEFT_DOWN, &MainFrame::OnLeftDown, this);
  // The single-instance guard asks a running window to come forward.
  bringToFront_ = orvakit::bus().subscribe("BringToFront",
                                           [this](const std::any&) {
    CallAfter([this] {
      BringToFront();
      Raise();
    });
  });
  Layout();
  // 7.
  enableDownload();
  enableDelete();
  // 8. The silent update check; accepting its offer ends the program here.
  OnCheckSoftwareUpdates();
  if (isQuitting()) return;
  // 9. The start-up cycle, before the window is shown.
  const auto preferences = getPreferences();
  if (preferences && preferences->integer("autodownload") != 0) downloadSubscriptions();
}

MainFrame::~MainFrame() { controller_.attachWindow(nullptr); }

wxMenuBar* MainFrame::buildMenus() {
  auto* bar = new wxMenuBar();
  auto item = [this](wxMenu* menu, const char* label, void (MainFrame::*command)(wxCommandEvent&)) {
    wxMenuItem* added = menu->Append(wxID_ANY, label);
    Bind(wxEVT_MENU, command, this, added->GetId());
    return added;
  };
  auto* file = new wxMenu();
  addItem_ = item(file, "&Add Subscription", &MainFrame::OnAdd);
  deleteItem_ = item(file, "Delete Subscription", &MainFrame::OnDelete);
  item(file, "Change Logger Password...", &MainFrame::OnChangePassword);
  file->AppendSeparator();
  downloadItem_ = item(file, "&Download Data", &MainFrame::OnDownload);
  file->AppendSeparator();
  item(file, "E&xit", &MainFrame::OnExit);
  auto* settings = new wxMenu();
  configItem_ = item(settings, "&User Configuration", &MainFrame::OnConfig);
  settings->AppendSeparator();
  preferencesItem_ = item(settings, "&Preferences", &MainFrame::OnPreferences);
  auto* help = new wxMenu();
  item(help, "&About LG4C Downloader", &MainFrame::OnAbout);
  help->AppendSeparator();
  item(help, "&Contact Orvane", &MainFrame::OnContact);
  wxMenuItem* update = help->Append(wxID_ANY, "Check for &Update");
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { runCommand("OnCheckSoftwareUpdates", [&] { OnCheckSoftwareUpdates(&event); }); },
       update->GetId());
  bar->Append(file, "&File");
  bar->Append(settings, "&Settings");
  bar->Append(help, "&Help");
  return bar;
}

void MainFrame::InitialOpen() {
  if (!userEmail) {
    wxCommandEvent event;
    OnConfig(event);
  }
  userEmail = controller_.getUserEmail();
}

void MainFrame::displayMessage(const std::string& message, const std::string& caption, long style) {
  orvakit::showmessage(caption, message, style, this);
}

void MainFrame::enableDownload() {
  const bool active = !busy_ && controller_.haveActiveSubscriptions();
  downloadItem_->Enable(active);
  downloadButton_->Enable(active);
}

void MainFrame::enableDelete() { deleteItem_->Enable(!busy_ && list_->haveFocusedItem()); }

void MainFrame::setCommandsEnabled(bool enabled) {
  addButton_->Enable(enabled);
  addItem_->Enable(enabled);
  configItem_->Enable(enabled);
  preferencesItem_->Enable(enabled);
  list_->Enable(enabled);
  enableDownload();
  enableDelete();
}

bool MainFrame::subscribe(bool flag, const StoreRow& subscription) {
  const bool stored = controller_.subscribe(flag, subscription);
  if (stored) {
    enableDownload();
    enableDelete();
  }
  return stored;
}

bool MainFrame::deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server) {
  const std::string question = "Are you sure you want to delete " + name + "(" + deviceid + ") on " + server + "?";
  if (orvakit::showmessage("Warning", question, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this) != wxID_YES) return false;
  const bool deleted = controller_.deleteSubscription(deviceid, name, server);
  if (deleted) {
    enableDownload();
    enableDelete();
  }
  return deleted;
}

std::pair<bool, long long> MainFrame::downloadSubscriptions() {
  std::pair<bool, long long> result;
  {
    Busy busy(*this, true);
    cycle_.emplace();
    for (const StoreRow& row : getSubscriptions())
      if (row.integer("enabled") == 1) cycle_->names.push_back(row.text("name").empty() ? row.text("deviceid") : row.text("name"));
    showDownloading(0);
    result = controller_.downloadSubscriptions();
    std::string summary = "Last download " +
                          orvakit::formatTime(orvakit::platform::localTime(std::time(nullptr)), "%I:%M:%S %p") + ": " +
                          std::to_string(cycle_->scans) + " new scans";
    for (size_t i = 0; i < cycle_->failed.size(); ++i) summary += (i == 0 ? "; failed: " : ", ") + cycle_->failed[i];
    SetStatusText(wxString::FromUTF8(summary));
    cycle_.reset();
  }
  list_->updateSubscriptions();
  enableDownload();
  enableDelete();
  return result;
}

void MainFrame::showDownloading(size_t index) {
  if (!cycle_ || index >= cycle_->names.size()) return;
  SetStatusText(wxString::FromUTF8("Downloading " + std::to_string(index + 1) + " of " +
                                   std::to_string(cycle_->names.size()) + ": " + cycle_->names[index]));
}

void MainFrame::subscriptionDownloaded(const SubscriptionOutcome& outcome) {
  if (!cycle_) return;
  cycle_->scans += outcome.scans;
  if (!outcome.failure.empty()) cycle_->failed.push_back(outcome.deviceid);
  showDownloading(++cycle_->done);
}

void MainFrame::runCommand(const char* name, const std::function<void()>& command) {
  if (busy_) return;
  try {
    command();
  } catch (const std::exception& error) {
    orvakit::log0({"ERROR", name, error.what()});
    orvakit::showerror("Error", error.what(), this);
  }
  if (!closeRequested_) downloadButton_->SetDefault();
}

void MainFrame::OnAdd(wxCommandEvent&) {
  runCommand("OnAdd", [this] {
    if (!userEmail) InitialOpen();
    if (!userEmail) return;
    Busy busy(*this, false);
    AddDialog dialog(this, config());
    dialog.CentreOnParent();
    if (dialog.ShowModal() == 1) list_->updateSubscriptions();
  });
  enableDownload();
  enableDelete();
}

void MainFrame::OnDownload(wxCommandEvent&) {
  runCommand("OnDownload", [this] {
    if (!userEmail) InitialOpen();
    if (userEmail) downloadSubscriptions();
  });
}

void MainFrame::OnDelete(wxCommandEvent&) {
  runCommand("OnDelete", [this] {
    Busy busy(*this, false);
    list_->deleteSubscription();
  });
  enableDelete();
}

void MainFrame::OnChangePassword(wxCommandEvent&) {
  runCommand("OnChangePassword", [this] {
    const std::optional<StoreRow> subscription = list_->focusedSubscription();
    if (!subscription) {
      displayMessage("Select the subscription whose logger password changed first.", "Change Logger Password",
                     wxOK | wxICON_INFORMATION);
      return;
    }
    Busy busy(*this, false);
    const std::string server = subscription->text("server");
    const std::string label =
        server == config().defaultEndpoint.url ? config().defaultEndpoint.label : config().testEndpoint.label;
    DevicePasswordDialog dialog(this, *subscription, label, [&](const std::string& password) {
      return controller_.changeDevicePassword(subscription->text("deviceid"), server, password);
    });
    dialog.CentreOnParent();
    dialog.ShowModal();
  });
}

void MainFrame::OnExit(wxCommandEvent&) { Close(); }

void MainFrame::OnClose(wxCloseEvent& event) {
  if (busy_ && event.CanVeto()) {
    // The command in progress finishes its current step first (a cycle: the subscription it downloads).
    closeRequested_ = true;
    event.Veto();
    return;
  }
  Destroy();
}

void MainFrame::OnConfig(wxCommandEvent&) {
  runCommand("OnConfig", [this] {
    Busy busy(*this, false);
    UserConfigDialog dialog(this, asTextMap(getUserConfig()));
    dialog.CentreOnParent();
    dialog.ShowModal();
  });
}

void MainFrame::OnPreferences(wxCommandEvent&) {
  runCommand("OnPreferences", [this] {
    Busy busy(*this, false);
    PreferenceDialog dialog(*this);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != 1) return;
    const auto stored = getPreferences();
    orvakit::log0({"PREFERENCES CHANGED", "Auto-Download=" + std::to_string(stored ? stored->integer("autodownload") : 0),
                   "Auto-Start=" + std::to_string(stored ? stored->integer("autostart") : 0)});
  });
}

void MainFrame::OnAbout(wxCommandEvent&) {
  AboutWindow->CentreOnParent();
  AboutWindow->Show();
}

void MainFrame::OnContact(wxCommandEvent&) {
  runCommand("OnContact", [this] {
    orvakit::log0("Send Feedback");
    auto* dialog = new orvakit::FeedbackDialog(this, config(), std::string(title) + " " + kProgramVersion,
                                               {orvakit::applicationFolder() / "default.log"});
    dialog->CentreOnParent();
    dialog->ShowModal();  // the dialog goes by itself; its outcome is not reported
  });
}

void MainFrame::OnLeftDown(wxMouseEvent& event) {
  enableDownload();
  enableDelete();
  event.Skip();
}

}  // namespace lg4c
