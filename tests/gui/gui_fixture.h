#pragma once
// GUI tests run on the real toolkit under a virtual X server: one wxApp for the test program,
// modal boxes answered through wxWidgets' testing hook, windows captured to PNG files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/testing.h>
#include <wx/wx.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace orvakit::guitest {

// Lets pending events (layout, painting, idle) run.
void pumpEvents(int rounds = 5);
// Lets events run until `done` says so; false when `limit` passed first.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Failures that escaped an event handler so far (the test program's application counts them).
extern int failuresInHandlers;

// Draws the window into <build>/gallery/<name>.png and checks that the image has the window's
// size and is not blank (more than one colour). Returns the path.
std::filesystem::path capture(wxWindow* window, const std::string& name);

// What a message box said when the testing hook answered it.
struct SeenBox {
  std::string caption;
  std::string message;
  long style = 0;
};

// Answers the next generic message box with `answer` and records it into `seen`.
class AnswerBox : public wxExpectModalBase<wxGenericMessageDialog, AnswerBox> {
 public:
  AnswerBox(int answer, SeenBox* seen) : answer_(answer), seen_(seen) {}

 protected:
  int OnInvoked(wxGenericMessageDialog* dialog) const override;

 private:
  int answer_;
  SeenBox* seen_;
};

// Answers a modal dialog of type T by running `act` on it and returning its result.
template <class T>
class ActOn : public wxExpectModalBase<T, ActOn<T>> {
 public:
  explicit ActOn(std::function<int(T*)> act) : act_(std::move(act)) {}

 protected:
  int OnInvoked(T* dialog) const override { return act_(dialog); }

 private:
  std::function<int(T*)> act_;
};

// Picks `path` in the next file chooser (which reads it back only once it has looked at its folder).
inline ActOn<wxFileDialog> PickFile(const std::string& path) {
  return ActOn<wxFileDialog>([path](wxFileDialog* chooser) {
    chooser->SetPath(wxString::FromUTF8(path));
    pumpEvents(10);
    return wxID_OK;
  });
}

// A test with the private folders of IsolatedTest; top-level windows left open are destroyed after it.
class GuiTest : public lg4c::test::IsolatedTest {
 protected:
  void TearDown() override;
};

// Runs `code`; any modal dialog it shows fails the test (and is answered with Cancel).
void expectNoDialog(const std::function<void()>& code);

// Runs `step` once the modal loop that starts next is running (for dialogs shown for real).
void whenModal(std::function<void()> step);
// Runs `step` with the next dialog that is shown modally for real, inside its modal loop,
// however it opens (a key, a menu, a later event). Not for a dialog that wxTEST_DIALOG answers.
void whenDialogOpens(std::function<void(wxDialog*)> step);
// The first shown top-level window of type T.
template <class T>
T* topLevel() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* found = dynamic_cast<T*>(window); found && found->IsShown()) return found;
  return nullptr;
}
// Presses a button of a dialog as a click would.
void press(wxWindow* button);

}  // namespace orvakit::guitest
