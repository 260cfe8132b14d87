#pragma once
// A window drawn by the toolkit itself into an image: the program's --screenshot and the GUI
// tests' gallery.
#include <wx/image.h>
#include <wx/window.h>

namespace orvakit {

// The window as the toolkit paints it on screen, at the size the toolkit gave it (the frame's
// decorations are the window manager's and not part of it). An invalid image while the window
// has no size yet, or on a toolkit other than GTK 3.
wxImage drawWindow(wxWindow* window);

}  // namespace orvakit
