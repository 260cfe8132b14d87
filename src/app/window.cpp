#include "app/window.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <csignal>
#include <functional>
#include <iostream>

#include "app/startup.h"
#include "model/companion.h"
#include "gui/controller.h"
#include "gui/main_frame.h"
#include "gui/plotwell_restarter.h"
#include "gui/splash_window.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/gui/window_image.h"
#include "orvakit/platform/console.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/single_instance.h"
#include "orvakit/util/stop_request.h"

namespace lg4c {
namespace {

// How often the screenshot looks at the window, from which look after it is shown it draws it,
// and when it gives up.
constexpr int kLookMilliseconds = 100;
constexpr int kSettleLooks = 3;
constexpr int kMaxLooksWhileShown = 100;

// How often the window looks whether it was asked to stop.
constexpr int kStopWatchMilliseconds = 250;

// Start-up failed (the failure is in the log): the program's exit status.
constexpr int kStartFailed = 1;

int wxArguments(char**& argv) {
  static char name[] = "lg4c-downloader";
  static char* arguments[] = {name, nullptr};
  argv = arguments;
  return 1;
}

// Ends every modal dialog and closes the main window; a cycle in progress finishes its current
// subscription first.
void closeEverything(wxWindow* window) {
  for (wxWindow* open : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(open); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  if (auto* frame = dynamic_cast<MainFrame*>(window))
    frame->quit();  // a window kept in the tray ends too
  else if (window)
    window->Close();
}

// A document named relative to the folder of this start means nothing to the running instance,
// whose folder may be another: documents are handed over, and processed here, by absolute path.
std::vector<std::string> withAbsoluteDocuments(std::vector<std::string> arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (!orvakit::isDocumentArgument(arguments[i])) continue;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(orvakit::platform::pathFromUtf8(arguments[i]), ec);
    if (!ec) arguments[i] = absolute.lexically_normal().string();
  }
  return arguments;
}

// The document the command line names (the first one), if any.
std::optional<std::string> documentArgument(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (orvakit::isDocumentArgument(arguments[i])) return arguments[i];
  return std::nullopt;
}

class DownloaderApp : public wxApp {
 public:
  DownloaderApp(orvakit::Config config, std::optional<std::filesystem::path> screenshot,
                std::unique_ptr<orvakit::InstanceLock> lock, std::optional<std::string> document)
      : config_(std::move(config)),
        screenshot_(std::move(screenshot)),
        lock_(std::move(lock)),
        document_(std::move(document)) {}

  bool OnInit() override {
    wxInitAllImageHandlers();
    watchForStopRequests();
    auto* splash = new SplashWindow();
    splash->showNow();
    const bool loaded = loadProgram();
    splash->Destroy();
    if (!loaded || !startController()) return false;
    orvakit::log0({"Starting Application", MainFrame::title});
    // Started with a document (a file manager opening one): it is processed as a handed-over one.
    if (document_) orvakit::bus().publish("OpenFile", std::vector<std::string>{*document_});
    return true;
  }
  int OnRun() override {
    if (screenshotStatus_) {
      // Taken before the main loop started (over the account form of a first start): the window
      // is closed already and goes now, while the controller it calls on the way out still lives.
      DeletePendingObjects();
      return *screenshotStatus_;
    }
    const int status = wxApp::OnRun();
    return screenshotStatus_.value_or(status);
  }
  // A failure that escaped an event handler: logged with its stack, told in a box, and the
  // program goes on (the handler's own work has been abandoned, nothing else).
  bool OnExceptionInMainLoop() override {
    orvakit::logCurrentFailure("event handler");
    const std::string what = orvakit::describeCurrentException().second;
    if (!reportingFailure_) {
      reportingFailure_ = true;
      orvakit::showerror(MainFrame::title, "Something went wrong: " + what + "\nThe program goes on; the log has the details.",
                         controller_ ? controller_->window() : nullptr);
      reportingFailure_ = false;
    }
    return true;
  }
  void OnUnhandledException() override { orvakit::logCurrentFailure("unhandled"); }
  int OnExit() override {
    stopWatch_.reset();
    screenshotTimer_.reset();
    lock_.reset();  // the listener stops before the windows its requests reach go
    controller_.reset();
    return wxApp::OnExit();
  }
 private:
  // A session that ends, `kill` or Ctrl-C closes the window as its close box does, once it is
  // shown (a cycle in progress saves its current subscription first).
  void watchForStopRequests() {
    stopSignals_ = std::make_unique<orvakit::StopRequestGuard>(std::initializer_list<int>{SIGTERM, SIGINT});
    stopWatch_ = std::make_unique<wxTimer>();
    stopWatch_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      MainFrame* window = controller_ ? controller_->window() : nullptr;
      if (!orvakit::stopRequested() || !window || !(window->IsShown() || window->inTray())) return;
      stopWatch_->Stop();
      closeEverything(window);
    });
    stopWatch_->Start(kStopWatchMilliseconds);
  }

  // What the program needs before its controller: network settings, the application folder, the
  // log's place in a release build, and the companion program. False when the program must end.
  bool loadProgram() {
    pointLogAtApplicationFolder(config_.logLevel);
    configureServiceAccess(config_);
    const std::filesystem::path folder = orvakit::applicationFolder();
    std::string error;
    if (!orvakit::platform::createPrivateFolder(folder, error)) {
      orvakit::log0({"ERROR", "application folder", error});
      orvakit::showerror(MainFrame::title, "The program cannot start: its folder " + folder.string() +
                                               " cannot be made.\n" + error);
      return false;
    }
    if (orvakit::isReleaseBuild()) {
      const std::string failure = orvakit::platform::appendStandardStreamsTo(folder / "default.log");
      if (!failure.empty()) orvakit::log0({"ERROR", "standard streams", failure});
    }
    plotwell_ = plotwellPath(config_);
    return true;
  }

  bool startController() {
    std::error_code ec;
    std::filesystem::create_directories(orvakit::autoImportFolder(), ec);
    if (ec) {
      orvakit::log0({"ERROR", "Auto Import folder", orvakit::autoImportFolder(), ec.message()});
      orvakit::showerror(MainFrame::title, "The program cannot start: the Auto Import folder " +
                                               orvakit::autoImportFolder().string() + " cannot be made.\n" + ec.message());
      return false;
    }
    if (screenshot_) {
      // Started first: the account form of a first start runs its own loop, which the timer reaches too.
      screenshotTimer_ = std::make_unique<wxTimer>();
      screenshotTimer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { lookForScreenshot(); });
      screenshotTimer_->Start(kLookMilliseconds);
    }
    std::string warning;
    controller_ = std::make_unique<Controller>(
        config_, [&](Model::Services services) { return openStore(config_, std::move(services), warning); },
        std::make_unique<PlotwellRestarter>(plotwell_));
    if (!warning.empty()) controller_->displayMessage(warning, "Warning", kWarningStyle);
    // Later starts are served from before a first start's account form: a document opened
    // meanwhile is processed, not refused as by a program that does not answer.
    MainFrame* window = controller_->OnInit([this] { lock_->writeLock(&publishOnGuiThread); });
    if (!window) return false;
    // The window is the program: the toolkit's hidden windows (on Windows the tray icon's and a
    // notification's) must not keep it running once the window has gone.
    window->Bind(wxEVT_DESTROY, [this, window](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetWindow() == window) ExitMainLoop();
    });
    return true;
  }

  // Runs on the listener's thread: the request is published by the GUI thread, where the
  // subscribers, which touch windows, must run.
  static void publishOnGuiThread(const orvakit::InstanceRequest& request) {
    wxTheApp->CallAfter([request] {
      if (request.kind == orvakit::InstanceRequest::Kind::Show)
        orvakit::bus().publish("BringToFront");
      else
        orvakit::bus().publish("OpenFile", std::vector<std::string>{request.path});
    });
  }

  // The window is drawn once it has been shown for a few looks (the toolkit sizes it and the list
  // lays out its rows meanwhile), at the first look that draws it whole.
  void lookForScreenshot() {
    MainFrame* window = controller_ ? controller_->window() : nullptr;
    if (screenshotStatus_ || !window || !window->IsShownOnScreen()) return;  // not built or not shown yet
    if (window->downloading()) return;  // the start-up cycle's outcome belongs in the picture
    if (++looksWhileShown_ < kSettleLooks) return;
    const wxImage image = orvakit::drawWindow(window);
    // Whole: from the client area up to the size with a window manager's frame, which the
    // toolkit does not draw.
    const wxSize size = window->GetSize(), client = window->GetClientSize();
    if (image.IsOk() && image.GetWidth() >= client.x && image.GetWidth() <= size.x && image.GetHeight() >= client.y &&
        image.GetHeight() <= size.y)
      endWithScreenshot(window, saveScreenshot(image));
    else if (looksWhileShown_ == kMaxLooksWhileShown)
      endWithScreenshot(window, "the window could not be drawn");
  }
  // The failure, or empty.
  std::string saveScreenshot(const wxImage& image) const {
    wxLogNull quiet;  // the caller reports a failure in one line, not in a message box
    if (image.SaveFile(wxString::FromUTF8(screenshot_->string()), wxBITMAP_TYPE_PNG)) return "";
    return "cannot write the window's image into " + screenshot_->string();
  }
  // Closes what is open (the account form of a first start too) and ends the program.
  void endWithScreenshot(MainFrame* window, const std::string& failure) {
    screenshotTimer_->Stop();
    screenshotStatus_ = failure.empty() ? 0 : 1;
    if (!failure.empty()) std::cerr << "--screenshot: " << failure << "\n";
    closeEverything(window);
  }

  orvakit::Config config_;
  std::unique_ptr<Controller> controller_;
  std::optional<std::filesystem::path> screenshot_;
  std::unique_ptr<orvakit::InstanceLock> lock_;
  std::optional<std::string> document_;  // named on the command line
  std::optional<std::filesystem::path> plotwell_;  // the companion program, when installed
  std::unique_ptr<wxTimer> screenshotTimer_;
  std::unique_ptr<orvakit::StopRequestGuard> stopSignals_;
  std::unique_ptr<wxTimer> stopWatch_;
  int looksWhileShown_ = 0;
  bool reportingFailure_ = false;
  std::optional<int> screenshotStatus_;
};

// The lock could not be taken nor handed over: a minimal toolkit start for the box, then the end.
void tellAtStart(const std::function<void()>& showBox) {
  char** argv = nullptr;
  int argc = wxArguments(argv);
  wxApp::SetInstance(new wxApp());
  wxInitializer toolkit(argc, argv);
  if (toolkit.IsOk()) showBox();
}

}  // namespace

std::string portOfAnotherUserMessage(unsigned short port) {
  const std::string name = MainFrame::title;
  return "Port " + std::to_string(port) + ", which " + name +
         " uses to run only once, is held by a program of another user of this computer, so " + name +
         " cannot start beside it.\nTo start it, choose another port (1024 to 65535) with the setting [instance] port "
         "in " + orvakit::kConfigFileName + ".";
}

int runWindow(const orvakit::Config& config, const WindowStart& start) {
  startLog(config.logLevel);  // the application folder first, so that even the first start logs there
  orvakit::InstanceGuardSettings guard;
  guard.port = config.instancePort;
  guard.handOverTimeout = std::chrono::milliseconds(static_cast<long long>(config.handOverTimeoutSeconds * 1000));
  const std::vector<std::string> arguments = withAbsoluteDocuments(start.arguments);
  orvakit::LockResult lock = orvakit::getLock(arguments, guard);
  const std::string title = MainFrame::title;
  if (lock.outcome == orvakit::LockResult::Outcome::AlreadyRunning)
    tellAtStart([&] { orvakit::showAlreadyRunning(title); });
  if (lock.outcome == orvakit::LockResult::Outcome::HeldByAnotherUser)
    tellAtStart([&] { orvakit::showwarning("Unable to Launch " + title, portOfAnotherUserMessage(config.instancePort)); });
  if (lock.outcome != orvakit::LockResult::Outcome::Locked) {
    if (!start.screenshot) return 0;
    std::cerr << "--screenshot: "
              << (lock.outcome == orvakit::LockResult::Outcome::HeldByAnotherUser
                      ? portOfAnotherUserMessage(config.instancePort)
                      : "another " + title + " holds the one-instance lock")
              << "\n";
    return 1;
  }
  wxApp::SetInstance(new DownloaderApp(config, start.screenshot, std::move(lock.lock), documentArgument(arguments)));
  char** argv = nullptr;
  int argc = wxArguments(argv);
  const int status = wxEntry(argc, argv);
  return status == 0 ? 0 : kStartFailed;
}

}  // namespace lg4c
