#include "gui/controller.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "gui/document_handover.h"
#include "gui/main_frame.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/net/service_client.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

// Thrown out of a cycle between two subscriptions when the window is closing: the one in
// progress has been saved and recorded, the rest wait for the next run.
struct CycleStopped {};

long messageBoxStyle(int style) { return style == kWarningStyle ? wxOK | wxICON_WARNING : style; }

// A request from a dialog that the model could not carry out: the user reads why.
void reportFailure(Controller& controller, std::string_view operation) {
  orvakit::log0({"ERROR", operation, orvakit::describeCurrentException().second});
  controller.displayMessage(orvakit::describeCurrentException().second, "Warning", kWarningStyle);
}

}  // namespace

void LoggingRestarter::RestartPlotwell() { orvakit::log0({"RestartPlotwell", "the companion restart is not built yet"}); }

Controller::Controller(orvakit::Config config, const StoreOpener& openStore, std::unique_ptr<CompanionRestarter> restarter)
    : config_(std::move(config)), restarter_(std::move(restarter)) {
  // Service requests let the window repaint (and take a close request) while answers arrive.
  orvakit::setEventPump([] {
    if (wxTheApp) wxTheApp->Yield(true);
  });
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
  services.onOutcome = [this](const SubscriptionOutcome& outcome) { subscriptionDownloaded(outcome); };
  model_ = openStore(std::move(services));
  handOver_ = std::make_unique<DocumentHandOver>(
      [this](const std::filesystem::path& document) { return model_->processSavedDocument(document); },
      [this]() -> wxWindow* { return window_; });
}

Controller::~Controller() { orvakit::setEventPump(nullptr); }

MainFrame* Controller::OnInit() {
  auto* window = new MainFrame(*this);
  if (window->isQuitting()) return nullptr;  // the user went for the new version
  window->Show();
  wxTheApp->SetTopWindow(window);
  orvakit::log0({"Internet Connection", orvakit::CheckInternetConnection(config_.probeHosts)});
  window->InitialOpen();
  return window;
}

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

std::pair<bool, long long> Controller::downloadSubscriptions() {
  return orvakit::gLog("downloadSubscriptions", [&] {
    std::pair<bool, long long> result{false, 0};
    try {
      result = model_->downloadSubscriptions();
    } catch (const CycleStopped&) {
      orvakit::log0({"Download cycle stopped", "the window is closing"});
      return result;
    }
    const auto preferences = model_->getPreferences();
    if (result.second > 0 && preferences && preferences->integer("autostart") != 0) RestartPlotwell();
    return result;
  });
}

void Controller::subscriptionDownloaded(const SubscriptionOutcome& outcome) {
  if (!window_) return;
  window_->subscriptionDownloaded(outcome);
  if (window_->closeRequested()) throw CycleStopped{};
}

bool Controller::savePreferences(const Preferences& preferences) {
  return orvakit::gLog("savePreferences", [&] { return model_->savePreferences(preferences); });
}

bool Controller::deleteSubscription(const std::string& deviceid, const std::string& name, const std::string& server) {
  return orvakit::gLog("deleteSubscription", [&] { return model_->deleteSubscription(deviceid, name, server); });
}

void Controller::RestartPlotwell() {
  orvakit::gLog("RestartPlotwell", [&] { restarter_->RestartPlotwell(); });
}

bool Controller::haveActiveSubscriptions() { return model_->haveActiveSubscriptions(); }
StoreRow Controller::getUserConfig() { return model_->getUserConfig(); }
std::optional<std::string> Controller::getUserEmail() { return model_->getUserEmail(); }
std::optional<StoreRow> Controller::getPreferences() { return model_->getPreferences(); }
bool Controller::subscribe(bool flag, const StoreRow& subscription) { return model_->subscribe(flag, subscription); }
std::vector<StoreRow> Controller::getSubscriptions() { return model_->getSubscriptions(); }

void Controller::displayMessage(const std::string& message, const std::string& caption, int style) {
  if (window_)
    window_->displayMessage(message, caption, messageBoxStyle(style));
  else
    orvakit::showmessage(caption, message, messageBoxStyle(style));
}

}  // namespace lg4c
