#include "gui/main_frame.h"

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <array>
#include <chrono>
#include <map>
#include <utility>

#include "gui/add_dialog.h"
#include "gui/check_list_view.h"
#include "gui/device_password_dialog.h"
#include "gui/health_look.h"
#include "gui/tray_icon.h"
#include "gui/preference_dialog.h"
#include "gui/subscription_text.h"
#include "gui/user_config_dialog.h"
#include "lg4c/version.h"
#include "orvakit/gui/about_dialog.h"
#include "orvakit/gui/feedback_dialog.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/gui/progress_status_bar.h"
#include "orvakit/platform/clock.h"
#include "orvakit/platform/desktop.h"
#include "orvakit/util/log.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/timefmt.h"

namespace lg4c {
namespace {

// The size at the first start, and the smallest the window can be made.
const wxSize kFrameSize(640, 480);
// How often the timer looks at the schedule.
constexpr int kScheduleCheckMilliseconds = 5000;
// Notifications kept alive at most (older ones have been shown long ago).
constexpr size_t kNoticesKept = 8;
// Where the window's size, place and column widths are kept between runs.
constexpr const char* kGeometryFile = "window.ini";

std::map<std::string, std::string> asTextMap(const StoreRow& row) {
  std::map<std::string, std::string> map;
  for (const std::string& column : row.columns()) map[column] = row.text(column);
  return map;
}

std::string nowText() { return orvakit::formatTime(orvakit::platform::localTime(std::time(nullptr)), "%I:%M:%S %p"); }

// Opened anew for each restore and save. Naming just a local file keeps the toolkit from reading
// or writing settings anywhere else.
std::unique_ptr<wxFileConfig> geometryFile() {
  const wxString file = wxString::FromUTF8((orvakit::applicationFolder() / kGeometryFile).string());
  return std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

}  // namespace

// While a command runs on the window's thread (a dialog, its request): no second command
// starts and the commands are greyed. When it ends, a close request that came meanwhile
// closes the window.
class MainFrame::Busy {
 public:
  // The flag is set before the commands are updated, because enableDownload and
  // enableSelectionItems work out their state from it.
  explicit Busy(MainFrame& frame) : frame_(frame) {
    frame_.busy_ = true;
    frame_.setCommandsEnabled(false);
  }
  // Runs when the command throws, too. The flag falls first, or Download would be worked out as
  // still blocked; closeIfAsked comes last because it may destroy the window.
  ~Busy() {
    frame_.busy_ = false;
    frame_.setCommandsEnabled(true);
    frame_.closeIfAsked();
  }

 private:
  MainFrame& frame_;
};

MainFrame::MainFrame(Controller& controller)
    : MainGUI({title, short_name, icon_name, big_logo, "LG4CDownloader.htb", {kVersionMajor, kVersionMinor, kVersionPatch}},
              controller.config()),
      controller_(controller) {
  controller_.attachWindow(this);
  // 1. A resizable frame with its icon, 640 x 480 at the first start and at least that.
  createFrame(nullptr, wxID_ANY, wxDefaultPosition, kFrameSize, wxDEFAULT_FRAME_STYLE);
  SetMinSize(kFrameSize);
  Centre();
  // 2. The buttons above the list, which loads the subscriptions.
  auto* panel = new wxPanel(this);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  downloadButton_ = new wxButton(panel, wxID_ANY, "Download");
  addButton_ = new wxButton(panel, wxID_ANY, "Add");
  addButton_->SetToolTip("Subscribe to a logger (Ctrl+N)");
  buttons->Add(downloadButton_, 0, wxALL, 3);
  buttons->Add(addButton_, 0, wxALL, 3);
  downloadButton_->SetDefault();
  list_ = new CheckListView(panel, *this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(buttons, 0);
  sizer->Add(list_, 1, wxEXPAND);
  panel->SetSizer(sizer);
  // 3. The account and the about box.
  userEmail = getUserEmail();
  AboutWindow = new orvakit::AboutDialog(this);
  // 4. Menus and the status bar: its text, and a gauge while a cycle runs.
  mainmenu = buildMenus();
  SetMenuBar(mainmenu);
  statusBar_ = new orvakit::ProgressStatusBar(this);
  SetStatusBar(statusBar_);
  statusBar_->SetFieldsCount(3);
  showGauge(false);
  statusBar_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    showGauge(statusBar_->gauge()->IsShown());  // the second field's share follows the width
  });
  showDownloadButtonAs(false);
  addRowCommands();
  // 5. Events.
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
  downloadButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    if (downloading())
      cancelDownload();
    else
      OnDownload(event);
  });
  addButton_->Bind(wxEVT_BUTTON, &MainFrame::OnAdd, this);
  panel->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnLeftDown, this);
  Bind(wxEVT_LEFT_DOWN, &MainFrame::OnLeftDown, this);
  // The single-instance guard asks a running window to come forward.
  followBringToFront();
  Layout();
  restoreGeometry();
  // 6. The commands as the store allows them, and the first steps.
  enableDownload();
  enableSelectionItems();
  showFirstStepsHint();
  // 7. Unattended work: the schedule's timer, the tray, the loggers' health.
  applyUnattendedSettings();
  scheduleTimer_.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { checkSchedule(); }, scheduleTimer_.GetId());
  scheduleTimer_.Start(kScheduleCheckMilliseconds);
  refreshHealth();
  // 8. The silent update check; accepting its offer ends the program here. The start-up cycle
  // starts once the window is shown (startupDownload).
  OnCheckSoftwareUpdates();
}

MainFrame::~MainFrame() {
  scheduleTimer_.Stop();
  if (tray_) tray_->RemoveIcon();
  // From here on the controller has no window to deliver to, so what a cycle still reports does
  // not reach a destroyed frame.
  controller_.attachWindow(nullptr);
}

void MainFrame::applyUnattendedSettings() {
  unattended_ = unattendedSettings();
  const DownloadSchedule::Seconds interval{unattended_.downloadEverySeconds};
  if (interval != schedule_.interval()) schedule_.setInterval(interval, clock_());
  if (!tray_ && wxTaskBarIcon::IsAvailable()) {
    tray_ = std::make_unique<TrayIcon>(TrayIcon::Commands{
        [this] { showFromTray(); },
        [this] {
          wxCommandEvent event;
          OnDownload(event);
        },
        [this] { quit(); },
        [this] { return !busy_ && !downloading(); }});
    tray_->showHealth(overallHealth(health_), healthSummary(health_));
  }
  showUnattendedText();
}

bool MainFrame::saveUnattendedSettings(const UnattendedSettings& settings) {
  const bool saved = controller_.model().saveUnattendedSettings(settings);
  applyUnattendedSettings();
  refreshHealth();  // the limits may have changed
  return saved;
}

// The interval is set again, though unchanged, so that the schedule starts from a reading of the
// new clock instead of comparing it with one of the old.
void MainFrame::setScheduleClock(std::function<ClockReading()> clock) {
  clock_ = std::move(clock);
  schedule_.setInterval(schedule_.interval(), clock_());
  showUnattendedText();
}

void MainFrame::checkSchedule() {
  showUnattendedText();
  // Nothing is marked as done on a skipped tick: the schedule is asked again at the next one, five
  // seconds later.
  if (downloading() || busy_ || closeRequested_) return;  // the running one ends first
  const ClockReading now = clock_();
  switch (schedule_.due(now)) {
    case DownloadSchedule::Due::Cycle:
      if (!userEmail || !haveActiveSubscriptions()) {
        schedule_.cycleStarted(now);  // nothing to download: the count starts again
        break;
      }
      orvakit::log0({"Scheduled download", "every " + std::to_string(schedule_.interval().count()) + " s"});
      // True only if the cycle really started. The flag can be set after the start because the
      // cycle's reports come on this same thread, and so not before this handler has returned.
      unattendedCycle_ = downloadSubscriptions();
      break;
    case DownloadSchedule::Due::Retry: {
      std::vector<StoreRow> rows;
      for (const StoreRow& row : getSubscriptions()) {
        // A logger is identified by its id together with its server, as the same id may be
        // subscribed on both. Rows are read afresh, so a subscription disabled or deleted since
        // the failure is not retried.
        const SubscriptionKey key{row.text("deviceid"), row.text("server")};
        const auto& retries = schedule_.retries();
        if (row.integer("enabled") == 1 && std::find(retries.begin(), retries.end(), key) != retries.end()) rows.push_back(row);
      }
      if (rows.empty()) {
        // Nothing is left to retry, so the attempt is reported as ended without failures, as no
        // cycleEnded will do it.
        schedule_.attemptEnded(now, {});
        break;
      }
      orvakit::log0({"Scheduled retry", std::to_string(rows.size()) + " subscriptions"});
      unattendedCycle_ = downloadSubscriptions(rows, true);
      break;
    }
    case DownloadSchedule::Due::Nothing: break;
  }
}

// Joins two optional parts, for example "Next download at 14:30  |  All 3 loggers OK". The
// separator appears only when both are there, and the text is empty when neither is.
wxString MainFrame::unattendedText() const {
  std::string text;
  if (const auto next = schedule_.nextCycleAt(clock_())) {
    const std::time_t at = std::chrono::system_clock::to_time_t(*next);
    text = "Next download at " + orvakit::formatTime(orvakit::platform::localTime(at), "%H:%M");
  }
  const std::string summary = healthSummary(health_);
  if (!summary.empty()) text += (text.empty() ? "" : "  |  ") + summary;
  return wxString::FromUTF8(text);
}

void MainFrame::showUnattendedText() {
  const wxString text = unattendedText();
  // Called at every timer tick; an unchanged text leaves the status bar alone.
  if (statusBar_->GetStatusText(1) == text) return;
  SetStatusText(text, 1);
  showGauge(statusBar_->gauge()->IsShown());  // the field fits its new text
}

void MainFrame::refreshHealth() {
  std::vector<SubscriptionHealth> changes;
  // The schedule's clock: a logger's silence is measured on the clock the downloads follow.
  const orvakit::OrvaSeconds now = orvakit::orvaSecondsAt(std::chrono::system_clock::to_time_t(clock_().wall));
  try {
    changes = controller_.takeHealthChanges(now);
    health_ = controller_.subscriptionHealth(now);
  } catch (const std::exception& error) {
    orvakit::log0({"ERROR", "refreshHealth", error.what()});  // the last known health stays shown
    return;
  }
  list_->setHealth(health_);
  if (tray_) tray_->showHealth(overallHealth(health_), healthSummary(health_));
  showUnattendedText();
  // Switched off, the changes still count as announced: turning notifications on later does
  // not bring old news.
  if (unattended_.notify)
    for (const SubscriptionHealth& change : changes) announce(change);
}

void MainFrame::announce(const SubscriptionHealth& change) {
  const std::string text = alertText(change);
  orvakit::log0({"HEALTH", change.deviceid, change.server, healthStateName(change.health.state), change.health.reason});
  // The hook hears of the change before the notification is tried, and so even when the desktop
  // shows none.
  if (alertHook_) alertHook_(change, text);
  auto notice = std::make_unique<wxNotificationMessage>(title, wxString::FromUTF8(text), this);
  notice->SetFlags(change.health.state == HealthState::Critical  ? wxICON_ERROR
                   : change.health.state == HealthState::Warning ? wxICON_WARNING
                                                                 : wxICON_INFORMATION);
  {
    wxLogNull quiet;  // a desktop without a notification service shows no box instead
    if (!notice->Show()) orvakit::log0({"Notification not shown", text});
  }
  notices_.push_back(std::move(notice));
  // The ninth notice pushes out the oldest, which is at the front.
  if (notices_.size() > kNoticesKept) notices_.erase(notices_.begin());
}

void MainFrame::showFromTray() {
  inTray_ = false;
  Show();
  // A window that was minimized before it was hidden would otherwise come back minimized.
  Iconize(false);
  Raise();
}

void MainFrame::quit() {
  // Set before Close, since OnClose would otherwise just hide the window in the tray when that
  // setting is on.
  quitting_ = true;
  Close();
}

wxMenuBar* MainFrame::buildMenus() {
  auto* bar = new wxMenuBar();
  auto item = [this](wxMenu* menu, const char* label, const char* help, void (MainFrame::*command)(wxCommandEvent&)) {
    return appendMenuItem(menu, label, help, handler(command));
  };
  auto* file = new wxMenu();
  addItem_ = item(file, "&Add Subscription\tCtrl+N", "Subscribe to a logger", &MainFrame::OnAdd);
  deleteItem_ = item(file, "De&lete Subscription\tDel", "Delete the selected subscription", &MainFrame::OnDelete);
  passwordItem_ = item(file, "Change Logger &Password...", "Store a new password for the selected subscription's logger",
                       &MainFrame::OnChangePassword);
  file->AppendSeparator();
  downloadItem_ = item(file, "&Download Data\tF5", "Download the enabled subscriptions now", &MainFrame::OnDownload);
  cancelItem_ = item(file, "&Cancel Download", "Stop after the logger in progress is saved", &MainFrame::OnCancelDownload);
  item(file, "&Open Auto Import Folder", "Show the folder the documents and workbooks are saved in",
       &MainFrame::OnOpenAutoImport);
  file->AppendSeparator();
  item(file, "E&xit\tCtrl+Q", "Close the program", &MainFrame::OnExit);
  auto* settings = new wxMenu();
  configItem_ = item(settings, "&User Configuration", "Your account with the data service", &MainFrame::OnConfig);
  settings->AppendSeparator();
  preferencesItem_ = item(settings, "&Preferences", "Download at start-up, companion restart", &MainFrame::OnPreferences);
  auto* help = new wxMenu();
  appendMenuItem(help, "&About LG4C Downloader", "", &MainGUI::OnAbout);
  help->AppendSeparator();
  item(help, "&Contact Orvane", "Send feedback with the program's log", &MainFrame::OnContact);
  item(help, "Check for &Update", "Look for a newer version", &MainFrame::OnCheckForUpdate);
  bar->Append(file, "&File");
  bar->Append(settings, "&Settings");
  bar->Append(help, "&Help");
  return bar;
}

// The row menu. Commands of other features are added here, each a label, an action and when
// it is enabled.
void MainFrame::addRowCommands() {
  auto idle = [this](const StoreRow&) { return !busy_ && !downloading(); };
  // Passes a list of one row, which makes this a partial download: it does not restart the
  // schedule's count, and its failures are not handed to the schedule.
  list_->addRowCommand({[](const StoreRow&) { return std::string("Download This &Logger Now"); },
                        [this](const StoreRow& row) { runCommand("downloadOne", [&] { downloadSubscriptions({{row}}); }); },
                        idle});
  // The label is worked out for the row it is opened on and names the opposite of its present
  // state. Unlike its neighbours this command is available during a download.
  list_->addRowCommand({[](const StoreRow& row) { return std::string(row.integer("enabled") == 1 ? "&Disable" : "&Enable"); },
                        [this](const StoreRow& row) {
                          if (subscribe(row.integer("enabled") != 1, row)) list_->updateSubscriptions();
                        },
                        [this](const StoreRow&) { return !busy_; }});
  list_->addRowCommand({[](const StoreRow&) { return std::string("De&tails..."); },
                        [this](const StoreRow& row) { list_->displayDetails(row); }});
  list_->addRowCommand({[](const StoreRow&) { return std::string("Plot Last 7 Da&ys..."); },
                        [this](const StoreRow& row) { showPlot(row); }});
  list_->addRowCommand({[](const StoreRow&) { return std::string("Change Logger &Password..."); },
                        [this](const StoreRow& row) { changeLoggerPassword(row); }, idle});
  list_->addRowCommand({[](const StoreRow&) { return std::string("De&lete..."); },
                        [this](const StoreRow&) {
                          wxCommandEvent event;
                          OnDelete(event);
                        },
                        idle});
  list_->addRowCommand({[](const StoreRow&) { return std::string("&Open Auto Import Folder"); },
                        [this](const StoreRow&) {
                          wxCommandEvent event;
                          OnOpenAutoImport(event);
                        },
                        {},
                        true});
}

// Asks for the account when none is known. The form can be cancelled, so callers that need an
// account must test userEmail again afterwards.
void MainFrame::InitialOpen() {
  if (!userEmail) {
    waitUntilActive();
    wxCommandEvent event;
    OnConfig(event);
  }
  userEmail = getUserEmail();
  showFirstStepsHint();
}

void MainFrame::waitUntilActive() {
  // Under a window manager a form opened before the window it belongs to is managed opens behind
  // it, and the keyboard goes to the window. Only the toolkit's own window events run meanwhile
  // (mapping, painting, activation): no user input, no cycle's delivery.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The program's main loop may not be running yet, so a temporary one is made active to dispatch
  // events. The two-second limit keeps a window that never becomes active from holding up the
  // program.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (IsShown() && !IsActive() && std::chrono::steady_clock::now() < deadline) {
    loop.YieldFor(wxEVT_CATEGORY_UI);
    wxMilliSleep(10);
  }
}

std::optional<std::string> MainFrame::getUserEmail() {
  auto email = controller_.model().getUserEmail();
  if (!email && !Model::lastStoreFailure().empty())
    SetStatusText(wxString::FromUTF8("The account cannot be read from the store: " + Model::lastStoreFailure()));
  return email;
}

bool MainFrame::savePreferences(const Preferences& preferences) {
  const bool saved = controller_.savePreferences(preferences);
  if (!saved) orvakit::showerror("Preferences", "The preferences were not saved: " + Model::lastStoreFailure(), this);
  return saved;
}

void MainFrame::displayMessage(const std::string& message, const std::string& caption, long style) {
  orvakit::showmessage(caption, message, style, this);
}

void MainFrame::enableDownload() {
  const bool active = !busy_ && !downloading() && haveActiveSubscriptions();
  downloadItem_->Enable(active);
  downloadButton_->Enable(active || downloading());
  cancelItem_->Enable(downloading() && !cancelRequested_);
}

void MainFrame::enableSelectionItems() {
  const bool enable = !busy_ && !downloading() && list_->haveFocusedItem();
  deleteItem_->Enable(enable);
  passwordItem_->Enable(enable);
}

// Passing true does not force everything on: the download and selection commands are worked out
// from busy_, downloading() and the list. Those must be up to date before this is called.
void MainFrame::setCommandsEnabled(bool enabled) {
  addButton_->Enable(enabled);
  addItem_->Enable(enabled);
  configItem_->Enable(enabled);
  preferencesItem_->Enable(enabled);
  enableDownload();
  enableSelectionItems();
}

bool MainFrame::subscribe(bool flag, const StoreRow& subscription) {
  const bool stored = controller_.model().subscribe(flag, subscription);
  if (stored) {
    enableDownload();
    enableSelectionItems();
  } else {
    orvakit::showerror("Warning",
                       "The subscription of " + displayName(subscription) + " could not be " +
                           (flag ? "enabled" : "disabled") + ": " + Model::lastStoreFailure(),
                       this);
  }
  return stored;
}

bool MainFrame::deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server) {
  // The server by the name the list shows: a long address would stretch the box past the window.
  const std::string question = "Are you sure you want to delete " + name + " (" + deviceid + ") on " +
                               endpointLabel(server, config()) + "?";
  // No is the default button, so pressing Enter deletes nothing.
  if (orvakit::showmessage("Warning", question, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this) != wxID_YES) return false;
  const bool deleted = controller_.deleteSubscription(deviceid, name, server);
  if (deleted) {
    enableDownload();
    enableSelectionItems();
    showFirstStepsHint();
  } else {
    orvakit::showerror("Warning", "The subscription of " + (name.empty() ? deviceid : name) +
                                      " could not be deleted: " + Model::lastStoreFailure(),
                       this);
  }
  return deleted;
}

bool MainFrame::downloadSubscriptions(std::optional<std::vector<StoreRow>> only, bool retry) {
  const bool wholeCycle = !only;
  if (!controller_.downloadSubscriptions(std::move(only), retry)) return false;
  // A cycle over every subscription, by hand too, starts the schedule's count again.
  if (wholeCycle) schedule_.cycleStarted(clock_());
  cycleCountsForSchedule_ = wholeCycle || retry;
  passingFailures_.clear();
  cycle_ = CycleReport{};
  cancelRequested_ = false;
  showDownloadButtonAs(true);
  setCommandsEnabled(false);
  showCycleProgress();
  return true;
}

void MainFrame::startupDownload() {
  const auto preferences = getPreferences();
  // Without an enabled subscription there is nothing to do, and nothing to show.
  if (preferences && preferences->integer("autodownload") != 0 && haveActiveSubscriptions()) {
    orvakit::log0({"Start-up download", "the window is shown"});
    downloadSubscriptions();
  }
}

void MainFrame::OnCancelDownload(wxCommandEvent&) { cancelDownload(); }

// This is a request, not the end: the subscription in progress is finished, and the window returns
// to normal in cycleEnded. Both ways to cancel are greyed meanwhile.
void MainFrame::cancelDownload() {
  if (!downloading()) return;
  controller_.cancelDownload();
  cancelRequested_ = true;
  cancelItem_->Enable(false);
  downloadButton_->Enable(false);
  showCycleProgress();
}

void MainFrame::cycleStarted(const std::vector<StoreRow>& subscriptions) {
  if (!cycle_) return;
  cycle_->rows = subscriptions;
  showCycleProgress();
}

void MainFrame::subscriptionStarted(size_t index) {
  if (!cycle_) return;
  cycle_->current = index;
  showCycleProgress();
}

void MainFrame::subscriptionDone(const SubscriptionOutcome& outcome) {
  if (!cycle_) return;
  cycle_->scans += outcome.scans;
  // The id stands in for the name if no row of the cycle matches both id and server.
  std::string name = outcome.deviceid;
  for (const StoreRow& row : cycle_->rows)
    if (row.text("deviceid") == outcome.deviceid && row.text("server") == outcome.server) name = displayName(row);
  // Collected for the schedule, which receives them in cycleEnded and names them again when a
  // retry is due.
  if (outcome.passing) passingFailures_.emplace_back(outcome.deviceid, outcome.server);
  if (outcome.failure.empty()) {
    list_->setOutcome(outcome.deviceid, outcome.server,
                      {false, "downloaded at " + nowText() + ", " + std::to_string(outcome.scans) + " new scans"});
  } else {
    cycle_->failed.push_back(name + " (" + outcome.failure + ")");
    list_->setOutcome(outcome.deviceid, outcome.server, {true, outcome.failure});
  }
  // Failed subscriptions count as done too, so the gauge reaches its end: with three rows and one
  // failure, done is 3 and the failed list holds one entry.
  ++cycle_->done;
  showCycleProgress();
}

void MainFrame::cycleMessage(const std::string& message, const std::string& caption, int style) {
  // The cycle goes on meanwhile; a closing window shows nothing more.
  if (closeRequested_) return;
  // A scheduled cycle leaves no box waiting for someone who is away: the failure is in the
  // rows, the status bar and the loggers' health (and its notification).
  if (unattendedCycle_) {
    orvakit::log0({"Scheduled download", caption, message});
    return;
  }
  // The box has its own event loop, in which the cycle may end or a close may be requested. The
  // count holds the window until the box has returned; it is a number and not a flag because
  // another message can open a second box over the first.
  ++openBoxes_;
  controller_.displayMessage(message, caption, style);
  --openBoxes_;
  closeIfAsked();
}

void MainFrame::closeIfAsked() {
  // Never while a box or dialog of its own is open: it would go with the window under its feet.
  if (closeRequested_ && !busy_ && openBoxes_ == 0 && !downloading()) Destroy();
}

void MainFrame::cycleEnded(std::pair<bool, long long> /*result*/, const std::string& failure, bool stopped) {
  // The report is copied and cycle_ cleared first, so that later progress updates do nothing and
  // the window no longer counts as inside a cycle.
  const CycleReport report = cycle_.value_or(CycleReport{});
  cycle_.reset();
  // Read and cleared in one step, so that a later cycle started by hand is not taken for a
  // scheduled one and robbed of its boxes.
  const bool unattended = std::exchange(unattendedCycle_, false);
  showGauge(false);
  showDownloadButtonAs(false);
  // Nothing is reported in a closing window. closeIfAsked tests downloading(), so the controller
  // must have ended the cycle before it calls this.
  if (closeRequested_) {
    closeIfAsked();
    return;
  }
  if (cycleCountsForSchedule_) schedule_.attemptEnded(clock_(), passingFailures_);
  std::string summary = (stopped ? "Download cancelled " : "Last download ") + nowText() + ": " +
                        std::to_string(report.scans) + " new scans";
  // With five subscriptions and a stop after the second, this adds "; 3 left for the next
  // download".
  if (stopped && report.done < report.rows.size())
    summary += "; " + std::to_string(report.rows.size() - report.done) + " left for the next download";
  for (size_t i = 0; i < report.failed.size(); ++i) summary += (i == 0 ? "; failed: " : ", ") + report.failed[i];
  if (!failure.empty()) summary += "; the download failed: " + failure;
  SetStatusText(wxString::FromUTF8(summary));
  // From now on the first-steps hint stays away, as it would overwrite this summary.
  cycleReported_ = true;
  list_->updateSubscriptions();
  // Open plots read the archive again, since the cycle may have added measurements to it.
  for (PlotFrame* plot : openPlots()) plot->reload();
  refreshHealth();
  setCommandsEnabled(true);
  downloadButton_->SetDefault();
  // The box comes last: it blocks until it is answered, and by then the window behind it is up to
  // date. After a scheduled cycle the status bar alone carries the failure.
  if (!failure.empty() && !unattended) orvakit::showerror("Download", "The download failed: " + failure, this);
}

void MainFrame::showDownloadButtonAs(bool cancel) {
  downloadButton_->SetLabel(cancel ? "Cancel" : "Download");
  downloadButton_->SetToolTip(cancel ? "Stop after the logger in progress is saved"
                                     : "Download the records of the checked loggers now (F5)");
  // The two labels differ in width, so the row of buttons is laid out again.
  downloadButton_->GetContainingSizer()->Layout();
}

void MainFrame::showCycleProgress() {
  if (!cycle_) return;
  wxGauge* gauge = statusBar_->gauge();
  // The rows are unknown until cycleStarted, so the range is kept at 1 or more.
  gauge->SetRange(static_cast<int>(std::max<size_t>(cycle_->rows.size(), 1)));
  gauge->SetValue(static_cast<int>(cycle_->done));
  showGauge(true);
  std::string text = "Starting the download...";
  // A position outside the rows means that no subscription is in progress. Otherwise closing takes
  // precedence over cancelling, and cancelling over plain progress; position 1 of three rows reads
  // "Downloading 2 of 3".
  if (cycle_->current < cycle_->rows.size()) {
    const std::string name = displayName(cycle_->rows[cycle_->current]);
    if (closeRequested_)
      text = "Closing: finishing " + name + " first, so that nothing is lost...";
    else if (cancelRequested_)
      text = "Cancelling: finishing " + name + " first...";
    else
      text = "Downloading " + std::to_string(cycle_->current + 1) + " of " + std::to_string(cycle_->rows.size()) + ": " + name;
  } else if (closeRequested_) {
    text = "Closing...";
  }
  SetStatusText(wxString::FromUTF8(text));
}

void MainFrame::showGauge(bool shown) {
  // The gauge's field takes room only while a cycle runs. The schedule and the loggers' health
  // have the second field.
  const wxString unattended = statusBar_->GetStatusText(1);
  // At most half the bar, so that the last download's outcome keeps room beside it.
  const int unattendedWidth =
      unattended.empty() ? 0
                         : std::min(statusBar_->GetTextExtent(unattended).x + FromDIP(16), statusBar_->GetSize().x / 2);
  statusBar_->SetStatusWidths(3, std::array<int, 3>{-1, unattendedWidth, shown ? 150 : 0}.data());
  statusBar_->gauge()->Show(shown);
  statusBar_->placeGauge();
}

void MainFrame::showFirstStepsHint() {
  // The hint shares the message field with the cycle's progress and report, so it gives way to
  // both.
  if (cycleReported_ || cycle_) return;
  std::string hint;
  if (!userEmail)
    hint = "To start, register your account (Settings > User Configuration), then add a logger with Add.";
  else if (list_->GetItemCount() == 0)
    hint = "Add a logger with Add (Ctrl+N); its records are then downloaded with Download (F5).";
  // With an account and at least one logger the hint is empty, which clears an earlier one.
  SetStatusText(wxString::FromUTF8(hint));
}

// The common gate of the commands: it refuses while another one is busy, and turns an exception
// into a log line and a box instead of letting it reach the event loop. It does not set busy_
// itself; commands that open a dialog create a Busy inside.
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
  if (downloading()) return;
  runCommand("OnAdd", [this] {
    // The account form goes through runCommand as well, so it must be opened before Busy is
    // created; with busy_ set it would be refused silently.
    if (!userEmail) InitialOpen();
    if (!userEmail) return;
    Busy busy(*this);
    AddDialog dialog(this, config());
    dialog.CentreOnParent();
    if (dialog.ShowModal() == 1) list_->updateSubscriptions();
  });
  enableDownload();
  enableSelectionItems();
  showFirstStepsHint();
}

void MainFrame::OnDownload(wxCommandEvent&) {
  if (downloading()) return;
  // No Busy here: the cycle runs on its own thread, and the commands are greyed because
  // downloading() is true.
  runCommand("OnDownload", [this] {
    if (!userEmail) InitialOpen();
    if (userEmail) downloadSubscriptions();
  });
}

void MainFrame::OnDelete(wxCommandEvent&) {
  if (downloading()) return;
  runCommand("OnDelete", [this] {
    Busy busy(*this);
    list_->deleteSubscription();
  });
  enableSelectionItems();
}

void MainFrame::OnChangePassword(wxCommandEvent&) {
  const std::optional<StoreRow> subscription = list_->focusedRow();
  if (!subscription) {
    displayMessage("Select the subscription whose logger password changed first.", "Change Logger Password",
                   wxOK | wxICON_INFORMATION);
    return;
  }
  // The row menu calls changeLoggerPassword directly with its own row; the menu bar has to find
  // the focused one first.
  changeLoggerPassword(*subscription);
}

void MainFrame::changeLoggerPassword(const StoreRow& subscription) {
  if (downloading()) return;
  runCommand("changeLoggerPassword", [&] {
    Busy busy(*this);
    const std::string server = subscription.text("server");
    const std::string label =
        server == config().defaultEndpoint.url ? config().defaultEndpoint.label : config().testEndpoint.label;
    // The callback holds references to local variables, which is sound because ShowModal returns
    // before they go out of scope.
    DevicePasswordDialog dialog(this, subscription, label, [&](const std::string& password) {
      return controller_.changeDevicePassword(subscription.text("deviceid"), server, password);
    });
    dialog.CentreOnParent();
    dialog.ShowModal();
  });
}

void MainFrame::showPlot(const StoreRow& subscription) {
  const std::string deviceid = subscription.text("deviceid");
  // One plot window per device id: a second request refreshes the open one and brings it forward.
  for (PlotFrame* plot : openPlots()) {
    if (plot->deviceid() != deviceid) continue;
    plot->reload();
    plot->Raise();
    return;
  }
  const std::string logger = displayName(subscription) + " (" + deviceid + ")";
  // The loader is kept by the plot and runs again on reload, long after this method has returned,
  // so it captures copies. It opens the archive afresh on each run and so sees records added
  // since.
  auto* plot = new PlotFrame(this, deviceid, logger, [deviceid, logger] {
    // Looking makes no archive: one is made by the first download that brings records.
    const std::filesystem::path file = MeasurementArchive::defaultFile();
    std::optional<MeasurementArchive> archive;
    if (std::filesystem::exists(file)) archive.emplace(file);
    if (!archive || !archive->logger(deviceid)) throw ArchiveError("No measurements of " + logger + " are archived yet.");
    return quickPlotData(*archive, deviceid, 7);
  });
  // Held weakly: a plot can be closed by the user at any time, and its reference then becomes
  // null.
  plots_.emplace_back(plot);
  plot->Show();
}

std::vector<PlotFrame*> MainFrame::openPlots() const {
  std::vector<PlotFrame*> open;
  for (const wxWeakRef<PlotFrame>& plot : plots_)
    if (plot && !plot->IsBeingDeleted()) open.push_back(plot.get());
  return open;
}

void MainFrame::OnExit(wxCommandEvent&) { Close(); }

void MainFrame::OnClose(wxCloseEvent& event) {
  // Hiding in the tray needs a close that can be refused. A forced one, or one from quit(), goes
  // on to end the program.
  if (unattended_.keepInTray && tray_ && !quitting_ && event.CanVeto()) {
    // The program goes on in the tray: the schedule keeps downloading.
    saveGeometry();
    inTray_ = true;
    Hide();
    event.Veto();
    return;
  }
  // Saved at the first request only; repeated ones while the window waits to close do not write it
  // again.
  if (!closeRequested_) saveGeometry();
  const bool boxOpen = busy_ || openBoxes_ > 0;
  if (downloading() || boxOpen) {
    // A cycle finishes the subscription in progress (saved and recorded) and stops; an open
    // dialog or box returns first. Then the window closes (closeIfAsked).
    closeRequested_ = true;
    if (downloading()) {
      controller_.cancelDownload();
      showCycleProgress();
    }
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
    // A forced close (the session ends). The window's own dialogs end now and it goes once
    // they have returned; without one it goes at once, and the program waits for the cycle's
    // thread as it ends.
    if (boxOpen) {
      // EndModal only asks each dialog's loop to end. The dialogs return after this handler has,
      // and closeIfAsked then destroys the window.
      for (wxWindow* open : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(open); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
      Hide();
      return;
    }
  }
  // Reached when nothing is open or running, or on a forced close with no box open.
  Destroy();
}

void MainFrame::OnConfig(wxCommandEvent&) {
  if (downloading()) return;
  runCommand("OnConfig", [this] {
    Busy busy(*this);
    UserConfigDialog dialog(this, asTextMap(getUserConfig()));
    dialog.CentreOnParent();
    dialog.ShowModal();
  });
}

void MainFrame::OnPreferences(wxCommandEvent&) {
  if (downloading()) return;
  runCommand("OnPreferences", [this] {
    Busy busy(*this);
    PreferenceDialog dialog(*this);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != 1) return;
    // Read back from the store, so the log shows what was saved and not what was entered.
    const auto stored = getPreferences();
    orvakit::log0({"PREFERENCES CHANGED", "Auto-Download=" + std::to_string(stored ? stored->integer("autodownload") : 0),
                   "Auto-Start=" + std::to_string(stored ? stored->integer("autostart") : 0)});
  });
}

void MainFrame::OnCheckForUpdate(wxCommandEvent& event) {
  runCommand("OnCheckSoftwareUpdates", [&] { OnCheckSoftwareUpdates(&event); });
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

void MainFrame::OnOpenAutoImport(wxCommandEvent&) {
  const std::filesystem::path folder = orvakit::autoImportFolder();
  // A failure to create the folder is not reported by itself: opening it then fails, and that is
  // shown.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (!orvakit::platform::openFolder(folder)) {
    orvakit::log0({"cannot open", folder});
    orvakit::showerror("Auto Import Folder", "The folder " + folder.string() + " could not be opened.", this);
  }
}

void MainFrame::OnLeftDown(wxMouseEvent& event) {
  enableDownload();
  enableSelectionItems();
  // Skip passes the click on, so the toolkit's own handling still takes place.
  event.Skip();
}

void MainFrame::restoreGeometry() {
  wxLogNull quiet;  // an unreadable file means the first start's geometry, nothing to tell
  const auto file = geometryFile();
  long width = 0, height = 0, x = 0, y = 0;
  // Without both sizes the stored place is not used either, and the centred first-start window
  // stays.
  if (file->Read("width", &width) && file->Read("height", &height)) {
    // A stored 500 x 700 becomes 640 x 700. The place is then tested 40 pixels right of and 20
    // below the corner, so a window slightly past the left or top edge of a screen still keeps its
    // position.
    SetSize(std::max<long>(width, kFrameSize.x), std::max<long>(height, kFrameSize.y));
    // A place on a screen that is no longer there would hide the window: centred instead.
    if (file->Read("x", &x) && file->Read("y", &y) && wxDisplay::GetFromPoint(wxPoint(x + 40, y + 20)) != wxNOT_FOUND)
      Move(x, y);
    else
      Centre();
  }
  std::vector<int> widths;
  // The widths are stored as one text in column order: "120,80" gives 120 and 80, and a missing
  // entry gives an empty list.
  wxStringTokenizer columns(file->Read("columns", ""), ",");
  while (columns.HasMoreTokens()) widths.push_back(wxAtoi(columns.GetNextToken()));
  list_->setColumnWidths(widths);
  // Maximized last, so that the size and place set above are what the window returns to when it is
  // restored.
  if (file->ReadBool("maximized", false)) Maximize();
}

void MainFrame::saveGeometry() {
  wxLogNull quiet;  // a failure is logged, never shown as the toolkit's box (the file's own end too)
  const auto file = geometryFile();
  file->Write("maximized", IsMaximized());
  // The rectangle of a maximized or minimized window is not its normal one. It is left out, and
  // the values saved earlier stay in the file.
  if (!IsMaximized() && !IsIconized()) {
    const wxRect rect = GetRect();
    file->Write("x", rect.x);
    file->Write("y", rect.y);
    file->Write("width", rect.width);
    file->Write("height", rect.height);
  }
  wxString columns;
  for (int width : list_->columnWidths()) columns += (columns.empty() ? "" : ",") + wxString::Format("%d", width);
  file->Write("columns", columns);
  // Written out here rather than left to the destructor, so that a failure can be noticed and
  // logged.
  if (!file->Flush()) orvakit::log0({"ERROR", "window geometry", "cannot write", kGeometryFile});
}

}  // namespace lg4c
