#pragma once
// The toolkit's about box: a picture at the left; the product logo, the version, the maker's
// logo, contact block and rights notice at the right. Built once; the close box hides it.
#include <wx/dialog.h>

#include <string>

namespace orvakit {

class MainGUI;

class AboutDialog : public wxDialog {
 public:
  // The parent supplies the asset location, the product logo, the configuration and its icon.
  explicit AboutDialog(MainGUI* parent, const std::string& caption = "About");

 private:
  wxSizer* makeRightColumn(MainGUI* parent);
  void OnClose(wxCloseEvent& event);
};

}  // namespace orvakit
