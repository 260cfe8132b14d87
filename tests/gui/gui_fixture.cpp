#include "gui_fixture.h"

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/modalhook.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "orvakit/gui/window_image.h"
#include "support/window_system.h"

namespace orvakit::guitest {
namespace {

// A failure that escaped an event handler is counted (and the loop goes on), as the program's
// application object logs it and goes on.
class TestApp : public wxApp {
 public:
  bool OnExceptionInMainLoop() override {
    ++failuresInHandlers;
    return true;
  }
};

// The toolkit, started once for the whole test program, with a window manager on the virtual
// display when one is installed (focus and stacking as on a desktop).
class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    windowManager_ = lg4c::test::system::startWindowManager();
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new TestApp());
    if (!wxEntryStart(argc, argv)) {
      // Every test would be skipped and the run look green: end the program as failed instead.
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "the toolkit cannot start on the X display %s\n", display ? display : "(none)");
      std::exit(1);
    }
    wxTheApp->OnInit();
    wxInitAllImageHandlers();
    // A failed assertion of the toolkit (or an unmet dialog expectation) fails the test.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
      ADD_FAILURE_AT(file.utf8_str(), line) << func << ": " << cond << " " << msg;
    });
  }
  void TearDown() override {
    if (wxTheApp) {  // not when it could not start
      wxTheApp->OnExit();
      wxEntryCleanup();
    }
    windowManager_.reset();
  }

 private:
  std::shared_ptr<void> windowManager_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

int failuresInHandlers = 0;

void pumpEvents(int rounds) {
  // As in the running program, an event loop is active while events are handled.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  for (int i = 0; i < rounds; ++i) {
    // A failure escaping a handler goes to the application, as in the program's main loop.
    try {
      wxTheApp->ProcessPendingEvents();
      while (wxTheApp->Pending()) wxTheApp->Dispatch();
      wxTheApp->ProcessIdle();
    } catch (...) {
      if (!wxTheApp->OnExceptionInMainLoop()) throw;
    }
    wxMilliSleep(10);
  }
}

std::filesystem::path capture(wxWindow* window, const std::string& name) {
  window->Refresh();
  pumpEvents(20);
  const wxImage image = drawWindow(window);
  const std::filesystem::path folder = std::filesystem::path(LG4C_GALLERY_DIR);
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (name + ".png");
  EXPECT_TRUE(image.IsOk() && image.SaveFile(wxString(file.string()), wxBITMAP_TYPE_PNG)) << file;
  // Under a window manager a top-level window's size includes the manager's frame, which the
  // toolkit does not draw: the picture lies between the client area and the whole size.
  const wxSize size = window->GetSize(), client = window->GetClientSize();
  EXPECT_TRUE(image.GetWidth() >= client.x && image.GetWidth() <= size.x) << name << " " << image.GetWidth();
  EXPECT_TRUE(image.GetHeight() >= client.y && image.GetHeight() <= size.y) << name << " " << image.GetHeight();
  EXPECT_GT(size.x, 50) << name;
  EXPECT_GE(size.y, 30) << name;  // the splash window is 30 pixels high
  std::set<unsigned long> colours;
  const unsigned char* pixels = image.GetData();
  for (int i = 0; pixels && i < image.GetWidth() * image.GetHeight() && colours.size() < 3; ++i)
    colours.insert((pixels[3 * i] << 16) | (pixels[3 * i + 1] << 8) | pixels[3 * i + 2]);
  EXPECT_GT(colours.size(), 1u) << name << " is blank";
  return file;
}

int AnswerBox::OnInvoked(wxGenericMessageDialog* dialog) const {
  if (seen_) *seen_ = {dialog->GetTitle().ToStdString(wxConvUTF8), dialog->GetMessage().ToStdString(wxConvUTF8),
                       dialog->GetMessageDialogStyle()};
  return answer_;
}

void GuiTest::TearDown() {
  for (wxWindow* window : wxTopLevelWindows) window->Destroy();
  pumpEvents();
}

void expectNoDialog(const std::function<void()>& code) {
  wxTestingModalHook hook(__FILE__, __LINE__, __func__);
  code();
  hook.CheckUnmetExpectations();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pumpEvents(1);
  }
  return true;
}

void whenModal(std::function<void()> step) {
  wxTheApp->CallAfter([step = std::move(step)] {
    pumpEvents(5);
    step();
  });
}

namespace {

// Hands the next dialog that goes modal to a step, once its loop runs.
class NextDialogHook : public wxModalDialogHook {
 public:
  std::function<void(wxDialog*)> step;

 protected:
  int Enter(wxDialog* dialog) override {
    if (step)
      wxTheApp->CallAfter([dialog, step = std::exchange(step, nullptr)] {
        pumpEvents(5);
        step(dialog);
      });
    return wxID_NONE;  // shown for real
  }
  void Exit(wxDialog*) override {}
};

}  // namespace

void whenDialogOpens(std::function<void(wxDialog*)> step) {
  static NextDialogHook* const hook = [] {
    auto* made = new NextDialogHook();
    made->Register();
    return made;
  }();
  hook->step = std::move(step);
}

void press(wxWindow* button) {
  ASSERT_NE(button, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

}  // namespace orvakit::guitest
