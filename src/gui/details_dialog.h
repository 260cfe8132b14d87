#pragma once
// The details box of one subscription: its stored values in two columns, labels and values,
// and what its last download in this run did.
#include <wx/dialog.h>

#include <string>
#include <utility>
#include <vector>

namespace lg4c {

class DetailsDialog : public wxDialog {
 public:
  using Lines = std::vector<std::pair<std::string, std::string>>;
  DetailsDialog(wxWindow* parent, const std::string& caption, const Lines& lines);

  const Lines& lines() const { return lines_; }

 private:
  Lines lines_;
};

}  // namespace lg4c
