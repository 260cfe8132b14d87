#pragma once
// The application's controller: owns the subscription model and the main window, takes the
// dialogs' requests from the bus, runs the download cycle on its worker and tells the window of
// it. The window reads and writes the store through model() where nothing is added on the way.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/model.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/config.h"

namespace lg4c {

class DocumentHandOver;
class MainFrame;

// Ends the running companion program and starts it again after a cycle that brought scans.
class CompanionRestarter {
 public:
  virtual ~CompanionRestarter() = default;
  virtual void RestartPlotwell() = 0;
  // Whether the companion's program file is known (without it nothing is restarted).
  virtual bool knowsProgram() const { return false; }
};

// Until the companion restart arrives: the request is logged.
class LoggingRestarter : public CompanionRestarter {
 public:
  void RestartPlotwell() override;
};

class Controller {
 public:
  // Opens the store with the services the controller gives it (messages, outcomes).
  using StoreOpener = std::function<std::unique_ptr<Model>(Model::Services)>;

  Controller(orvakit::Config config, const StoreOpener& openStore,
             std::unique_ptr<CompanionRestarter> restarter = std::make_unique<LoggingRestarter>());
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Builds the main window, shows it, starts the start-up cycle when the preferences ask for
  // it, probes the internet (logged only), calls `shown` (the program starts taking requests of
  // later starts there, so that a document handed over meanwhile is not refused) and lets the
  // window ask for the account when none is stored.
  MainFrame* OnInit(const std::function<void()>& shown = {});
  // The window being built tells the controller about itself first, so that the start-up
  // cycle's warnings appear over it; a destroyed window says goodbye with nullptr.
  void attachWindow(MainFrame* window) { window_ = window; }
  MainFrame* window() const { return window_; }

  bool addSubscription(const RequestMap& request);
  bool saveUserConfig(const RequestMap& account);
  // Starts one cycle on the worker thread, over the enabled subscriptions or over `only`; false
  // when one runs already. The window hears of it on the GUI thread, through its CycleObserver
  // side and cycleEnded(). After a cycle that brought scans the companion is restarted when
  // the preferences ask for it.
  // `retry`: a retry of the scheduled downloads whose failures belong to the cycle before.
  bool downloadSubscriptions(std::optional<std::vector<StoreRow>> only = std::nullopt, bool retry = false);
  bool downloading() const { return cycleRunning_; }
  // Asks the running cycle to stop after the subscription in progress is saved.
  void cancelDownload();
  bool savePreferences(const Preferences& preferences);
  bool deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server);
  // Checks a logger's new password with the service and stores it when accepted; absent when
  // the model refused before asking (shown in a box).
  std::optional<ServiceVerdict> changeDevicePassword(const std::string& deviceid, const std::string& server,
                                                     const std::string& password);
  // Each logger's health at `now` (the loggers' local wall clock).
  std::vector<SubscriptionHealth> subscriptionHealth(orvakit::OrvaSeconds now);
  // The loggers whose health changed since it was last announced (see Model::takeHealthChanges).
  std::vector<SubscriptionHealth> takeHealthChanges(orvakit::OrvaSeconds now);
  bool knowsCompanionProgram() const { return restarter_->knowsProgram(); }
  void displayMessage(const std::string& message, const std::string& caption, int style);
  void RestartPlotwell();

  const orvakit::Config& config() const { return config_; }
  // The subscription store (it guards itself: the window reads it while a cycle runs).
  Model& model() { return *model_; }

 private:
  class GuiThreadRelay;
  // Runs `delivery` on the GUI thread with the window, unless the controller or the window is
  // gone by then. Callable from any thread.
  void toWindow(std::function<void(MainFrame&)> delivery);
  void cycleEnded(std::pair<bool, long long> result, const std::string& failure);

  orvakit::Config config_;
  std::unique_ptr<CompanionRestarter> restarter_;
  std::unique_ptr<Model> model_;
  MainFrame* window_ = nullptr;
  // Deliveries to the GUI thread hold it weakly: a controller that went leaves them nothing to do.
  std::shared_ptr<Controller*> self_ = std::make_shared<Controller*>(this);
  std::unique_ptr<GuiThreadRelay> relay_;
  bool cycleRunning_ = false;
  std::jthread worker_;  // last: it stops and is joined before the rest goes
  orvakit::Bus::Subscription addRequests_;
  orvakit::Bus::Subscription accountRequests_;
  std::unique_ptr<DocumentHandOver> handOver_;  // after the model it uses: it goes first
};

}  // namespace lg4c
