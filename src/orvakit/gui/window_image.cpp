#include "orvakit/gui/window_image.h"

#ifdef __WXGTK3__
#include <cairo.h>
#include <gtk/gtk.h>  // the toolkit draws a window into any cairo surface

#include <cstdint>
#elif defined(__WXMSW__)
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#endif

namespace orvakit {

#ifdef __WXGTK3__
wxImage drawWindow(wxWindow* window) {
  auto* widget = reinterpret_cast<GtkWidget*>(window->GetHandle());
  const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  if (width <= 1 || height <= 1) return wxImage();  // not laid out by the toolkit yet
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  wxImage image(width, height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);  // xRGB
      image.SetRGB(x, y, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
    }
  cairo_surface_destroy(surface);
  return image;
}
#elif defined(__WXMSW__)
// Windows has no call that paints a window into a surface of our choosing: the window (its
// children and its frame included) is copied out of what it painted, once what is pending is.
wxImage drawWindow(wxWindow* window) {
  const wxSize size = window->GetSize();
  if (size.x <= 1 || size.y <= 1 || !window->IsShownOnScreen()) return wxImage();
  window->Update();
  wxWindowDC painted(window);
  wxBitmap bitmap(size, 24);
  wxMemoryDC copy(bitmap);
  const bool copied = copy.Blit(0, 0, size.x, size.y, &painted, 0, 0);
  copy.SelectObject(wxNullBitmap);
  return copied ? bitmap.ConvertToImage() : wxImage();
}
#else
wxImage drawWindow(wxWindow*) { return wxImage(); }
#endif

}  // namespace orvakit
