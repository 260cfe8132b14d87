#pragma once
// The program's icon in the desktop's tray (where the desktop has one): its picture and tooltip
// tell the loggers' overall health; its menu shows the window, downloads now or ends the program.
#include <wx/taskbar.h>

#include <functional>
#include <string>

#include "model/health.h"

namespace lg4c {

class TrayIcon : public wxTaskBarIcon {
 public:
  struct Commands {
    std::function<void()> show;
    std::function<void()> downloadNow;
    std::function<void()> quit;
    std::function<bool()> canDownload;  // false while a cycle or a dialog runs
  };
  explicit TrayIcon(Commands commands);

  // Shows the state's picture with the tooltip "LG4C Downloader: <summary>".
  void showHealth(HealthState state, const std::string& summary);
  const wxString& tooltip() const { return tooltip_; }
  HealthState state() const { return state_; }
  // The menu as a right click opens it (the caller owns it).
  wxMenu* menu() { return CreatePopupMenu(); }

  enum { kShow = wxID_HIGHEST + 400, kDownloadNow, kQuit };

 protected:
  wxMenu* CreatePopupMenu() override;

 private:
  Commands commands_;
  wxString tooltip_;
  HealthState state_ = HealthState::OK;
};

}  // namespace lg4c
