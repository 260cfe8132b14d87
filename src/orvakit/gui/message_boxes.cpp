/*
 * Wraps the toolkit's modal dialogs in functions that take and return UTF-8 std::string. The
 * information, warning, error and yes/no boxes all go through showmessage and differ in their
 * style flags. The text prompts return an empty optional when dismissed, while the file choosers
 * return an empty path. Both save choosers share askSave, and all file choosers get their filter
 * text from fileTypeWildcard.
 */
#include "orvakit/gui/message_boxes.h"

#include <wx/filedlg.h>
#include <wx/textdlg.h>

namespace orvakit {
namespace {

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

std::string utf8(const wxString& text) { return text.ToStdString(wxConvUTF8); }

// The index counts the file types from 0 in the order of the wildcard text. It is left empty on
// cancel, so a caller can tell "nothing chosen" from the first type.
std::pair<std::string, std::optional<int>> askSave(const std::string& initialFolder, const FileTypes& types,
                                                   const std::string& caption, const std::string& defaultFile) {
  wxFileDialog dialog(nullptr, wx(caption), wx(initialFolder), wx(defaultFile), wx(fileTypeWildcard(types)),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return {"", std::nullopt};
  return {utf8(dialog.GetPath()), dialog.GetFilterIndex()};
}

}  // namespace

int showmessage(const std::string& caption, const std::string& text, long style, wxWindow* parent) {
  // Centred on the parent, or on the screen without one.
  wxGenericMessageDialog dialog(parent, wx(text), wx(caption), style | wxCENTRE);
  return dialog.ShowModal();
}

void showinfo(const std::string& caption, const std::string& text, wxWindow* parent) {
  showmessage(caption, text, wxOK | wxICON_INFORMATION, parent);
}

void showwarning(const std::string& caption, const std::string& text, wxWindow* parent) {
  showmessage(caption, text, wxOK | wxICON_WARNING, parent);
}

void showerror(const std::string& caption, const std::string& text, wxWindow* parent) {
  showmessage(caption, text, wxOK | wxICON_ERROR, parent);
}

void showAlreadyRunning(const std::string& applicationName) {
  const std::string& name = applicationName;
  showinfo("Unable to Launch " + name, name + " is already running.  Please quit " + name + " before relaunching.\nIf " +
                                           name + " is not currently running, you may need to restart your computer.");
}

bool askyesno(const std::string& caption, const std::string& text, wxWindow* parent) {
  // Comparing with wxID_YES alone makes every other way of leaving the box a No.
  return showmessage(caption, text, wxYES_NO | wxICON_INFORMATION, parent) == wxID_YES;
}

std::optional<std::string> askpassword(const std::string& caption, const std::string& prompt, wxWindow* parent) {
  wxPasswordEntryDialog dialog(parent, wx(prompt), wx(caption));
  // Nothing on cancel keeps a dismissed prompt distinct from an empty password confirmed with OK.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return utf8(dialog.GetValue());
}

// maxLength has to be positive, as it is cast to unsigned types. It counts characters of the
// wxString, not UTF-8 bytes, so the returned std::string can be longer than maxLength in bytes.
std::optional<std::string> asktext(const std::string& caption, const std::string& prompt, wxWindow* parent,
                                   const std::string& initial, int maxLength) {
  wxTextEntryDialog dialog(parent, wx(prompt), wx(caption), wx(initial));
  dialog.SetMaxLength(static_cast<unsigned long>(maxLength));
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  // The entry refuses typing beyond the length; pasted or initial text is cut here.
  return utf8(dialog.GetValue().Left(static_cast<size_t>(maxLength)));
}

std::string fileTypeWildcard(const FileTypes& types) {
  // A ready text passes through unchanged, including an empty one.
  if (const auto* ready = std::get_if<std::string>(&types)) return *ready;
  std::string wildcard;
  // The extension carries its own dot, as only the star is added. The pairs ("Text", ".txt") and
  // ("Log", ".log") give "Text (*.txt)|*.txt| Log (*.log)|*.log", where the joining blank ends up
  // in front of the second description.
  for (const auto& [description, extension] : std::get<FileTypePairs>(types)) {
    if (!wildcard.empty()) wildcard += "| ";
    wildcard += description + " (*" + extension + ")|*" + extension;
  }
  return wildcard;
}

std::string askopenfilename(const std::string& initialFolder, const FileTypes& types, const std::string& caption) {
  // The parent is null, so the chooser is not tied to a particular window of the caller.
  // wxFD_FILE_MUST_EXIST keeps the user from confirming a name that does not exist.
  wxFileDialog dialog(nullptr, wx(caption), wx(initialFolder), wxString(), wx(fileTypeWildcard(types)),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  return dialog.ShowModal() == wxID_OK ? utf8(dialog.GetPath()) : std::string();
}

std::string asksavefilename(const std::string& initialFolder, const FileTypes& types, const std::string& caption,
                            const std::string& defaultFile) {
  return askSave(initialFolder, types, caption, defaultFile).first;
}

std::pair<std::string, std::optional<int>> asksavefilenamewc(const std::string& initialFolder, const FileTypes& types,
                                                             const std::string& caption,
                                                             const std::string& defaultFile) {
  return askSave(initialFolder, types, caption, defaultFile);
}

}  // namespace orvakit
