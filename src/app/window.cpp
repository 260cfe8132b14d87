#include "app/window.h"

#include <wx/app.h>
#include <wx/image.h>

#include "app/startup.h"
#include "gui/controller.h"
#include "gui/main_frame.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

class DownloaderApp : public wxApp {
 public:
  explicit DownloaderApp(orvakit::Config config) : config_(std::move(config)) {}

  bool OnInit() override {
    wxInitAllImageHandlers();
    std::string warning;
    controller_ = std::make_unique<Controller>(config_, [&](Model::Services services) {
      return openStore(config_, std::move(services), warning);
    });
    if (!controller_->OnInit()) return false;
    if (!warning.empty()) controller_->displayMessage(warning, "Warning", kWarningStyle);
    orvakit::log0({"Starting Application", MainFrame::title});
    return true;
  }
  int OnExit() override {
    controller_.reset();
    return wxApp::OnExit();
  }

 private:
  orvakit::Config config_;
  std::unique_ptr<Controller> controller_;
};

}  // namespace

int runWindow(const orvakit::Config& config) {
  startLog();
  configureServiceAccess(config);
  static char name[] = "lg4c-downloader";
  char* argv[] = {name, nullptr};
  int argc = 1;
  wxApp::SetInstance(new DownloaderApp(config));
  return wxEntry(argc, argv);
}

}  // namespace lg4c
