/*
 * Fills read-only drop-down lists from fixed tables or from the caller's entries and paints their
 * rows by hand. The colour, marker and line width boxes differ only in their table and drawing.
 * The sensor box also refuses headings: it remembers the last accepted row in previous_ and
 * returns to it, and it can add a row for a name that is not listed.
 */
#include "orvakit/gui/choice_boxes.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

#include "orvakit/util/text.h"

namespace orvakit {
namespace {

// Keeps the order of dataMarkerMap(), because MarkerComboBox draws row n from entry n of that
// table.
std::vector<std::string> markerNames() {
  std::vector<std::string> names;
  for (const auto& [name, symbol] : dataMarkerMap()) names.push_back(name);
  return names;
}

// The item rectangle shrunk by 3 pixels at the left and right and 5 at the top and bottom.
wxRect shrunk(const wxRect& rect) { return wxRect(rect).Deflate(3, 5); }

}  // namespace

DrawnChoice::DrawnChoice(wxWindow* parent, wxWindowID id, const std::vector<std::string>& items, int width,
                         int itemHeight)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxSize(width, -1), 0, nullptr, wxCB_READONLY),
      itemHeight_(itemHeight) {
  for (const auto& item : items) Append(wxString::FromUTF8(item));
}

// "automatic" has to stay first, since ColorComboBox draws row 0 as the crossed square. The other
// entries are both the text shown and the name given to wxColour, so a new one must be a name
// wxColour knows.
const std::vector<std::string>& colorChoices() {
  static const std::vector<std::string> names = {
      "automatic", "black", "blue",       "red",        "turquoise",   "purple",        "green",      "maroon",
      "dark olive green", "navy", "gray", "lime green", "yellow", "light grey", "light magenta", "aquamarine", "white"};
  return names;
}

const std::vector<std::pair<std::string, std::string>>& dataMarkerMap() {
  static const std::vector<std::pair<std::string, std::string>> markers = {
      {"None", ""},
      {"Circle", "\u25CF"},
      {"Square", "\u25A0"},
      {"Diamond", "\u2666"},
      {"Cross", "\u2020"},
      {"Plus", "+"},
      {"Triangle Up", "\u25B2"},
      {"Triangle Down", "\u25BC"},
      {"Triangle Left", "\u25C4"},
      {"Triangle Right", "\u25BA"}};
  return markers;
}

const std::vector<std::string>& traceSizes() {
  static const std::vector<std::string> sizes = {"1", "2", "3", "4", "5", "6"};
  return sizes;
}

ColorComboBox::ColorComboBox(wxWindow* parent, wxWindowID id)
    : DrawnChoice(parent, id, colorChoices(), 170, 24) {}

void ColorComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int) const {
  if (item == wxNOT_FOUND) return;
  const wxRect r = shrunk(rect);
  const wxString name = GetString(static_cast<unsigned>(item));
  // "automatic" is no colour: the square is left white and crossed, the choice is the plot's.
  const wxColour fill = item == 0 ? *wxWHITE : wxColour(name);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(wxBrush(fill));
  // For a row at (0, 0), r starts at (3, 5): the square is 11 pixels wide from (5, 4), and the
  // stroke of "automatic" runs from (5, 15) to (16, 4), corner to corner.
  dc.DrawRoundedRectangle(r.x + 2, r.y - 1, 11, 11, 3);
  if (item == 0) dc.DrawLine(r.x + 2, r.y + 10, r.x + 13, r.y - 1);
  dc.DrawText(name, r.x + 20, r.y - 2);
}

MarkerComboBox::MarkerComboBox(wxWindow* parent, wxWindowID id)
    : DrawnChoice(parent, id, markerNames(), 170, 24) {}

void MarkerComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int) const {
  if (item == wxNOT_FOUND) return;
  const wxRect r = shrunk(rect);
  const auto& [name, symbol] = dataMarkerMap().at(static_cast<size_t>(item));
  dc.SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
  dc.DrawText(wxString::FromUTF8(symbol + " " + name), r.x + 2, r.y - 4);
}

LineWidthComboBox::LineWidthComboBox(wxWindow* parent, wxWindowID id)
    : DrawnChoice(parent, id, traceSizes(), 120, 30) {}

void LineWidthComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int) const {
  if (item == wxNOT_FOUND) return;
  const wxRect r = shrunk(rect);
  const wxString width = GetString(static_cast<unsigned>(item));
  long pixels = 1;
  width.ToLong(&pixels);
  dc.SetPen(wxPen(*wxBLACK, static_cast<int>(pixels)));
  dc.DrawLine(r.x + 2, r.y + 4, r.x + 48, r.y + 4);
  dc.DrawText(width, r.x + 60, r.y - 2);
}

SensorChoice::SensorChoice(wxWindow* parent, const std::vector<std::string>& entries, std::vector<std::string> hidden,
                           wxWindowID id)
    : DrawnChoice(parent, id, entries, 260, 17), hidden_(std::move(hidden)) {
  wxOwnerDrawnComboBox::SetSelection(previous_);
  Bind(wxEVT_COMBOBOX, &SensorChoice::OnSelect, this);
}

// Picking a heading while row 2 was chosen puts row 2 back. An accepted pick is stored first and
// then passed on to the owner by Skip().
void SensorChoice::OnSelect(wxCommandEvent& event) {
  const int picked = GetSelection();
  if (picked == wxNOT_FOUND || isHeading(GetString(static_cast<unsigned>(picked)))) {
    wxOwnerDrawnComboBox::SetSelection(previous_);
    return;  // handled here: the owner hears nothing
  }
  previous_ = picked;
  event.Skip();
}

// A selection made from code moves previous_ too, so a heading picked afterwards falls back to
// this row and not to an older one.
void SensorChoice::SetSelection(int position) {
  previous_ = position;
  wxOwnerDrawnComboBox::SetSelection(position);
}

// Gives the row of a listed sensor, the name itself for a hidden one and nothing for an unknown
// one. The first matching row wins, so the order of the entries decides between similar names.
std::optional<std::variant<int, std::string>> SensorChoice::mapSensors(const std::string& name) const {
  const std::string wanted = trim(name);
  for (unsigned i = 0; i < GetCount(); ++i) {
    const std::string entry = GetString(i).ToStdString(wxConvUTF8);
    const std::string bare = trim(entry);
    // An entry may contain the name or the name the entry, so "Rain Gauge" finds the row "
    // Rain". Blank rows are kept out of the second test, because every name contains the empty
    // text.
    if (entry.find(wanted) != std::string::npos || (!bare.empty() && name.find(bare) != std::string::npos))
      return static_cast<int>(i);
  }
  if (std::find(hidden_.begin(), hidden_.end(), name) != hidden_.end()) return name;
  return std::nullopt;
}

bool SensorChoice::SetStringSelection(const wxString& name) {
  const auto found = mapSensors(name.ToStdString(wxConvUTF8));
  int position;
  if (found && std::holds_alternative<int>(*found)) {
    position = std::get<int>(*found);
  } else {
    const std::string extra = found ? std::get<std::string>(*found) : std::string("Unknown");
    // A hidden name gets its own row at the end only once: on the next call mapSensors() finds the
    // row added here. GetStringSelection() trims the four blanks off again.
    position = Append(wxString::FromUTF8("    " + extra));
  }
  SetSelection(position);
  return true;
}

wxString SensorChoice::GetStringSelection() const {
  const int selected = GetSelection();
  if (selected == wxNOT_FOUND) return wxString();
  return wxString::FromUTF8(trim(GetString(static_cast<unsigned>(selected)).ToStdString(wxConvUTF8)));
}

void SensorChoice::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const {
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
  const bool inList = (flags & wxODCB_PAINTING_CONTROL) == 0;
  const bool heading = item != wxNOT_FOUND && isHeading(GetString(static_cast<unsigned>(item)));
  // Only a selected sensor in the open list is highlighted. OnDrawItem() chooses the text colour
  // by the same conditions; change both together, or the text may not stand out from its
  // background.
  const wxColour background = inList && selected && !heading ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                                                             : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  dc.SetPen(wxPen(background));
  dc.SetBrush(wxBrush(background));
  dc.DrawRectangle(rect);
}

void SensorChoice::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  if (item == wxNOT_FOUND) return;
  const wxRect r = shrunk(rect);
  const wxString entry = GetString(static_cast<unsigned>(item));
  const bool heading = isHeading(entry);
  dc.SetFont(wxFont(9, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, heading ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false,
                    "Arial"));
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
  if (heading)
    dc.SetTextForeground(*wxBLACK);
  else if (selected && (flags & wxODCB_PAINTING_CONTROL) == 0)
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
  else
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  // In the closed control the indentation does not show.
  const int shift = (flags & wxODCB_PAINTING_CONTROL) ? -10 : 0;
  // With rect.x at 0, r.x is 3, so in the closed control the text starts at -7 and its leading
  // blanks fall mostly outside.
  dc.DrawText(entry, r.x + shift, r.y - 3);
}

}  // namespace orvakit
