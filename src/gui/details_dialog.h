#pragma once
// The details box of one subscription: its stored values in two columns, labels and values,
// and what its last download in this run did. With a plot at hand, a button asks for it: the
// box then ends with kPlotRequested.
#include <wx/dialog.h>

#include <string>
#include <utility>
#include <vector>

namespace lg4c {

class DetailsDialog : public wxDialog {
 public:
  using Lines = std::vector<std::pair<std::string, std::string>>;
  static constexpr int kPlotRequested = wxID_HIGHEST + 1;
  DetailsDialog(wxWindow* parent, const std::string& caption, const Lines& lines, bool offerPlot = false);

  const Lines& lines() const { return lines_; }

 private:
  Lines lines_;
};

}  // namespace lg4c
