#pragma once
// The toolkit's base for an application's main window: per-user preferences, a menu bar built
// from a table, a status bar, a main panel, the update check, about, help and feedback.
//
// A derived window gives its identity to the constructor, which only makes the C++ object; a
// window that wants the base construction calls BaseConstruct() at the end of its own
// constructor (it calls the derived window's overrides, so it cannot run earlier). A window
// that builds itself uses the steps it needs: createFrame(), appendMenuItem(),
// followBringToFront(), and the commands.
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvakit/net/version_lookup.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/config.h"
#include "orvakit/util/value.h"

namespace orvakit {

class AboutDialog;

// Gives `window` the icon of its parent, when the parent is a main window with one.
void useFrameIcon(wxTopLevelWindow* window, wxWindow* parent);

// A version's dotted text ("1.4.617").
std::string versionText(const Version& version);
// Element by element from the left; a shorter sequence that is a prefix of the other is lower.
// Negative, zero or positive as a is lower than, equal to or higher than b.
int compareVersions(const Version& a, const Version& b);

class MainGUI : public wxFrame {
 public:
  struct Identity {
    std::string title;       // caption, and the name of the per-user files
    std::string short_name;  // key of the version lookup
    std::string icon_name;   // icon asset; empty: no icon
    std::string big_logo;    // product logo of the about box
    std::string helpfile;    // help book asset
    Version version{};       // the program's version (1, 4, 617), shown and compared with the published one
  };

  using MenuHandler = void (MainGUI::*)(wxCommandEvent&);
  // One entry of the menu table: all empty: a separator; a label only: a new menu on the bar;
  // with a handler: an item, and with kind "end" or "cascade" the end of a submenu or a new one.
  struct MenuEntry {
    std::string label;
    std::string help{};  // entries may stop after any field
    MenuHandler handler = nullptr;
    std::string kind{};
  };
  // A derived window's handler as a menu handler.
  template <class Derived>
  static MenuHandler handler(void (Derived::*fn)(wxCommandEvent&)) {
    return static_cast<MenuHandler>(fn);
  }

  MainGUI(Identity identity, Config config);
  ~MainGUI() override;

  // The base construction, in order: preferences, the frame (hidden), its icon, the silent
  // update check when the preferences ask for it, the window's content, centring, "BringToFront".
  void BaseConstruct(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                     ValueMap defaults = {}, std::optional<std::filesystem::path> assetLocation = std::nullopt);

  // "Application.detailed_log" true, "Application.check_updates" false.
  static ValueMap getDefaultPrefs();

  // Restores a minimised window, otherwise gives it the focus, and raises it; asks for the
  // user's attention.
  void BringToFront();
  // Without an event it is silent unless an update exists.
  void OnCheckSoftwareUpdates(wxCommandEvent* event = nullptr);
  void OnQuit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnAboutSimple(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  void OnFeedback(wxCommandEvent& event);
  // Bound to menu entries that have no command yet: they are shown disabled.
  void OnMissingMenu(wxCommandEvent&) {}

  // Whether OnQuit has destroyed the window (it goes at the next idle time).
  bool isQuitting() const { return quitting_; }
  const Identity& identity() const { return identity_; }
  const Config& config() const { return config_; }
  wxHtmlHelpController* helpController() const { return help_.get(); }

  ValueMap prefs;
  std::optional<std::filesystem::path> asset_loc;
  void* comm = nullptr;  // a slot for a device link
  ValueMap defaults;
  wxIcon defaultIcon;
  wxMenuBar* mainmenu = nullptr;
  wxWindow* buttonPanel = nullptr;
  AboutDialog* AboutWindow = nullptr;  // built at the first OnAbout unless the window sets one

 protected:
  virtual std::vector<MenuEntry> getMenuText() { return {}; }
  virtual void OnAddWidgets(wxPanel* /*panel*/, wxBoxSizer* /*sizer*/) {}
  virtual wxWindow* createButtonPanel(wxPanel* /*panel*/) { return nullptr; }
  virtual void InitWindows() {}

  // Steps of the base construction, for a window that builds itself.
  // The frame with the caption `title`, and the icon (also kept as `defaultIcon` for dialogs).
  void createFrame(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
  // An item at the end of `menu` that runs `fn`; shown disabled when `fn` is OnMissingMenu.
  wxMenuItem* appendMenuItem(wxMenu* menu, const std::string& label, const std::string& help, MenuHandler fn);
  // Comes to the front when the bus asks ("BringToFront", from any thread).
  void followBringToFront();

 private:
  void buildWindow();
  wxMenuBar* buildMenuBar(const std::vector<MenuEntry>& table);
  void bindMenuHandler(wxMenu* menu, wxMenuItem* item, MenuHandler fn, bool submenu);

  Identity identity_;
  Config config_;
  Bus::Subscription bringToFront_;
  std::unique_ptr<wxHtmlHelpController> help_;
  bool quitting_ = false;
};

}  // namespace orvakit
