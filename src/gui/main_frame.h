#pragma once
// The program's main window: the subscription list, the Download and Add buttons, the menus,
// and the dialogs it opens. It keeps no data of its own; every read and write goes through
// the controller.
#include <wx/button.h>
#include <wx/menu.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/controller.h"
#include "orvakit/gui/main_gui.h"

namespace lg4c {

class CheckListView;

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
  void enableDelete();
  bool subscribe(bool flag, const StoreRow& subscription);
  bool deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server);
  std::pair<bool, long long> downloadSubscriptions();
  std::vector<StoreRow> getSubscriptions() { return controller_.getSubscriptions(); }
  StoreRow getUserConfig() { return controller_.getUserConfig(); }
  std::optional<std::string> getUserEmail() { return controller_.getUserEmail(); }
  std::optional<StoreRow> getPreferences() { return controller_.getPreferences(); }
  bool savePreferences(const Preferences& preferences) { return controller_.savePreferences(preferences); }
  bool knowsCompanionProgram() const { return controller_.knowsCompanionProgram(); }
  bool haveActiveSubscriptions() { return controller_.haveActiveSubscriptions(); }

  // The cycle tells the window after each subscription; the status bar follows it.
  void subscriptionDownloaded(const SubscriptionOutcome& outcome);
  // A close request came while a command ran: the window closes when it returns.
  bool closeRequested() const { return closeRequested_; }
  // A cycle, a request or a dialog runs: new commands wait for it.
  bool busy() const { return busy_; }

  void OnAdd(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  // Asks for the focused subscription's new logger password.
  void OnChangePassword(wxCommandEvent& event);
  void OnDownload(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnConfig(wxCommandEvent& event);
  void OnPreferences(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnContact(wxCommandEvent& event);

  CheckListView* list() const { return list_; }
  wxButton* downloadButton() const { return downloadButton_; }
  wxButton* addButton() const { return addButton_; }

  std::optional<std::string> userEmail;

 private:
  class Busy;
  wxMenuBar* buildMenus();
  void OnClose(wxCloseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  // Runs a command unless another one runs; what the model throws is shown, not raised.
  void runCommand(const char* name, const std::function<void()>& command);
  void setCommandsEnabled(bool enabled);
  void showDownloading(size_t index);

  Controller& controller_;
  CheckListView* list_ = nullptr;
  wxButton* downloadButton_ = nullptr;
  wxButton* addButton_ = nullptr;
  wxMenuItem* addItem_ = nullptr;
  wxMenuItem* deleteItem_ = nullptr;
  wxMenuItem* downloadItem_ = nullptr;
  wxMenuItem* configItem_ = nullptr;
  wxMenuItem* preferencesItem_ = nullptr;
  orvakit::Bus::Subscription bringToFront_;
  bool busy_ = false;
  bool closeRequested_ = false;
  // The cycle running now: the names of its subscriptions in download order, and what it did.
  struct CycleReport {
    std::vector<std::string> names;
    size_t done = 0;
    long long scans = 0;
    std::vector<std::string> failed;
  };
  std::optional<CycleReport> cycle_;
};

}  // namespace lg4c
