/*
 * Passes the user's requests on to the model, turns its failures into message boxes, and runs one
 * download cycle at a time on a worker thread. The worker's news for the window travels as
 * closures in the application's event queue, and cycleEnded() follows through the same queue,
 * behind them. cycleRunning_ has no lock, so downloadSubscriptions() and cancelDownload() belong
 * on the GUI thread, where cycleEnded() clears the flag. A closure that runs after the controller
 * has gone finds its weak pointer to self_ empty and does nothing.
 */
#include "gui/controller.h"

#include "orvakit/util/orvasec.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "gui/document_handover.h"
#include "gui/main_frame.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/net/service_client.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

// Translates kWarningStyle, the model's own value, into wxWidgets flags; any other style is taken
// to be wxWidgets flags already and passes unchanged.
long messageBoxStyle(int style) { return style == kWarningStyle ? wxOK | wxICON_WARNING : style; }

// A request from a dialog that the model could not carry out: the user reads why.
void reportFailure(Controller& controller, std::string_view operation) {
  // Works only inside a catch block, since the text comes from the exception being handled. The
  // log line is written before the box, which waits for the user.
  orvakit::log0({"ERROR", operation, orvakit::describeCurrentException().second});
  controller.displayMessage(orvakit::describeCurrentException().second, "Warning", kWarningStyle);
}

}  // namespace

void LoggingRestarter::RestartPlotwell() { orvakit::log0({"RestartPlotwell", "the companion restart is not built yet"}); }

// The cycle's side of the observer: every call, made on the worker thread, is handed to the
// window on the GUI thread, in order. Nothing here touches a window.
class Controller::GuiThreadRelay : public CycleObserver {
 public:
  explicit GuiThreadRelay(Controller& controller) : controller_(controller) {}
  // The closures of this class capture their arguments by value: the worker goes on at once, and
  // what a reference named may be gone when the window's turn comes.
  void cycleStarted(const std::vector<StoreRow>& subscriptions) override {
    controller_.toWindow([subscriptions](MainFrame& window) { window.cycleStarted(subscriptions); });
  }
  void subscriptionStarted(size_t index) override {
    controller_.toWindow([index](MainFrame& window) { window.subscriptionStarted(index); });
  }
  void subscriptionDone(const SubscriptionOutcome& outcome) override {
    controller_.toWindow([outcome](MainFrame& window) { window.subscriptionDone(outcome); });
  }
  void cycleMessage(const std::string& message, const std::string& caption, int style) override {
    controller_.toWindow([message, caption, style](MainFrame& window) { window.cycleMessage(message, caption, style); });
  }

 private:
  Controller& controller_;
};

Controller::Controller(orvakit::Config config, const StoreOpener& openStore, std::unique_ptr<CompanionRestarter> restarter)
    : config_(std::move(config)), restarter_(std::move(restarter)) {
  // Service requests let the window repaint (and take a close request) while answers arrive.
  orvakit::setEventPump([] {
    // With `true`, a yield inside another yield returns quietly instead of raising an assertion.
    // Any GUI handler may run here, in the middle of a service request, so callers must be ready
    // to be entered again.
    if (wxTheApp) wxTheApp->Yield(true);
  });
  // A payload of another type makes any_cast return null and is ignored. The result of
  // addSubscription() is dropped here, as the user has already read of a failure in a box.
  addRequests_ = orvakit::bus().subscribe("AddLG4CSubscription", [this](const std::any& payload) {
    if (const auto* request = std::any_cast<RequestMap>(&payload)) addSubscription(*request);
  });
  accountRequests_ = orvakit::bus().subscribe("SaveUserConfig", [this](const std::any& payload) {
    if (const auto* account = std::any_cast<RequestMap>(&payload)) saveUserConfig(*account);
  });
  Model::Services services;
  services.displayMessage = [this](const std::string& message, const std::string& caption, int style) {
    displayMessage(message, caption, style);
  };
  // The services must be filled in before this call. While the store opens, model_ is still empty,
  // and a message arriving before a window is attached goes to a box of its own.
  model_ = openStore(std::move(services));
  relay_ = std::make_unique<GuiThreadRelay>(*this);
  handOver_ = std::make_unique<DocumentHandOver>(
      [this](const std::filesystem::path& document) { return model_->processSavedDocument(document); },
      [this]() -> wxWindow* { return window_; });
}

Controller::~Controller() {
  // A cycle still running (the window went by a forced close) finishes its subscription first.
  if (worker_.joinable()) {
    orvakit::log0({"Download cycle stopped", "the program is ending"});
    // The join blocks the GUI thread until the worker is done. Closures it posts meanwhile stay
    // queued and later find self_ gone.
    worker_.request_stop();
    worker_.join();
  }
  // The pump was registered with the library and not tied to this object, so it has to be taken
  // back by hand.
  orvakit::setEventPump(nullptr);
}

// Callers must expect nullptr: then the window was not shown, no start-up cycle was begun and
// `shown` was not called.
MainFrame* Controller::OnInit(const std::function<void()>& shown) {
  auto* window = new MainFrame(*this);
  if (window->isQuitting()) return nullptr;  // the user went for the new version
  window->Show();
  wxTheApp->SetTopWindow(window);
  window->startupDownload();
  orvakit::log0({"Internet Connection", orvakit::CheckInternetConnection(config_.probeHosts)});
  if (shown) shown();
  window->InitialOpen();
  return window;
}

// A refusal shows its own text and leaves no log line here, while any other exception is logged as
// an error too. Both end in false.
bool Controller::addSubscription(const RequestMap& request) {
  try {
    return model_->addSubscription(request);
  } catch (const ModelRefusal& refused) {  // already subscribed, no account: the message says what to do
    displayMessage(refused.what(), "Warning", kWarningStyle);
  } catch (const std::exception&) {
    reportFailure(*this, "addSubscription");
  }
  return false;
}

// An empty result means that a box has already told the user why, for a refusal and for an
// unexpected exception alike, so the caller need not warn again. A password the service rejected
// comes back as a verdict instead.
std::optional<ServiceVerdict> Controller::changeDevicePassword(const std::string& deviceid, const std::string& server,
                                                               const std::string& password) {
  try {
    return model_->changeDevicePassword(deviceid, server, password);
  } catch (const ModelRefusal& refused) {  // no account, the subscription is gone
    displayMessage(refused.what(), "Warning", kWarningStyle);
  } catch (const std::exception&) {
    reportFailure(*this, "changeDevicePassword");
  }
  return std::nullopt;
}

bool Controller::saveUserConfig(const RequestMap& account) {
  try {
    return model_->saveUserConfig(account);
  } catch (const std::exception&) {
    reportFailure(*this, "saveUserConfig");
  }
  return false;
}

// window_ is looked at when the closure runs, not when it is posted, because the window may be
// destroyed while the closure waits in the queue.
void Controller::toWindow(std::function<void(MainFrame&)> delivery) {
  std::weak_ptr<Controller*> alive = self_;
  wxTheApp->CallAfter([alive, delivery = std::move(delivery)] {
    wxASSERT_MSG(wxIsMainThread(), "the window is told on its own thread");
    const auto self = alive.lock();
    if (self && (*self)->window_) delivery(*(*self)->window_);
  });
}

bool Controller::downloadSubscriptions(std::optional<std::vector<StoreRow>> only, bool retry) {
  if (cycleRunning_) return false;
  if (worker_.joinable()) worker_.join();  // the last cycle has ended: its thread is done
  // Set before the thread starts and cleared in cycleEnded(), so a second request is turned down
  // even when the worker has finished but its ending is still queued.
  cycleRunning_ = true;
  worker_ = std::jthread([this, only = std::move(only), retry](std::stop_token stop) {
    std::pair<bool, long long> result{false, 0};
    std::string failure;
    try {
      result = orvakit::gLog("downloadSubscriptions", [&] {
        // `retry` reaches the model only together with a list of rows; a cycle over the enabled
        // subscriptions ignores it.
        return only ? model_->downloadSubscriptions(*only, relay_.get(), stop, retry)
                    : model_->downloadSubscriptions(relay_.get(), stop);
      });
    } catch (...) {
      failure = orvakit::describeCurrentException().second;  // logged with its stack by gLog
    }
    std::weak_ptr<Controller*> alive = self_;
    // The worker cannot join itself, so the ending is posted to the GUI thread. After an exception
    // `result` is still {false, 0} and `failure` holds the text.
    wxTheApp->CallAfter([alive, result, failure] {
      if (const auto self = alive.lock()) (*self)->cycleEnded(result, failure);
    });
  });
  return true;
}

std::vector<SubscriptionHealth> Controller::subscriptionHealth(orvakit::OrvaSeconds now) {
  return model_->subscriptionHealth(now);
}

std::vector<SubscriptionHealth> Controller::takeHealthChanges(orvakit::OrvaSeconds now) {
  return model_->takeHealthChanges(now);
}

// The flag stays set until cycleEnded() runs, so a request that comes after the last download but
// before then still marks the cycle as stopped.
void Controller::cancelDownload() {
  if (cycleRunning_) worker_.request_stop();
}

void Controller::cycleEnded(std::pair<bool, long long> result, const std::string& failure) {
  cycleRunning_ = false;
  const bool stopped = worker_.get_stop_token().stop_requested();
  // Returns almost at once, since posting this call was the last thing the worker did.
  worker_.join();
  const bool closing = !window_ || window_->closeRequested();
  // For example, {true, 120} with a nonzero autostart restarts the companion, while {true, 0} or a
  // cycle that threw does not. Missing preferences count as no.
  if (!closing && result.second > 0) {
    const auto preferences = model_->getPreferences();
    if (preferences && preferences->integer("autostart") != 0) {
      try {
        RestartPlotwell();
      } catch (const std::exception&) {
        reportFailure(*this, "RestartPlotwell");
      }
    }
  }
  // Told after the restart attempt, and told even when it is closing, so that it learns that the
  // worker has ended.
  if (window_) window_->cycleEnded(result, failure, stopped);
}

// Unlike addSubscription(), nothing is caught here or in deleteSubscription(): the caller has to
// deal with an exception.
bool Controller::savePreferences(const Preferences& preferences) {
  return orvakit::gLog("savePreferences", [&] { return model_->savePreferences(preferences); });
}

bool Controller::deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server) {
  return orvakit::gLog("deleteSubscription", [&] { return model_->deleteSubscription(deviceid, name, server); });
}

void Controller::RestartPlotwell() {
  orvakit::gLog("RestartPlotwell", [&] { restarter_->RestartPlotwell(); });
}

// Without a window, before one is attached or after it said goodbye, the message still appears, in
// a box with no parent.
void Controller::displayMessage(const std::string& message, const std::string& caption, int style) {
  if (window_)
    window_->displayMessage(message, caption, messageBoxStyle(style));
  else
    orvakit::showmessage(caption, message, messageBoxStyle(style));
}

}  // namespace lg4c
