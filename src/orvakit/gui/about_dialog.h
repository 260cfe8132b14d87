#pragma once
// The toolkit's about box: a picture at the left; the product logo, the version, the maker's
// logo, contact block and rights notice at the right. Built once; the close box hides it.
#include <wx/dialog.h>

#include <string>

namespace orvakit {

class MainGUI;

// The maker's postal address, telephone numbers and rights notice, as the about boxes show them.
inline constexpr const char* kMakerAddressLines[] = {"Orvane Devices, 1450 NE Orchard Way", "Pullman, WA 99163 USA"};
inline constexpr const char* kMakerTelephone = "Tel: +1 509 555 0142   Fax: +1 509 555 0143";
inline constexpr const char* kRightsNotice = "Copyright (c) Orvane Devices.\nAll rights reserved.";

class AboutDialog : public wxDialog {
 public:
  // The parent supplies the asset location, the product logo, the configuration and its icon.
  explicit AboutDialog(MainGUI* parent, const std::string& caption = "About");

 private:
  wxSizer* makeRightColumn(MainGUI* parent);
  void OnClose(wxCloseEvent& event);
};

}  // namespace orvakit
