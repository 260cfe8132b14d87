// The X11 window list: the window manager's client list, the root window's children without
// one, and no display at all. Only where the window system is X11.
#include <gmock/gmock.h>

#include <algorithm>

#include "companion/companion_fixture.h"
#include "model/companion.h"
#include "orvakit/util/log.h"

// Last: the X headers define macros (None, Bool, Status) that the test library's headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lg4c {
namespace {

namespace platform = orvakit::platform;
using ::testing::HasSubstr;
using ::testing::Not;
using CompanionTest = test::CompanionTest;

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
  RestartPlotwell(temp / "not installed" / "AQVIO Plotwell", nullptr);
  EXPECT_THAT(log(), HasSubstr("::RestartPlotwell::No window system to find Plotwell in\n"));
  EXPECT_THAT(log(), Not(HasSubstr("Ended Plotwell")));
}


}  // namespace
}  // namespace lg4c
