#pragma once
// What the downloader's service dialogs share: entries that refuse input past their maximum
// length and ask for attention, the warning box, label rows.
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "model/model.h"
#include "orvakit/util/bus.h"

namespace lg4c {

// A text entry of `width` pixels that takes at most `maxLength` characters; typing past it
// asks for the user's attention (an error-kind request) and adds nothing.
wxTextCtrl* limitedEntry(wxDialog* dialog, int width, int maxLength, bool hidden = false);
// A modal "Warning" box with one OK button over the dialog.
void warn(wxWindow* parent, const std::string& text);
// Ends the dialog with `code`: its modal loop, or (not shown modally) its return code.
void endDialog(wxDialog* dialog, int code);
// A row's label and its control, 4 pixels around each.
void addLabelled(wxBoxSizer* row, wxWindow* parent, const std::string& label, wxWindow* control);

// The close box calls `finish` while `send` is enabled; while a request is on its way (`send`
// disabled) it is refused, and the request's answer decides.
void closeUnlessSending(wxDialog* dialog, wxWindow* send, std::function<void()> finish);
// Listens for a service request's verdict on `topic` for as long as the subscription lives.
orvakit::Bus::Subscription onVerdict(const std::string& topic, std::function<void(const ServiceVerdict&)> answer);

}  // namespace lg4c
