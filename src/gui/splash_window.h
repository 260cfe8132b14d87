#pragma once
// The small borderless "Initializing..." window shown while the program loads.
#include <wx/frame.h>

namespace lg4c {

class SplashWindow : public wxFrame {
 public:
  SplashWindow();
  // Shows the window and draws it at once: the loading that follows keeps the event loop busy.
  void showNow();
};

}  // namespace lg4c
