#pragma once
// A window with the quick plot of one logger's last days, drawn from the measurement archive
// at the window's size. It reads the archive again when asked (after each download), and says
// so in place of the plot when the archive holds nothing of the logger yet.
#include <wx/frame.h>

#include <functional>
#include <optional>
#include <string>

#include "archive/quick_plot.h"

class wxPanel;

namespace lg4c {

class PlotFrame : public wxFrame {
 public:
  // `load` reads the plot's data; what it throws is shown in place of the plot.
  using Loader = std::function<PlotData()>;
  PlotFrame(wxWindow* parent, const std::string& deviceid, const std::string& title, Loader load);

  // Reads the archive again and redraws.
  void reload();
  const std::string& deviceid() const { return deviceid_; }
  const std::optional<PlotData>& data() const { return data_; }
  // Why there is no plot to show; empty while one is shown.
  const std::string& problem() const { return problem_; }

 private:
  void paint();

  std::string deviceid_;
  Loader load_;
  std::optional<PlotData> data_;
  std::string problem_;
  wxPanel* canvas_ = nullptr;
};

}  // namespace lg4c
