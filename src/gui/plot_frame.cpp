/*
 * Shows one logger's plot in its own window. Loading and drawing are separate: reload() keeps
 * either the loader's data or the error text, then asks for a repaint, and paint() renders
 * whichever is held at the canvas's current size. Resizing therefore redraws without loading
 * again.
 */
#include "gui/plot_frame.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "orvakit/util/log.h"

namespace lg4c {

namespace {

// cairo's premultiplied ARGB32 pixels of an opaque picture, as an image.
wxImage imageOf(const std::vector<std::uint32_t>& pixels, int width, int height) {
  wxImage image(width, height, false);
  unsigned char* rgb = image.GetData();
  // The pixels must number exactly width * height, or the writes overrun the image or leave part
  // unset. Opaque alpha means no unscaling: 0xFF336699 becomes 33, 66, 99.
  for (const std::uint32_t pixel : pixels) {
    *rgb++ = static_cast<unsigned char>(pixel >> 16);
    *rgb++ = static_cast<unsigned char>(pixel >> 8);
    *rgb++ = static_cast<unsigned char>(pixel);
  }
  return image;
}

}  // namespace

PlotFrame::PlotFrame(wxWindow* parent, const std::string& deviceid, const std::string& title, Loader load)
    : wxFrame(parent, wxID_ANY, wxString::FromUTF8(title + " - Last 7 Days")), deviceid_(deviceid), load_(std::move(load)) {
  canvas_ = new wxPanel(this);
  // wxAutoBufferedPaintDC requires this style, set before the first paint.
  canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  canvas_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
  canvas_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    canvas_->Refresh();
    event.Skip();
  });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(canvas_, 1, wxEXPAND);
  SetSizer(sizer);
  // Needs canvas_ to exist, because it ends by refreshing it.
  reload();
  // Room for three panels at a readable size; the plot follows the window's size.
  SetClientSize(FromDIP(wxSize(960, 640)));
  SetMinClientSize(FromDIP(wxSize(480, 320)));
}

void PlotFrame::reload() {
  try {
    data_ = load_();
    problem_.clear();
  } catch (const std::exception& error) {
    orvakit::log0({"plot", deviceid_, error.what()});
    // Dropping the old data makes paint() show the error instead of an outdated plot.
    data_.reset();
    problem_ = error.what();
  }
  canvas_->Refresh();
}

void PlotFrame::paint() {
  wxAutoBufferedPaintDC dc(canvas_);
  const wxSize size = canvas_->GetClientSize();
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  if (size.x <= 0 || size.y <= 0) return;
  if (!data_) {
    dc.DrawLabel(wxString::FromUTF8(problem_ + "\n\nThe plot shows the logger's last 7 days once a download has brought "
                                                "its records."),
                 wxRect(size).Deflate(FromDIP(16)), wxALIGN_CENTER);
    return;
  }
  dc.DrawBitmap(wxBitmap(imageOf(plotPixels(*data_, size.x, size.y), size.x, size.y)), 0, 0);
}

}  // namespace lg4c
