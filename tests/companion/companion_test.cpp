// Finding, ending and starting the companion program on the test run's X server. Without a
// window manager there is no client list, so the stand-ins are found among the root window's
// children; the client-list path is shown with windows this test makes and lists itself.
#include <gmock/gmock.h>

#include <algorithm>

#include "companion/companion_fixture.h"
#include "model/companion.h"
#include "orvakit/platform/process.h"
#include "orvakit/util/log.h"

// Last: the X headers define macros (None, Bool, Status) that the test library's headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lg4c {
namespace {

namespace fs = std::filesystem;
namespace platform = orvakit::platform;
using ::testing::HasSubstr;
using ::testing::Not;
using test::kStandInProgram;
using test::kStandInTitle;

TEST(PlotwellTitle, NeedsOneDigitAPointAndTwoDigitsAfterTheName) {
  const std::pair<const char*, bool> cases[] = {
      {"AQVIO Plotwell 5.12", true},
      {"Report - AQVIO Plotwell 5.12", true},
      {"AQVIO Plotwell 5.123 [North Field.lgx]", true},  // two digits, then any text
      {"Report - AQVIO Plotwell 5.1", false},             // one digit after the point
      {"AQVIO Plotwell 15.12", false},                    // two digits before it
      {"AQVIO Plotwell 5x12", false},                     // the point is a point
      {"AQVIO Plotwell  5.12", false},
      {"aqvio plotwell 5.12", false},
      {"", false},
  };
  for (const auto& [title, matches] : cases) EXPECT_EQ(isPlotwellTitle(title), matches) << title;
}

using CompanionTest = test::CompanionTest;

TEST_F(CompanionTest, PlotwellPathIsTheConfiguredProgramOnSystemsWithoutARegistry) {
  orvakit::Config config;
  EXPECT_EQ(plotwellPath(config), std::nullopt);
  config.companionProgram = "/opt/plotwell/AQVIO Plotwell";
  EXPECT_EQ(plotwellPath(config), fs::path("/opt/plotwell/AQVIO Plotwell"));
  EXPECT_THAT(log(), HasSubstr("::PlotwellPath::Not Found\n"));
  EXPECT_THAT(log(), HasSubstr("::PlotwellPath::/opt/plotwell/AQVIO Plotwell\n"));
}

TEST_F(CompanionTest, ListsTheStandInsWindowWithItsTitleOwnerAndProgram) {
  const std::string title = "Résumé – AQVIO Plotwell 5.12";
  const long id = startStandIn({"--title", title});
  const auto window = waitForWindow([&](const platform::TopWindow& w) { return w.processId == id; });
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, title);  // UTF-8 from the window's own name

  EXPECT_EQ(platform::processExecutable(id), fs::canonical(kStandInProgram));
  EXPECT_TRUE(platform::processRunsProgram(id, kStandInProgram));
  fs::create_symlink(kStandInProgram, temp / "linked-companion");
  EXPECT_TRUE(platform::processRunsProgram(id, temp / "linked-companion"));  // however the path is spelt
  EXPECT_FALSE(platform::processRunsProgram(id, "/bin/sh"));
  EXPECT_FALSE(platform::processRunsProgram(id, temp / "missing"));

  platform::terminateProcess(id);
  EXPECT_TRUE(waitForEnd(id));
  EXPECT_THROW(platform::terminateProcess(id), platform::PlatformError);
  EXPECT_FALSE(platform::processExecutable(id));
}

// Windows made and described here, as a window manager and its clients would.
class FakeDesktop {
 public:
  FakeDesktop() : display_(XOpenDisplay(nullptr)) {}
  ~FakeDesktop() {
    if (!display_) return;
    removeClientList();
    for (Window window : windows_) XDestroyWindow(display_, window);
    XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  Window window(bool mapped) {
    const Window window = XCreateSimpleWindow(display_, root(), 0, 0, 50, 50, 0, 0, 0);
    windows_.push_back(window);
    if (mapped) XMapWindow(display_, window);
    return window;
  }
  void setLongs(Window window, const char* name, Atom type, const std::vector<long>& values) {
    XChangeProperty(display_, window, atom(name), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
  }
  void setText(Window window, const char* name, Atom type, const std::string& text) {
    XChangeProperty(display_, window, atom(name), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  }
  void forget(Window window) {
    XDestroyWindow(display_, window);
    std::erase(windows_, window);
  }
  void removeClientList() { XDeleteProperty(display_, root(), atom("_NET_CLIENT_LIST")); }
  void sync() { XSync(display_, False); }

 private:
  Display* display_;
  std::vector<Window> windows_;
};

std::vector<std::string> titlesOf(const std::vector<platform::TopWindow>& windows) {
  std::vector<std::string> titles;
  for (const auto& window : windows) titles.push_back(window.title);
  return titles;
}

TEST_F(CompanionTest, ClientListTitlesOwnersAndMinimisedClients) {
  FakeDesktop desktop;
  ASSERT_TRUE(desktop.open());
  const Atom utf8 = desktop.atom("UTF8_STRING");
  const Window named = desktop.window(true);  // UTF-8 name wins over the old one, owner given
  desktop.setText(named, "_NET_WM_NAME", utf8, "Ĉlient – AQVIO Plotwell 5.12");
  desktop.setText(named, "WM_NAME", XA_STRING, "old name");
  desktop.setLongs(named, "_NET_WM_PID", XA_CARDINAL, {4242});
  const Window latin1 = desktop.window(true);  // only the old Latin-1 name, no owner
  desktop.setText(latin1, "WM_NAME", XA_STRING, "Caf\xe9");
  const Window hidden = desktop.window(false);
  desktop.setText(hidden, "WM_NAME", XA_STRING, "Withdrawn");
  const Window minimised = desktop.window(false);
  desktop.setText(minimised, "WM_NAME", XA_STRING, "Minimised");
  desktop.setLongs(minimised, "WM_STATE", desktop.atom("WM_STATE"), {IconicState, 0});
  const Window untitled = desktop.window(true);
  const Window unmanaged = desktop.window(true);
  desktop.setText(unmanaged, "WM_NAME", XA_STRING, "Not a client");
  const Window vanished = desktop.window(true);
  desktop.setLongs(desktop.root(), "_NET_CLIENT_LIST", XA_WINDOW,
                   {long(named), long(latin1), long(hidden), long(vanished), long(minimised), long(untitled)});
  desktop.forget(vanished);  // gone before it is asked about: an X error that must not end us
  desktop.sync();

  const auto managed = platform::listTopWindows();
  ASSERT_TRUE(managed);
  EXPECT_EQ(titlesOf(*managed), (std::vector<std::string>{"Ĉlient – AQVIO Plotwell 5.12", "Café", "Minimised"}));
  EXPECT_EQ(managed->at(0).processId, 4242);
  EXPECT_EQ(managed->at(1).processId, 0);

  // No window manager: the root's mapped children, minimised or not.
  desktop.removeClientList();
  desktop.sync();
  const auto children = platform::listTopWindows();
  ASSERT_TRUE(children);
  const auto titles = titlesOf(*children);
  for (const char* shown : {"Ĉlient – AQVIO Plotwell 5.12", "Café", "Not a client"})
    EXPECT_EQ(std::count(titles.begin(), titles.end(), shown), 1) << shown;
  for (const char* notShown : {"Withdrawn", "Minimised"})
    EXPECT_EQ(std::count(titles.begin(), titles.end(), notShown), 0) << notShown;
}

TEST_F(CompanionTest, WithoutAnXDisplayNothingIsListedOrEnded) {
  for (const char* display : {"", ":4711"}) {
    SCOPED_TRACE(display);
    if (*display)
      environment.set("DISPLAY", display);
    else
      environment.unset("DISPLAY");
    EXPECT_EQ(platform::listTopWindows(), std::nullopt);
  }
  RestartPlotwell(std::nullopt, nullptr);
  EXPECT_THAT(log(), HasSubstr("::RestartPlotwell::No window system to find Plotwell in\n"));
  EXPECT_THAT(log(), HasSubstr("::Unable To ReStart Plotwell::Plotwell Not Installed\n"));
}

// A notice must not appear when the program starts directly.
const ShowNotice kNoNotice = [](const std::string& caption, const std::string&) { ADD_FAILURE() << "notice: " << caption; };

TEST_F(CompanionTest, RestartEndsTheCompanionOnceAndItsSuccessorImportsTheNewDocuments) {
  test::writeFile(importFolder() / "4C000101-1-data.example.lgx", "first");
  const long companion = startStandIn({"--windows", "2"});  // two matching windows, one process
  const long oneDigit = startStandIn({"--title", "Report - AQVIO Plotwell 5.1"});
  test::writeFile(importFolder() / "4C000101-2-data.example.lgx", "second");
  test::writeFile(importFolder() / "4C000101-2-data.example.xls", "workbook");

  RestartPlotwell(kStandInProgram, kNoNotice);

  EXPECT_TRUE(waitForEnd(companion));
  EXPECT_EQ(test::countOf(log(), "::Ended Plotwell::"), 1);
  EXPECT_THAT(log(), HasSubstr("::Ended Plotwell::" + std::to_string(companion) + "\n"));
  EXPECT_THAT(log(), Not(HasSubstr("Unable To End Plotwell")));
  EXPECT_TRUE(running(oneDigit));
  EXPECT_THAT(log(), HasSubstr("::Successfully restarted Plotwell\n"));

  const auto successor = waitForWindow([&](const platform::TopWindow& w) {
    return w.title == kStandInTitle && w.processId != companion && w.processId != oneDigit;
  });
  ASSERT_TRUE(successor);
  const auto started = starts();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0].imported, (std::vector<std::string>{"4C000101-1-data.example.lgx"}));
  EXPECT_EQ(started[2].processId, successor->processId);
  EXPECT_EQ(started[2].imported,
            (std::vector<std::string>{"4C000101-1-data.example.lgx", "4C000101-2-data.example.lgx"}));
}

TEST_F(CompanionTest, KnownProgramSparesAnotherProgramThatBorrowsTheTitle) {
  const fs::path other = temp / "other-viewer";
  fs::copy_file(kStandInProgram, other);
  const long borrower = startStandIn({}, other);
  const long companion = startStandIn();

  RestartPlotwell(kStandInProgram, kNoNotice);

  EXPECT_TRUE(waitForEnd(companion));
  EXPECT_TRUE(running(borrower));
  EXPECT_THAT(log(), HasSubstr("::Not Plotwell::" + std::to_string(borrower) + "::" + other.string() + "\n"));
  EXPECT_TRUE(waitForWindow([&](const platform::TopWindow& w) {
    return w.processId != companion && w.processId != borrower && w.title == kStandInTitle;
  }));
}

TEST_F(CompanionTest, WithoutAProgramPathTheCompanionIsOnlyEnded) {
  const fs::path other = temp / "other-viewer";
  fs::copy_file(kStandInProgram, other);
  const long companion = startStandIn({}, other);  // whatever program shows the title

  RestartPlotwell(std::nullopt, kNoNotice);

  EXPECT_TRUE(waitForEnd(companion));
  EXPECT_THAT(log(), HasSubstr("::Unable To ReStart Plotwell::Plotwell Not Installed\n"));
  EXPECT_THAT(log(), Not(HasSubstr("Successfully restarted Plotwell")));
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(CompanionTest, ProgramThatCannotStartGetsTheNoticeThenTheDesktopsTry) {
  const fs::path notExecutable = temp / "AQVIO Plotwell";
  test::writeFile(notExecutable, "#!/bin/sh\n");
  fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path programs[] = {notExecutable, temp / "not installed" / "AQVIO Plotwell"};
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program);
    const fs::path logFile = temp / (std::to_string(&program - programs) + ".log");
    orvakit::setDefaultLocation(logFile);
    std::vector<std::pair<std::string, std::string>> notices;
    std::string logAtNotice;
    RestartPlotwell(program, [&](const std::string& caption, const std::string& text) {
      notices.emplace_back(caption, text);
      logAtNotice = test::readFile(logFile);
    });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "Seeking Elevated Privileges");
    EXPECT_EQ(notices[0].second,
              "\nIn order to auto-process your newly received data,\nyou must grant the LG4C Downloader elevated "
              "permissions.\nPlease look in your LG4C Downloader manual for a simple\nhow-to on this topic. You may "
              "also disable this feature\nby editing your 'Preferences' under the 'Settings' menu.\n");
    EXPECT_THAT(logAtNotice, HasSubstr("Launching Plotwell directly failed"));
    EXPECT_THAT(logAtNotice, Not(HasSubstr("Error Launching Plotwell")));  // the desktop is asked after the notice
    const std::string after = test::readFile(logFile);
    EXPECT_THAT(after, HasSubstr("::Error Launching Plotwell::orvakit::platform::PlatformError::Cannot start " +
                                 program.string() + ": "));
    EXPECT_THAT(after, Not(HasSubstr("Successfully restarted Plotwell")));
  }
}

}  // namespace
}  // namespace lg4c
