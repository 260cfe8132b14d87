/*
 * Builds the program's main window on the real toolkit and checks its menus, update check, about
 * boxes, help viewer and status bar, with a local site and a script in place of the network and
 * the browser. TableWindow supplies the menu table and panel content that the base class asks for
 * during construction. The fixture prepares the site, the configuration and PATH first. A test
 * then publishes a version line or saves preferences where it needs them before it creates the
 * window, because construction itself may run the update check. Message boxes are answered through
 * the testing hook, and the address given to the browser is read back from a file.
 */
#include "orvakit/gui/main_gui.h"

#include <wx/aboutdlg.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/html/helpfrm.h>

#include <chrono>
#include <thread>

#include "gui_fixture.h"
#include "orvakit/gui/about_dialog.h"
#include "orvakit/gui/progress_status_bar.h"
#include "orvakit/net/service_client.h"
#include "orvakit/platform/desktop.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/userfiles.h"
#include "support/standin.h"

namespace orvakit {
namespace {

using guitest::AnswerBox;
using guitest::SeenBox;

// A window that runs the base construction with a menu table of every kind of entry.
class TableWindow : public MainGUI {
 public:
  // BaseConstruct is called from this body and not from MainGUI's constructor, where virtual calls
  // would not yet reach the overrides below. The counters have their initial zero by now, so calls
  // made during construction are counted.
  explicit TableWindow(Config config)
      : MainGUI({"Orva Test Frame", "LG4CDownloader", "LG4CDownloader.ico", "AQLogo.png", "LG4CDownloader.htb",
                 {1, 4, 617}},
                std::move(config)) {
    BaseConstruct(nullptr, wxID_ANY, wxDefaultPosition, wxSize(480, 320), wxDEFAULT_FRAME_STYLE);
  }
  int initCalls = 0;
  int exportCalls = 0;
  wxPanel* panel = nullptr;

 protected:
  // A row with only a label starts a menu, an empty row is a separator, "cascade" opens a submenu
  // and "end" marks its last entry. The six rows under File thus give four items: Open, the
  // separator, Export and Exit, with the two "To" rows inside Export.
  std::vector<MenuEntry> getMenuText() override {
    return {{"&File"},
            {"&Open\tCtrl+O", "Open a document", handler(&TableWindow::OnExport)},
            {},
            {"&Export", "Export as", handler(&TableWindow::OnExport), "cascade"},
            {"To &Text", "Tab-separated text", handler(&TableWindow::OnExport)},
            {"To &PDF", "Not yet", &MainGUI::OnMissingMenu, "end"},
            {"E&xit\tCtrl+Q", "Leave", &MainGUI::OnQuit},
            {"&Help"},
            {"&About", "About this program", &MainGUI::OnAbout},
            {"Check for &Update", "Look for a newer version", handler(&TableWindow::OnUpdate)}};
  }
  void OnAddWidgets(wxPanel* main, wxBoxSizer* sizer) override {
    panel = main;
    sizer->Add(new wxStaticText(main, wxID_ANY, "Subscriptions of this computer"), 0, wxALL, 10);
  }
  void InitWindows() override { ++initCalls; }

 private:
  void OnExport(wxCommandEvent&) { ++exportCalls; }
  // Passing the event marks the check as asked for by the user, so every outcome is reported.
  // Without an event only a newer version brings up a box.
  void OnUpdate(wxCommandEvent& event) { OnCheckSoftwareUpdates(&event); }
};

class MainGUITest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    setDefaultConnectionTimeout(1.0);
    // All addresses lead to the local site. The version finder and the maker's site are given as a
    // bare host, the support page as a full address.
    config.versionFinderHost = site.siteHost();
    config.supportPage = "http://" + site.siteHost() + "/support";
    config.makerSite = site.siteHost();
    config.makerSiteScheme = "http";
    // The browser: a program that writes down the address it was given.
    const auto bin = temp / "bin";
    std::filesystem::create_directories(bin);
    // The script writes to a ".part" file and renames it, so openedUrl, which waits for the final
    // name to exist, cannot read half an address. printf adds no line end, which lets the tests
    // compare the text exactly.
    lg4c::test::writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened().string() + ".part\" && mv \"" +
                                                opened().string() + ".part\" \"" + opened().string() + "\"\n");
    // Without the execute permission the search through PATH would pass the script over.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // The folder goes in front, so this script is found before an installed xdg-open.
    environment.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  }
  std::filesystem::path opened() const { return temp / "opened-url.txt"; }
  // The browser above is a POSIX shell script found through PATH, as xdg-open is. Windows opens
  // addresses through ShellExecute's file associations, for which these tests have no stand-in.
  static bool browserStandsIn() { return !platform::isWindows(); }
  // The address the browser was asked for, waiting a little for the forked opener.
  std::string openedUrl() const {
    // Waits at most 200 times 25 ms, which is 5 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(opened()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // If nothing came, the empty text makes the caller's comparison fail instead of leaving the
    // test hanging.
    return std::filesystem::exists(opened()) ? lg4c::test::readFile(opened()) : "";
  }
  // Replaces the line the site gives out, made of a version, one blank and an address. It may be
  // called again between checks on the same window.
  void publish(const std::string& line) const {
    lg4c::test::writeFile(site.stateFolder() / "versionfinder" / "LG4CDownloaderUtility.txt", line);
  }
  static wxMenuItem* findItem(wxMenuBar* bar, const std::string& label) {
    const int id = bar->FindMenuItem(label.substr(0, label.find('/')), label.substr(label.find('/') + 1));
    return id == wxNOT_FOUND ? nullptr : bar->FindItem(id);
  }

  lg4c::test::StandIn site;
  Config config;
};

TEST_F(MainGUITest, MenuTableBuildsMenusSubmenusSeparatorsAndDisabledEntries) {
  auto* window = new TableWindow(config);
  wxMenuBar* bar = window->mainmenu;
  ASSERT_NE(bar, nullptr);
  // Two rows of the table have only a label, File and Help.
  ASSERT_EQ(bar->GetMenuCount(), 2u);
  EXPECT_EQ(bar->GetMenuLabelText(0), "File");
  wxMenu* file = bar->GetMenu(0);
  ASSERT_EQ(file->GetMenuItemCount(), 4u);  // Open, separator, Export >, Exit ("end" closed the submenu)
  EXPECT_TRUE(file->FindItemByPosition(1)->IsSeparator());
  wxMenuItem* open = file->FindItemByPosition(0);
  EXPECT_EQ(open->GetItemLabelText(), "Open");
  const std::unique_ptr<wxAcceleratorEntry> accel(open->GetAccel());  // a new object, ours to delete
  ASSERT_NE(accel, nullptr);
  EXPECT_EQ(accel->GetKeyCode(), 'O');
  wxMenu* exportMenu = file->FindItemByPosition(2)->GetSubMenu();
  ASSERT_NE(exportMenu, nullptr);
  ASSERT_EQ(exportMenu->GetMenuItemCount(), 2u);
  EXPECT_TRUE(exportMenu->FindItemByPosition(0)->IsEnabled());
  EXPECT_FALSE(exportMenu->FindItemByPosition(1)->IsEnabled());  // bound to OnMissingMenu
  EXPECT_EQ(file->FindItemByPosition(3)->GetItemLabelText(), "Exit");

  // The event carries the id of the "To Text" item and is handled before ProcessWindowEvent
  // returns, so the counter can be read at once.
  wxCommandEvent command(wxEVT_MENU, exportMenu->FindItemByPosition(0)->GetId());
  window->ProcessWindowEvent(command);
  EXPECT_EQ(window->exportCalls, 1);
  EXPECT_EQ(window->initCalls, 2);  // once while building, once after centring
  EXPECT_FALSE(window->IsShown());  // hidden until its owner shows it
  EXPECT_NE(window->GetStatusBar(), nullptr);
  ASSERT_TRUE(window->defaultIcon.IsOk());
  EXPECT_EQ(window->defaultIcon.GetWidth(), 16);
  EXPECT_EQ(window->GetIcons().GetIconCount(), 1u);
  window->Show();
  guitest::capture(window, "frame-with-menu-table");
}

TEST_F(MainGUITest, UpdateCheckFromTheMenuReportsEachCase) {
  struct Case {
    std::string published;
    std::string text;
  };
  // The window is version 1.4.617. An equal number is the latest and 600 is older than the running
  // program. The third line has two blanks before the address and the fourth an ftp address, and
  // both count as no usable answer.
  const std::vector<Case> cases = {
      {"1.4.617 http://example.org/get\n", "This software (version 1.4.617) is the latest available."},
      {"1.4.600 http://example.org/get\n", "This software (version 1.4.617) is newer than latest publicly available."},
      {"1.4.617  http://example.org/get\n", "Unable to check for a newer version of this software."},
      {"1.4.617 ftp://example.org/get\n", "Unable to check for a newer version of this software."},
  };
  // One window serves all cases, so each check has to fetch the published line anew.
  auto* window = new TableWindow(config);
  for (const Case& c : cases) {
    publish(c.published);
    SeenBox seen;
    wxCommandEvent event(wxEVT_MENU);
    // With an event each of the four outcomes must bring up a box; if none appears, the hook
    // reports a failure.
    wxTEST_DIALOG(window->OnCheckSoftwareUpdates(&event), AnswerBox(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Software Status");
    EXPECT_EQ(seen.message, c.text) << c.published;
    EXPECT_TRUE(seen.style & wxICON_INFORMATION);
    // At start the same cases show nothing.
    guitest::expectNoDialog([&] { window->OnCheckSoftwareUpdates(); });
  }
  // None of these outcomes may open the download page.
  EXPECT_FALSE(std::filesystem::exists(opened()));
}

TEST_F(MainGUITest, OutOfDateQuestionNoKeepsTheWindowYesClosesItAndOpensTheDownloadPage) {
  // 1.5.0 is newer than 1.4.617 because the parts are compared from the left: 5 against 4 decides
  // before 0 meets 617.
  publish("1.5.0 http://example.org/get/LG4CDownloader\n");
  auto* window = new TableWindow(config);
  SeenBox seen;
  wxCommandEvent event(wxEVT_MENU);
  // With No the window must stay in use, as the following checks run on the same one.
  wxTEST_DIALOG(window->OnCheckSoftwareUpdates(&event), AnswerBox(wxID_NO, &seen));
  EXPECT_EQ(seen.message,
            "This software (version 1.4.617) is out of date.\nVersion 1.5.0 is available online.  Do you want to "
            "download a new installer now?");
  EXPECT_TRUE(seen.style & wxYES_NO);
  EXPECT_FALSE(window->isQuitting());
  // Silent at start too: the question is asked.
  wxTEST_DIALOG(window->OnCheckSoftwareUpdates(), AnswerBox(wxID_NO, nullptr));
  EXPECT_FALSE(window->isQuitting());

  wxTEST_DIALOG(window->OnCheckSoftwareUpdates(), AnswerBox(wxID_YES, nullptr));
  // The pointer can still be read here: a top-level window being destroyed is deleted only in idle
  // time, and no events have run since the answer.
  EXPECT_TRUE(window->isQuitting());
  EXPECT_FALSE(window->IsShown());
  // The skip comes after the checks on the window, so those still count on Windows.
  if (!browserStandsIn()) GTEST_SKIP() << "no stand-in browser on Windows (addresses open through ShellExecute)";
  EXPECT_EQ(openedUrl(), "http://example.org/get/LG4CDownloader");
}

TEST_F(MainGUITest, PreferencesAskForTheCheckAtConstruction) {
  publish("2.0.0 http://example.org/new\n");
  // Saved before the window exists and under the frame's own name, since construction reads the
  // preferences and decides by them whether to check.
  savePrefs({{"Application.check_updates", true}}, "Orva Test Frame");
  SeenBox seen;
  TableWindow* window = nullptr;
  // The question appears inside the constructor, so the whole construction runs under the hook.
  // The pointer is declared outside to remain usable afterwards.
  wxTEST_DIALOG(window = new TableWindow(config), AnswerBox(wxID_NO, &seen));
  EXPECT_EQ(seen.caption, "Software Status");
  // Only check_updates was saved, so this value comes from the defaults, which a partly filled
  // file must not push out.
  EXPECT_EQ(std::get<bool>(window->prefs.at("Application.detailed_log")), true);
  // After the answer No, construction goes on and the menu bar is there.
  EXPECT_NE(window->mainmenu, nullptr);
}

TEST_F(MainGUITest, BrowserOpensOnlyWebAddresses) {
  // Both schemes are refused before anything is started, so these checks also hold on Windows and
  // come before the skip.
  EXPECT_FALSE(platform::openInBrowser("file:///etc/passwd"));
  EXPECT_FALSE(platform::openInBrowser("javascript:alert(1)"));
  EXPECT_FALSE(std::filesystem::exists(opened()));
  if (!browserStandsIn()) GTEST_SKIP() << "no stand-in browser on Windows (addresses open through ShellExecute)";
  // The blank, the semicolon and the "$(id)" would split or run something if a shell read the
  // address.
  EXPECT_TRUE(platform::openInBrowser("https://example.org/a b;$(id)"));
  EXPECT_EQ(openedUrl(), "https://example.org/a b;$(id)");  // one argument, never shell text
}

TEST_F(MainGUITest, BringToFrontOverTheBusRestoresTheWindow) {
  auto* window = new TableWindow(config);
  window->Show();
  window->Iconize(true);
  guitest::pumpEvents();
  // The thread is joined before any events are pumped, so publishing must not wait for the GUI
  // thread, or both would stand still. The window is restored only when the events below run.
  std::thread([] { bus().publish("BringToFront"); }).join();  // as the single-instance listener does
  guitest::pumpEvents(20);
  EXPECT_FALSE(window->IsIconized());
}

// Lets a box just shown be mapped. The toolkit counts a box as shown again when the map of an
// earlier show arrives after it was hidden: a box closed that fast (no user could) reappears.
void letItBeMapped() {
  // A fixed wait of 1.5 seconds with events running. It stays far below the 60 seconds at which
  // pumpUntil gives up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  guitest::pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
}

TEST_F(MainGUITest, AboutBoxIsBuiltOnceAndHiddenByItsCloseBox) {
  // Set before the window is created, because the window receives its own copy of the
  // configuration.
  config.makerAddress = {"Configured Street 1", "Configured Town"};
  config.makerTelephone = "Tel: configured";
  config.rightsNotice = "Configured rights.";
  auto* window = new TableWindow(config);
  window->Show();
  wxCommandEvent event;
  window->OnAbout(event);
  AboutDialog* about = window->AboutWindow;
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->IsShown());
  letItBeMapped();
  EXPECT_EQ(about->GetBackgroundColour(), *wxWHITE);
  std::string texts;
  // Joined with a bar after each label, so one search can demand that street, town and telephone
  // stand next to each other in this order.
  for (wxWindow* child : about->GetChildren()) texts += child->GetLabel().ToStdString() + "|";
  for (const char* configured : {"Configured Street 1|Configured Town|Tel: configured|", "Configured rights."})
    EXPECT_THAT(texts, ::testing::HasSubstr(configured)) << "the contact block comes from the configuration";
  guitest::capture(about, "about-box");
  // Sized to its content: everything it holds lies within it.
  const wxSize client = about->GetClientSize();
  // A child reaching past the client area would be cut off in the dialog.
  for (wxWindow* child : about->GetChildren()) {
    EXPECT_LE(child->GetRect().GetRight(), client.x) << child->GetLabel();
    EXPECT_LE(child->GetRect().GetBottom(), client.y) << child->GetLabel();
  }
  // Closing only hides the dialog. The pointer stays valid, and the next OnAbout must show the
  // same object again.
  about->Close();
  guitest::pumpEvents();
  EXPECT_FALSE(about->IsShown());
  window->OnAbout(event);
  EXPECT_EQ(window->AboutWindow, about);
  EXPECT_TRUE(about->IsShown());
  // Its Close button and Escape hide it as well.
  letItBeMapped();
  guitest::press(about->FindWindow(wxID_CLOSE));
  guitest::pumpEvents();
  EXPECT_FALSE(about->IsShown());
  window->OnAbout(event);
  letItBeMapped();
  // The key is sent as the hook event that a dialog gets before its controls see the key. The code
  // is filled in by hand because no real key was pressed.
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  about->GetEventHandler()->ProcessEvent(escape);
  guitest::pumpEvents();
  EXPECT_FALSE(about->IsShown());
}

TEST_F(MainGUITest, SimpleAboutBoxNamesTheProgramVersionAndSite) {
  auto* window = new TableWindow(config);
  wxCommandEvent event;
  // Shows that look ran to its checks. An ASSERT inside the lambda leaves only the lambda, so a
  // dialog that was not found also leaves this false.
  bool looked = false;
  auto look = [&looked] {
    auto* about = guitest::topLevel<wxGenericAboutDialog>();
    ASSERT_NE(about, nullptr);
    looked = true;
    std::string texts;
    for (wxWindow* child : about->GetChildren()) texts += child->GetLabel().ToStdString() + "|";
    EXPECT_THAT(texts, ::testing::HasSubstr("Orva Test Frame"));
    EXPECT_THAT(texts, ::testing::HasSubstr("1.4.617"));
    guitest::capture(about, "about-simple");
    // EndModal is allowed only on a modal dialog. Where the dialog is modal, OnAboutSimple would
    // not return without it.
    if (about->IsModal()) about->EndModal(wxID_OK);
  };
  // Queued before the call, because a modal box holds up OnAboutSimple until it is closed. Look
  // uses locals of this test, so it must have run before the test returns.
  guitest::whenModal(look);      // modal on Windows: looked at while it is open
  window->OnAboutSimple(event);  // modeless on GTK: looked at once it is shown
  guitest::pumpEvents();
  EXPECT_TRUE(looked);
}

TEST_F(MainGUITest, HelpShowsTheBooksContents) {
  auto* window = new TableWindow(config);
  wxCommandEvent event;
  window->OnHelp(event);
  // The viewer's controller is looked up only after OnHelp, which has to have it ready.
  ASSERT_NE(window->helpController(), nullptr);
  wxHtmlHelpFrame* frame = window->helpController()->GetFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsShown());
  const wxHtmlHelpData* data = window->helpController()->GetHelpWindow()->GetData();
  // Exactly one book is loaded, and its contents must list at least three entries, so an empty or
  // unread book fails.
  ASSERT_EQ(data->GetBookRecArray().size(), 1u);
  EXPECT_GE(data->GetContentsArray().size(), 3u);
  guitest::capture(frame, "help-viewer");
}

TEST_F(MainGUITest, StatusBarGaugeFillsTheSecondFieldInsetByTwoPixels) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Progress", wxDefaultPosition, wxSize(400, 200));
  auto* bar = new ProgressStatusBar(frame);
  frame->SetStatusBar(bar);
  frame->Show();
  // Two widths, because the gauge is a separate child window that must be moved again whenever the
  // bar changes size.
  for (int width : {400, 640}) {
    frame->SetSize(width, 200);
    guitest::pumpEvents(10);
    wxRect field;
    // Fields count from 0, so 1 is the second.
    ASSERT_TRUE(bar->GetFieldRect(1, field));
    EXPECT_EQ(bar->gauge()->GetPosition(), field.GetPosition() + wxPoint(2, 2)) << width;
    // Two pixels on each side take four from both measures: a field 100 wide holds a gauge 96 wide
    // that starts 2 pixels inside it.
    EXPECT_EQ(bar->gauge()->GetSize(), field.GetSize() - wxSize(4, 4)) << width;
  }
}

}  // namespace
}  // namespace orvakit
