#pragma once
// Owner-drawn choice boxes for plot colours, data markers, line widths and sensors.
#include <wx/odcombo.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <vector>

namespace orvakit {

// The plot colour names: "automatic", then the toolkit's colour names.
const std::vector<std::string>& colorChoices();
// Data-marker names and the symbol drawn for each (UTF-8; "None" draws nothing).
const std::vector<std::pair<std::string, std::string>>& dataMarkerMap();
// The line widths "1" to "6".
const std::vector<std::string>& traceSizes();

// A read-only owner-drawn choice box whose items are all of one height.
class DrawnChoice : public wxOwnerDrawnComboBox {
 public:
  DrawnChoice(wxWindow* parent, wxWindowID id, const std::vector<std::string>& items, int width, int itemHeight);
  wxCoord OnMeasureItem(size_t) const override { return itemHeight_; }

 private:
  int itemHeight_;
};

class ColorComboBox : public DrawnChoice {
 public:
  explicit ColorComboBox(wxWindow* parent, wxWindowID id = wxID_ANY);
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
};

class MarkerComboBox : public DrawnChoice {
 public:
  explicit MarkerComboBox(wxWindow* parent, wxWindowID id = wxID_ANY);
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
};

class LineWidthComboBox : public DrawnChoice {
 public:
  explicit LineWidthComboBox(wxWindow* parent, wxWindowID id = wxID_ANY);
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
};

// The categorised sensor list: headings cannot be chosen (the previous choice stays and the
// owner hears nothing); a hidden sensor or an unknown name is appended as an extra last entry.
// The owner hands the lists in: entries ("Heading", "    Sensor name", ...) and hidden names.
class SensorChoice : public DrawnChoice {
 public:
  SensorChoice(wxWindow* parent, const std::vector<std::string>& entries, std::vector<std::string> hidden,
               wxWindowID id = wxID_ANY);

  void SetSelection(int position) override;
  bool SetStringSelection(const wxString& name);
  wxString GetStringSelection() const;
  // The first entry that contains the name, or is contained in it; else the hidden sensor's name.
  std::optional<std::variant<int, std::string>> mapSensors(const std::string& name) const;

  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;

  static bool isHeading(const wxString& entry) { return !entry.StartsWith(" "); }

 private:
  void OnSelect(wxCommandEvent& event);
  std::vector<std::string> hidden_;
  int previous_ = 1;
};

}  // namespace orvakit
