/*
 * Passes double clicks and menu choices on to the callbacks in commands_ and shows the health it
 * is given.
 */
#include "gui/tray_icon.h"

#include <wx/icon.h>
#include <wx/menu.h>

#include "gui/health_look.h"

namespace lg4c {

// show, downloadNow and quit are called without a test, so they have to be set.
TrayIcon::TrayIcon(Commands commands) : commands_(std::move(commands)) {
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { commands_.show(); });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { commands_.show(); }, kShow);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { commands_.downloadNow(); }, kDownloadNow);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { commands_.quit(); }, kQuit);
}

void TrayIcon::showHealth(HealthState state, const std::string& summary) {
  state_ = state;
  tooltip_ = wxString::FromUTF8("LG4C Downloader" + (summary.empty() ? std::string() : ": " + summary));
  wxIcon icon;
  icon.CopyFromBitmap(healthBitmap(state, 32));
  SetIcon(icon, tooltip_);
}

// Built anew on each call, so Download Now follows canDownload at that moment; with canDownload
// unset it stays enabled.
wxMenu* TrayIcon::CreatePopupMenu() {
  auto* menu = new wxMenu;
  menu->Append(kShow, "&Show");
  menu->Append(kDownloadNow, "&Download Now")->Enable(!commands_.canDownload || commands_.canDownload());
  menu->AppendSeparator();
  menu->Append(kQuit, "&Quit");
  return menu;
}

}  // namespace lg4c
