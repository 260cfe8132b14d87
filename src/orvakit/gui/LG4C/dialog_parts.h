#pragma once
// What the downloader's two service dialogs share: the parent's icon, entries that refuse
// input past their maximum length and ask for attention, the warning box, label rows.
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>

namespace lg4c {

// The 16 x 16 image of the parent's icon asset, when the parent is a toolkit main window.
void useParentIcon(wxDialog* dialog, wxWindow* parent);
// A text entry of `width` pixels that takes at most `maxLength` characters; typing past it
// asks for the user's attention (an error-kind request) and adds nothing.
wxTextCtrl* limitedEntry(wxDialog* dialog, int width, int maxLength, bool hidden = false);
// A modal "Warning" box with one OK button over the dialog.
void warn(wxWindow* parent, const std::string& text);
// Ends the dialog with `code`: its modal loop, or (not shown modally) its return code.
void endDialog(wxDialog* dialog, int code);
// A row's label and its control, 4 pixels around each.
void addLabelled(wxBoxSizer* row, wxWindow* parent, const std::string& label, wxWindow* control);

}  // namespace lg4c
