#pragma once
// A window drawn by the toolkit itself into an image: the program's --screenshot and the GUI
// tests' gallery.
#include <wx/image.h>
#include <wx/window.h>

namespace orvakit {

// The window as the toolkit paints it on screen, at the size the toolkit gave it: on GTK the
// frame's decorations are the window manager's and not part of it; on Windows the system draws
// the frame's caption and border into the window, and they are. An invalid image while the
// window has no size yet (on Windows: while it is not shown), or on another toolkit.
wxImage drawWindow(wxWindow* window);

}  // namespace orvakit
