#include "orvakit/gui/about_dialog.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "orvakit/gui/images.h"
#include "orvakit/gui/main_gui.h"
#include "orvakit/platform/desktop.h"
#include "orvakit/util/log.h"

namespace orvakit {
namespace {

void addText(wxWindow* parent, wxSizer* sizer, const wxString& text) {
  sizer->Add(new wxStaticText(parent, wxID_ANY, text), 0, wxLEFT | wxRIGHT, 5);
}

// A link that opens through the platform layer (only mail and web addresses), never a shell.
void addLink(wxWindow* parent, wxSizer* sizer, const std::string& label, std::function<bool()> open) {
  auto* link = new wxHyperlinkCtrl(parent, wxID_ANY, wxString::FromUTF8(label), wxString::FromUTF8(label));
  link->Bind(wxEVT_HYPERLINK, [label, open](wxHyperlinkEvent&) {
    if (!open()) log0({"cannot open", label});
  });
  sizer->Add(link, 0, wxLEFT | wxRIGHT, 5);
}

}  // namespace

AboutDialog::AboutDialog(MainGUI* parent, const std::string& caption)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  SetBackgroundColour(*wxWHITE);
  useFrameIcon(this, parent);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(new wxStaticBitmap(this, wxID_ANY, loadAssetBitmap(parent->asset_loc, "Vertical.png")), 0, wxALL, 5);
  columns->Add(makeRightColumn(parent), 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 10);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(columns, 1, wxEXPAND);
  auto* close = new wxButton(this, wxID_CLOSE);
  sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  // The close button and Escape (which presses it) hide the box, as its close box does.
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); });
  SetEscapeId(wxID_CLOSE);
  close->SetDefault();
  // Sized to what it holds, in the fonts of this desktop.
  SetSizerAndFit(sizer);
  Centre();
  Bind(wxEVT_CLOSE_WINDOW, &AboutDialog::OnClose, this);
}

wxSizer* AboutDialog::makeRightColumn(MainGUI* parent) {
  const Config& config = parent->config();
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticBitmap(this, wxID_ANY, loadAssetBitmap(parent->asset_loc, parent->identity().big_logo)), 0,
              wxALL, 5);
  column->AddSpacer(10);
  addText(this, column, wxString("Version ") + versionText(parent->identity().version));
  column->AddSpacer(30);
  column->Add(new wxStaticBitmap(this, wxID_ANY, loadAssetBitmap(std::nullopt, "OrvaLogo.png")), 0,
              wxALIGN_RIGHT | wxALL, 5);
  for (const std::string& line : config.makerAddress) addText(this, column, wxString::FromUTF8(line));
  addText(this, column, wxString::FromUTF8(config.makerTelephone));
  const std::string email = config.supportEmail;
  addLink(this, column, email, [email] { return platform::startMailMessage(email); });
  const std::string site = config.makerSiteUrl();
  addLink(this, column, site, [site] { return platform::openInBrowser(site); });
  column->AddSpacer(5);
  addText(this, column, wxString::FromUTF8(config.rightsNotice));
  return column;
}

void AboutDialog::OnClose(wxCloseEvent& event) {
  if (!event.CanVeto()) {
    event.Skip();  // the program ends: let the dialog go
    return;
  }
  Hide();  // kept for the next time it is shown
}

}  // namespace orvakit
