#include "app/window.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <iostream>

#include "app/startup.h"
#include "gui/controller.h"
#include "gui/main_frame.h"
#include "orvakit/gui/window_image.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

// How often the screenshot looks at the window, from which look after it is shown it draws it,
// and when it gives up.
constexpr int kLookMilliseconds = 100;
constexpr int kSettleLooks = 3;
constexpr int kMaxLooksWhileShown = 100;

class DownloaderApp : public wxApp {
 public:
  DownloaderApp(orvakit::Config config, std::optional<std::filesystem::path> screenshot)
      : config_(std::move(config)), screenshot_(std::move(screenshot)) {}

  bool OnInit() override {
    wxInitAllImageHandlers();
    if (screenshot_) {
      // Started first: the account form of a first start runs its own loop, which the timer reaches too.
      screenshotTimer_ = std::make_unique<wxTimer>();
      screenshotTimer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { lookForScreenshot(); });
      screenshotTimer_->Start(kLookMilliseconds);
    }
    std::string warning;
    controller_ = std::make_unique<Controller>(config_, [&](Model::Services services) {
      return openStore(config_, std::move(services), warning);
    });
    if (!controller_->OnInit()) return false;
    if (!warning.empty()) controller_->displayMessage(warning, "Warning", kWarningStyle);
    orvakit::log0({"Starting Application", MainFrame::title});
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
  int OnExit() override {
    screenshotTimer_.reset();
    controller_.reset();
    return wxApp::OnExit();
  }

 private:
  // The window is drawn once it has been shown for a few looks (the toolkit sizes it and the list
  // lays out its rows meanwhile), at the first look that draws it whole.
  void lookForScreenshot() {
    MainFrame* window = controller_ ? controller_->window() : nullptr;
    if (screenshotStatus_ || !window || !window->IsShownOnScreen()) return;  // not built or not shown yet
    if (++looksWhileShown_ < kSettleLooks) return;
    const wxImage image = orvakit::drawWindow(window);
    if (image.IsOk() && image.GetSize() == window->GetSize())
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
    for (wxWindow* open : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxDialog*>(open); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    window->Close();
  }

  orvakit::Config config_;
  std::unique_ptr<Controller> controller_;
  std::optional<std::filesystem::path> screenshot_;
  std::unique_ptr<wxTimer> screenshotTimer_;
  int looksWhileShown_ = 0;
  std::optional<int> screenshotStatus_;
};

}  // namespace

int runWindow(const orvakit::Config& config, const std::optional<std::filesystem::path>& screenshot) {
  startLog();
  configureServiceAccess(config);
  static char name[] = "lg4c-downloader";
  char* argv[] = {name, nullptr};
  int argc = 1;
  wxApp::SetInstance(new DownloaderApp(config, screenshot));
  return wxEntry(argc, argv);
}

}  // namespace lg4c
