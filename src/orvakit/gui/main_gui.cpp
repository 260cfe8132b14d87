#include "orvakit/gui/main_gui.h"

#include <wx/aboutdlg.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/generic/aboutdlgg.h>

#include "orvakit/gui/about_dialog.h"
#include "orvakit/gui/feedback_dialog.h"
#include "orvakit/gui/images.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/platform/desktop.h"
#include "orvakit/util/assets.h"
#include "orvakit/util/log.h"
#include "orvakit/util/userfiles.h"

namespace orvakit {

std::string versionText(const Version& version) {
  std::string text;
  for (int number : version) text += (text.empty() ? "" : ".") + std::to_string(number);
  return text;
}

// The first differing element decides: (1, 4, 617) against (1, 5, 0) stops at 4 < 5 and gives -1
// whatever follows. The lengths count only when the shared elements are equal.
int compareVersions(const Version& a, const Version& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void useFrameIcon(wxTopLevelWindow* window, wxWindow* parent) {
  const auto* frame = dynamic_cast<const MainGUI*>(parent);
  if (frame && frame->defaultIcon.IsOk()) window->SetIcon(frame->defaultIcon);
}

MainGUI::MainGUI(Identity identity, Config config) : identity_(std::move(identity)), config_(std::move(config)) {}

MainGUI::~MainGUI() = default;

ValueMap MainGUI::getDefaultPrefs() {
  return {{"Application.detailed_log", true}, {"Application.check_updates", false}};
}

void MainGUI::BaseConstruct(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                            ValueMap givenDefaults, std::optional<std::filesystem::path> assetLocation) {
  ValueMap stored = getDefaultPrefs();
  prefs = loadPrefs(identity_.title, stored);
  asset_loc = std::move(assetLocation);
  comm = nullptr;
  defaults = std::move(givenDefaults);
  createFrame(parent, id, pos, size, style);
  Hide();
  const auto check = prefs.find("Application.check_updates");
  if (check != prefs.end() && std::holds_alternative<bool>(check->second) && std::get<bool>(check->second)) {
    OnCheckSoftwareUpdates();
    if (quitting_) return;  // the user went for the new version
  }
  buildWindow();
  Centre();
  InitWindows();
  followBringToFront();
}

void MainGUI::createFrame(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  Create(parent, id, wxString::FromUTF8(identity_.title), pos, size, style);
  if (identity_.icon_name.empty()) return;
  defaultIcon = loadAssetIcon(asset_loc, identity_.icon_name);
  if (defaultIcon.IsOk()) SetIcon(defaultIcon);
}

void MainGUI::followBringToFront() {
  // The bus may deliver on another thread: touch the window only on the GUI thread.
  bringToFront_ = bus().subscribe("BringToFront", [this](const std::any&) { CallAfter([this] { BringToFront(); }); });
}

void MainGUI::buildWindow() {
  mainmenu = buildMenuBar(getMenuText());
  SetMenuBar(mainmenu);
  CreateStatusBar();
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The button panel enters the vertical sizer first and so sits above the widgets that
  // OnAddWidgets appends. A null result leaves it out.
  buttonPanel = createButtonPanel(panel);
  if (buttonPanel) sizer->Add(buttonPanel, 0, wxEXPAND);
  OnAddWidgets(panel, sizer);
  panel->SetSizer(sizer);
  InitWindows();
  Layout();
}

wxMenuBar* MainGUI::buildMenuBar(const std::vector<MenuEntry>& table) {
  auto* bar = new wxMenuBar();
  std::vector<wxMenu*> open;  // the current menu last; submenus above the menu they are in
  for (const MenuEntry& entry : table) {
    if (entry.label.empty() && !entry.handler) {
      if (!open.empty()) open.back()->AppendSeparator();
    } else if (!entry.handler) {
      open = {new wxMenu()};
      bar->Append(open.back(), wxString::FromUTF8(entry.label));
    } else if (open.empty()) {
      log0({"menu entry before any menu", entry.label});
    } else if (entry.kind == "cascade") {
      auto* submenu = new wxMenu();
      wxMenuItem* item = open.back()->AppendSubMenu(submenu, wxString::FromUTF8(entry.label), wxString::FromUTF8(entry.help));
      bindMenuHandler(submenu, item, entry.handler, true);
      open.push_back(submenu);
    } else {
      appendMenuItem(open.back(), entry.label, entry.help, entry.handler);
      if (entry.kind == "end" && open.size() > 1) open.pop_back();
    }
  }
  return bar;
}

wxMenuItem* MainGUI::appendMenuItem(wxMenu* menu, const std::string& label, const std::string& help, MenuHandler fn) {
  wxMenuItem* item = menu->Append(wxID_ANY, wxString::FromUTF8(label), wxString::FromUTF8(help));
  bindMenuHandler(menu, item, fn, false);
  return item;
}

void MainGUI::bindMenuHandler(wxMenu* menu, wxMenuItem* item, MenuHandler fn, bool submenu) {
  // The placeholder handler is recognised by its member pointer; its entry is greyed out and
  // nothing is bound.
  if (fn == &MainGUI::OnMissingMenu) {
    item->Enable(false);
    return;
  }
  const int id = item->GetId();
  if (submenu) {
    // A submenu sends no command of its own: its handler runs when it opens.
    Bind(wxEVT_MENU_OPEN, [this, fn, menu, id](wxMenuEvent& event) {
      // The frame hears of the opening of its other menus too, so each binding has to pick out its
      // own submenu.
      if (event.GetMenu() == menu) {
        wxCommandEvent command(wxEVT_MENU, id);
        (this->*fn)(command);
      }
      // Without Skip() the event would stop here, and the bindings of other submenus would not see
      // it.
      event.Skip();
    });
  } else {
    Bind(wxEVT_MENU, [this, fn](wxCommandEvent& event) { (this->*fn)(event); }, id);
  }
}

void MainGUI::BringToFront() {
  RequestUserAttention();
  if (IsIconized())
    Restore();
  else
    SetFocus();
  Raise();  // also above the windows that cover it
}

// The event pointer tells a user's request from the silent check during construction. An available
// update is offered in both cases; the other outcomes are reported only when there is an event.
void MainGUI::OnCheckSoftwareUpdates(wxCommandEvent* event) {
  const VersionLookup lookup({config_.versionFinderHost, config_.supportPage, config_.downloadPage});
  const auto [published, url] = lookup.getLatestUtilityVersion(identity_.short_name);
  const Version ours = identity_.version;
  const int order = compareVersions(ours, published);
  if (order < 0) {
    const std::string text = "This software (version " + versionText(ours) + ") is out of date.\nVersion " +
                             versionText(published) + " is available online.  Do you want to download a new installer now?";
    if (askyesno("Software Status", text, this)) {
      wxCommandEvent quit;
      // This sets quitting_, which BaseConstruct tests after the call. A frame's Destroy() is
      // deferred, so the rest of this method still runs on a live object.
      OnQuit(quit);
      if (!platform::openInBrowser(url)) log0({"cannot open the download page", url});
    }
    return;
  }
  if (!event) return;
  // 0.0.0 stands for a failed lookup and must be tested before the order: 1.4.617 compares higher
  // than it and would otherwise be announced as newer than the public version.
  if (published == Version{0, 0, 0})
    showinfo("Software Status", "Unable to check for a newer version of this software.", this);
  else if (order == 0)
    showinfo("Software Status", "This software (version " + versionText(ours) + ") is the latest available.", this);
  else
    showinfo("Software Status",
             "This software (version " + versionText(ours) + ") is newer than latest publicly available.", this);
}

void MainGUI::OnQuit(wxCommandEvent&) {
  quitting_ = true;
  Destroy();
}

void MainGUI::OnAbout(wxCommandEvent&) {
  if (!AboutWindow) AboutWindow = new AboutDialog(this);
  AboutWindow->CentreOnParent();
  AboutWindow->Show();
  AboutWindow->Raise();  // a second time it may lie behind the window
}

void MainGUI::OnAboutSimple(wxCommandEvent&) {
  wxAboutDialogInfo info;
  info.SetName(wxString::FromUTF8(identity_.title));
  info.SetVersion(versionText(identity_.version));
  info.SetCopyright(wxString::FromUTF8(config_.rightsNotice));
  info.SetWebSite(wxString::FromUTF8(config_.makerSiteUrl()));
  wxGenericAboutBox(info, this);
}

void MainGUI::OnHelp(wxCommandEvent&) {
  // The static initialiser registers the zip handler once per process, however often help is
  // opened. The help controller needs it to read books packed as zip archives.
  static const bool zipBooks = [] {
    wxFileSystem::AddHandler(new wxZipFSHandler);
    return true;
  }();
  (void)zipBooks;
  try {
    const auto book = asset_loc ? assets::getResource(*asset_loc, identity_.helpfile) : assets::getResource(identity_.helpfile);
    if (!help_) {
      auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
      // The controller is stored in help_ only after its book has opened, so a failed attempt
      // leaves help_ empty and the next request tries again.
      if (!controller->AddBook(wxFileName(wxString::FromUTF8(book.string())))) {
        log0({"cannot open the help book", book});
        return;
      }
      help_ = std::move(controller);
    }
    help_->DisplayContents();
    help_->Display(1);
  } catch (const std::exception& error) {
    log0({"cannot open the help book", identity_.helpfile, error.what()});
  }
}

void MainGUI::OnFeedback(wxCommandEvent&) {
  auto* dialog = new FeedbackDialog(this, config_, identity_.title + " v" + versionText(identity_.version),
                                    {getDataDir(identity_.title) / "default.log"});
  const int code = dialog->ShowModal();
  // Codes other than 1 and -1, such as that of a cancelled dialog, end without a message.
  if (code == 1)
    showinfo("Success", "Thank you for sending feedback to Orvane Devices.", this);
  else if (code == -1)
    showerror("Error", "There was an error sending your feedback.\nPlease check your internet connection and try again.",
              this);
}

}  // namespace orvakit
