#pragma once
// Message boxes, questions and file choosers. Each box is the toolkit-drawn (generic) message
// dialog, modal, centred on its parent (on the screen without one), destroyed afterwards.
#include <wx/msgdlg.h>  // declares what the generic dialog needs
#include <wx/generic/msgdlgg.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvakit {

// The identifier of the button pressed (wxID_OK, wxID_YES, ...); `style` as for wxMessageBox.
int showmessage(const std::string& caption, const std::string& text, long style, wxWindow* parent = nullptr);
void showinfo(const std::string& caption, const std::string& text, wxWindow* parent = nullptr);
void showwarning(const std::string& caption, const std::string& text, wxWindow* parent = nullptr);
void showerror(const std::string& caption, const std::string& text, wxWindow* parent = nullptr);
// A second start whose running instance does not answer: the information box that asks the user
// to quit the program (or restart the computer) first.
void showAlreadyRunning(const std::string& applicationName);
// True when Yes was pressed; No and the close box are No.
bool askyesno(const std::string& caption, const std::string& text, wxWindow* parent = nullptr);
// The entered text on OK (typed characters hidden); nothing on Cancel.
std::optional<std::string> askpassword(const std::string& caption, const std::string& prompt = "What is your password?",
                                       wxWindow* parent = nullptr);
// The entered text, at most `maxLength` characters, on OK; nothing on Cancel.
std::optional<std::string> asktext(const std::string& caption, const std::string& prompt = "Info?",
                                   wxWindow* parent = nullptr, const std::string& initial = "", int maxLength = 100);

// File types: a ready wildcard text ("Text (*.txt)|*.txt"), or (description, extension) pairs.
using FileTypePairs = std::vector<std::pair<std::string, std::string>>;
using FileTypes = std::variant<std::string, FileTypePairs>;
// Each pair as "%s (*%s)|*%s", the pairs joined by "| ".
std::string fileTypeWildcard(const FileTypes& types);

// The chosen path, or empty text when cancelled.
std::string askopenfilename(const std::string& initialFolder = "", const FileTypes& types = std::string(),
                            const std::string& caption = "Choose a file");
// Asks before overwriting. The chosen path, or empty text.
std::string asksavefilename(const std::string& initialFolder = "", const FileTypes& types = std::string(),
                            const std::string& caption = "Save file as", const std::string& defaultFile = "");
// The chosen path and the index of the chosen file type, or (empty text, nothing).
std::pair<std::string, std::optional<int>> asksavefilenamewc(const std::string& initialFolder = "",
                                                             const FileTypes& types = std::string(),
                                                             const std::string& caption = "Save file as",
                                                             const std::string& defaultFile = "");

}  // namespace orvakit
