#pragma once
// The program's main window: the subscription list, the Download and Add buttons, the menus,
// and the dialogs it opens. It keeps no data of its own; every read and write goes through
// the controller. A download cycle runs on the controller's worker thread; the window hears of
// it on its own thread and alone touches its widgets.
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/notifmsg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/controller.h"
#include "gui/plot_frame.h"
#include "model/download_schedule.h"
#include "orvakit/gui/main_gui.h"

namespace orvakit {
class ProgressStatusBar;
}

namespace lg4c {

class CheckListView;
class TrayIcon;

class MainFrame : public orvakit::MainGUI {
 public:
  static constexpr const char* title = "LG4C Downloader";
  static constexpr const char* short_name = "LG4CDownloader";
  static constexpr const char* long_name = "LG4CDownloader";
  static constexpr const char* icon_name = "LG4CDownloader.ico";
  static constexpr const char* big_logo = "AQLogo.png";

  explicit MainFrame(Controller& controller);
  ~MainFrame() override;

  // Opens the account dialog while no account is known, then reads the account again.
  void InitialOpen();
  void displayMessage(const std::string& message, const std::string& caption, long style);
  void enableDownload();
  void enableSelectionItems();
  // Stores the row's check box; says why when the store refused.
  bool subscribe(bool flag, const StoreRow& subscription);
  bool deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server);
  // Starts a cycle over the enabled subscriptions, or over `only`; false when one runs already.
  // A cycle over all of them restarts the schedule's count; `retry` marks the schedule's retries.
  bool downloadSubscriptions(std::optional<std::vector<StoreRow>> only = std::nullopt, bool retry = false);
  // The start-up cycle, once the window is shown, when the preferences ask for it.
  void startupDownload();
  // Stops the running cycle after the subscription in progress is saved.
  void cancelDownload();
  void OnCancelDownload(wxCommandEvent& event);
  // The store's reads, for the list and the dialogs.
  std::vector<StoreRow> getSubscriptions() { return controller_.model().getSubscriptions(); }
  StoreRow getUserConfig() { return controller_.model().getUserConfig(); }
  std::optional<std::string> getUserEmail();
  std::optional<StoreRow> getPreferences() { return controller_.model().getPreferences(); }
  bool savePreferences(const Preferences& preferences);
  UnattendedSettings unattendedSettings() { return controller_.model().unattendedSettings(); }
  // Stores them and puts them to work (the schedule, the tray).
  bool saveUnattendedSettings(const UnattendedSettings& settings);
  bool knowsCompanionProgram() const { return controller_.knowsCompanionProgram(); }
  bool haveActiveSubscriptions() { return controller_.model().haveActiveSubscriptions(); }

  // The running cycle, on the window's thread (the controller hands them over in order).
  void cycleStarted(const std::vector<StoreRow>& subscriptions);
  void subscriptionStarted(size_t index);
  void subscriptionDone(const SubscriptionOutcome& outcome);
  void cycleMessage(const std::string& message, const std::string& caption, int style);
  void cycleEnded(std::pair<bool, long long> result, const std::string& failure, bool stopped);

  // A close request came while a command or a cycle ran: the window closes when it ends.
  bool closeRequested() const { return closeRequested_; }
  // A command's dialog or request runs on the window's thread: new commands wait for it.
  bool busy() const { return busy_; }
  bool downloading() const { return controller_.downloading(); }

  // Unattended work. The schedule reads the clock through `clock` (tests move a clock of their
  // own) and is looked at by a timer every few seconds, or by checkSchedule() at once.
  void setScheduleClock(std::function<ClockReading()> clock);
  void checkSchedule();
  const DownloadSchedule& schedule() const { return schedule_; }
  // Every desktop notification the window raises passes here first (tests count them).
  using AlertHook = std::function<void(const SubscriptionHealth& change, const std::string& text)>;
  void setAlertHook(AlertHook hook) { alertHook_ = std::move(hook); }
  // Reads every logger's health, shows it in the list, the status bar and the tray, and
  // announces the changes when notifications are on.
  void refreshHealth();
  // The status bar's second field: the next scheduled download and the health summary.
  wxString unattendedText() const;
  TrayIcon* trayIcon() const { return tray_.get(); }
  // Shows the window again from the tray.
  void showFromTray();
  // Hidden in the tray by its close box (with "Keep running in the tray").
  bool inTray() const { return inTray_; }
  // Closes the window and ends the program, even when closing would keep it in the tray.
  void quit();

  void OnAdd(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  // Asks for the focused subscription's new logger password.
  void OnChangePassword(wxCommandEvent& event);
  void changeLoggerPassword(const StoreRow& subscription);
  // Opens the logger's quick plot, or brings its open one to the front.
  void showPlot(const StoreRow& subscription);
  // The plot windows open now.
  std::vector<PlotFrame*> openPlots() const;
  void OnDownload(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnConfig(wxCommandEvent& event);
  void OnPreferences(wxCommandEvent& event);
  void OnContact(wxCommandEvent& event);
  // Check for Update: the update check with its report.
  void OnCheckForUpdate(wxCommandEvent& event);
  void OnOpenAutoImport(wxCommandEvent& event);

  CheckListView* list() const { return list_; }
  wxButton* downloadButton() const { return downloadButton_; }
  wxButton* addButton() const { return addButton_; }
  orvakit::ProgressStatusBar* progressBar() const { return statusBar_; }
  wxMenuItem* cancelItem() const { return cancelItem_; }

  std::optional<std::string> userEmail;

 private:
  class Busy;
  wxMenuBar* buildMenus();
  void addRowCommands();
  void OnClose(wxCloseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  // Runs a command unless another one runs; what the model throws is shown, not raised.
  void runCommand(const char* name, const std::function<void()>& command);
  void setCommandsEnabled(bool enabled);
  // The Download button starts a cycle, or cancels the running one.
  void showDownloadButtonAs(bool cancel);
  void showCycleProgress();
  void showGauge(bool shown);
  // What to do next on a first start, while no cycle has reported.
  void showFirstStepsHint();
  // Lets the window be mapped and activated (at most two seconds) before a form opens over it.
  void waitUntilActive();
  // Destroys the window when a close was asked for and nothing of it runs any more.
  void closeIfAsked();
  void restoreGeometry();
  void saveGeometry();
  void applyUnattendedSettings();
  void showUnattendedText();
  void announce(const SubscriptionHealth& change);

  Controller& controller_;
  CheckListView* list_ = nullptr;
  wxButton* downloadButton_ = nullptr;
  wxButton* addButton_ = nullptr;
  orvakit::ProgressStatusBar* statusBar_ = nullptr;
  wxMenuItem* addItem_ = nullptr;
  wxMenuItem* deleteItem_ = nullptr;
  wxMenuItem* passwordItem_ = nullptr;
  wxMenuItem* downloadItem_ = nullptr;
  wxMenuItem* cancelItem_ = nullptr;
  wxMenuItem* configItem_ = nullptr;
  wxMenuItem* preferencesItem_ = nullptr;
  bool busy_ = false;
  bool closeRequested_ = false;
  int openBoxes_ = 0;  // the cycle's message boxes open now
  std::vector<wxWeakRef<PlotFrame>> plots_;  // drawn again after each download
  bool cancelRequested_ = false;
  bool cycleReported_ = false;  // the status bar holds a cycle's outcome
  // The cycle running now: its subscriptions in download order, and what it did.
  struct CycleReport {
    std::vector<StoreRow> rows;
    size_t current = 0;
    size_t done = 0;
    long long scans = 0;
    std::vector<std::string> failed;
  };
  std::optional<CycleReport> cycle_;

  DownloadSchedule schedule_;
  std::function<ClockReading()> clock_ = ClockReading::now;
  wxTimer scheduleTimer_;
  std::vector<SubscriptionKey> passingFailures_;  // of the cycle running now
  UnattendedSettings unattended_;
  std::vector<SubscriptionHealth> health_;
  AlertHook alertHook_;
  std::unique_ptr<TrayIcon> tray_;  // only where the desktop has a tray
  bool quitting_ = false;           // Quit from the tray: closing ends the program
  bool inTray_ = false;
  bool cycleCountsForSchedule_ = false;  // the running cycle is a full one or a retry
  bool unattendedCycle_ = false;         // started by the schedule: nobody may be at the screen
  std::vector<std::unique_ptr<wxNotificationMessageBase>> notices_;  // alive while shown
};

}  // namespace lg4c
