/*
 * Reads one logger's recent records from the archive, groups them into panels by measurement type
 * and draws them with cairo. quickPlotData fills a PlotData that needs no archive afterwards, and
 * renderPlot draws it on whatever cairo context it is given, so files and in-memory pixels share
 * one drawing path. Points and axis limits are held in true Unix seconds; timeTicks goes through
 * the local wall clock only to place and label its ticks. Line labels carry data too: the port
 * number that picks a line's colour is parsed back out of them.
 */
#include "archive/quick_plot.h"

#include <cairo-pdf.h>
#include <cairo.h>
#if CAIRO_HAS_SVG_SURFACE
#include <cairo-svg.h>
#endif

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "archive/logger_files.h"
#include "orvakit/platform/clock.h"
#include "orvakit/util/replace_file.h"
#include "orvakit/util/timefmt.h"
#include "sensorlib/types.h"

namespace lg4c {
namespace fs = std::filesystem;

namespace {

constexpr int kTitleHeight = 44;
// Of these 230 units, drawPanel uses 24 above the frame for the title and kAxisHeight below it,
// which leaves 172 for the curves.
constexpr int kPanelHeight = 230;
constexpr int kAxisHeight = 34;   // below each panel: tick labels
constexpr int kLeftMargin = 70;
constexpr int kRightMargin = 240; // the legend: "Port N" and the sensor's name
constexpr long long kHour = 3600;
constexpr long long kDay = 86400;

struct Colour {
  double r, g, b;
};
// One colour per port, the same in every panel.
constexpr Colour kPortColours[] = {{0.12, 0.47, 0.71}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17},
                                   {0.58, 0.40, 0.74}, {1.00, 0.50, 0.05}, {0.55, 0.34, 0.29}};

// Relies on the label format built in quickPlotData: the digits start at index 5, so "Port 2 KT3"
// gives port 2 and the second colour. A label without a number there counts as port 0.
Colour portColour(const std::string& label) {
  // "Port N ..."
  const int port = label.size() > 5 ? std::atoi(label.c_str() + 5) : 0;
  // Ports below 1 take the first colour and ports above 6 share the last one, so the index stays
  // inside the table.
  return kPortColours[std::clamp(port - 1, 0, 5)];
}

// Gives the local clock reading as a count of seconds as if it were UTC, so that plain modulo
// arithmetic finds local hours and midnights.
long long localWall(long long utc) {
  return orvakit::fieldsAsUtcSeconds(orvakit::platform::localTime(static_cast<std::time_t>(utc)));
}
// The inverse of localWall. Subtracting getUnixSec(0) moves the count from the Unix epoch to the
// OrvaSeconds that wallClockToUtc takes.
long long wallToUtc(long long wall) { return wallClockToUtc(wall - orvakit::getUnixSec(0)); }

// A step of 1, 2 or 5 times a power of ten that gives at most about `count` steps over the span.
double niceStep(double span, int count) {
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= raw) return factor * power;
  return 10 * power;
}

// Shows just enough decimals to tell neighbouring steps apart: a step of 0.2 gives one, a step of
// 5 none. The 1e-9 keeps rounding noise in the logarithm from adding a digit at exact powers of
// ten. Values tiny beside the step are printed as 0, since repeated adding can leave a residue
// that would show as "-0.0".
std::string numberText(double value, double step) {
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(value) < step / 1e6 ? 0.0 : value);
  return text;
}

void showText(cairo_t* cr, double x, double y, const std::string& text, double alignX = 0) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - alignX * extents.x_advance, y);
  cairo_show_text(cr, text.c_str());
}

void drawPanel(cairo_t* cr, const PlotData& data, const PlotPanel& panel, double top, int width) {
  const double left = kLeftMargin, right = width - kRightMargin;
  const double plotTop = top + 24, plotBottom = top + kPanelHeight - kAxisHeight;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 13);
  showText(cr, left, top + 16, panel.title);

  double low = INFINITY, high = -INFINITY;
  for (const PlotLine& line : panel.lines)
    for (const auto& [t, value] : line.points)
      if (value) low = std::min(low, *value), high = std::max(high, *value);
  // Bars grow from zero, so zero must be on the axis even when every amount is above it.
  if (panel.bars) low = std::min(low, 0.0);
  if (!std::isfinite(low)) low = 0, high = 1;
  // A flat curve would make the divisor in y() zero. A constant 21.5 gets the range 20.5 to 22.5
  // instead.
  if (high - low < 1e-9) low -= 1, high += 1;
  const double step = niceStep(high - low, 5);
  // Widens the range outwards to whole steps so that the frame's edges fall on grid lines: values
  // from 3.2 to 21.7 have a step of 5 and get an axis from 0 to 25.
  low = std::floor(low / step) * step;
  high = std::ceil(high / step) * step;
  const double span = static_cast<double>(std::max(1LL, data.toUtc - data.fromUtc));
  auto x = [&](long long t) { return left + (right - left) * static_cast<double>(t - data.fromUtc) / span; };
  auto y = [&](double v) { return plotBottom - (plotBottom - plotTop) * (v - low) / (high - low); };

  // Grid, value labels and the frame.
  cairo_set_font_size(cr, 11);
  cairo_set_line_width(cr, 1);
  // The half step of tolerance keeps the top grid line when the repeated additions overshoot high
  // by a rounding error.
  for (double v = low; v <= high + step / 2; v += step) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    // A line one unit wide centred on a half coordinate fills exactly one pixel row when the panel
    // is unscaled; on a whole coordinate it would blur over two.
    cairo_move_to(cr, left, std::round(y(v)) + 0.5);
    cairo_line_to(cr, right, std::round(y(v)) + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    showText(cr, left - 6, y(v) + 4, numberText(v, step), 1);
  }
  for (const TimeTick& tick : timeTicks(data.fromUtc, data.toUtc, 8)) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, std::round(x(tick.utc)) + 0.5, plotTop);
    cairo_line_to(cr, std::round(x(tick.utc)) + 0.5, plotBottom);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    showText(cr, x(tick.utc), plotBottom + 15, tick.label, 0.5);
  }
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_rectangle(cr, left + 0.5, plotTop + 0.5, right - left, plotBottom - plotTop);
  cairo_stroke(cr);

  // The lines, clipped to the frame; a missing value or a long pause lifts the pen.
  cairo_save(cr);
  cairo_rectangle(cr, left, plotTop, right - left, plotBottom - plotTop);
  cairo_clip(cr);
  cairo_set_line_width(cr, panel.bars ? 2 : 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const PlotLine& line : panel.lines) {
    const Colour colour = portColour(line.label);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    bool drawing = false;
    long long previous = 0;
    // Builds one path for the whole line, stroked once after the loop. Clearing drawing at a
    // missing value makes the next valid point start a new stretch instead of being joined across
    // the hole.
    for (const auto& [t, value] : line.points) {
      if (!value) {
        drawing = false;
        continue;
      }
      if (panel.bars) {
        // Each bar is its own segment from the zero level, so bars need neither the pen state nor
        // the gap test.
        cairo_move_to(cr, x(t), y(0));
        cairo_line_to(cr, x(t), y(*value));
        continue;
      }
      if (drawing && t - previous <= data.gapSeconds) cairo_line_to(cr, x(t), y(*value));
      else cairo_move_to(cr, x(t), y(*value));
      drawing = true;
      previous = t;
    }
    cairo_stroke(cr);
  }
  // Lifts the clip as well; the legend lies to the right of the frame and would otherwise be cut
  // away.
  cairo_restore(cr);

  // Legend.
  double legendY = plotTop + 12;
  cairo_set_font_size(cr, 11);
  for (const PlotLine& line : panel.lines) {
    const Colour colour = portColour(line.label);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, right + 12, legendY - 4);
    cairo_line_to(cr, right + 32, legendY - 4);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    showText(cr, right + 38, legendY, line.label);
    legendY += 17;
  }
}

// Cairo calls this from C code, which an exception must not pass through. A failed write therefore
// becomes a status that the surface keeps and check later turns into an ArchiveError.
cairo_status_t writeToReplacingFile(void* closure, const unsigned char* bytes, unsigned int length) {
  try {
    static_cast<orvakit::ReplacingFile*>(closure)->write({reinterpret_cast<const char*>(bytes), length});
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void check(cairo_status_t status, const fs::path& file) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw ArchiveError("cannot draw the plot " + file.string() + ": " + cairo_status_to_string(status));
}

}  // namespace

std::vector<TimeTick> timeTicks(long long fromUtc, long long toUtc, int maxTicks) {
  static const long long steps[] = {kHour,    2 * kHour, 3 * kHour, 6 * kHour,  12 * kHour,  kDay,
                                    2 * kDay, 7 * kDay,  14 * kDay, 28 * kDay, 91 * kDay, 364 * kDay};
  const long long span = std::max(1LL, toUtc - fromUtc);
  long long step = steps[std::size(steps) - 1];
  // Takes the finest step that fits: seven days with maxTicks 8 would need 14 steps of 12 hours
  // but only 7 of a day, so the step is a day. A span too long for all of them keeps the 364-day
  // step set above.
  for (long long candidate : steps)
    if (span / candidate <= maxTicks) {
      step = candidate;
      break;
    }
  // Walk the local wall clock from a round time before the start.
  const long long startWall = localWall(fromUtc);
  // Rounds down to a multiple of the step; adding step before the second modulo keeps the
  // remainder from being negative. With a 6-hour step a start at 14:20 gives 12:00.
  long long wall = startWall - ((startWall % step) + step) % step;
  // Steps of a day or more start from the local midnight of the first day, not from a multiple of
  // the step counted from the epoch.
  if (step >= kDay) wall = startWall - ((startWall % kDay) + kDay) % kDay;
  std::vector<TimeTick> ticks;
  // The step is added in wall-clock time, so ticks stay on round local hours when the zone's
  // offset changes within the span. The size limit bounds the number of ticks.
  for (; ticks.size() <= static_cast<size_t>(maxTicks) * 2; wall += step) {
    const long long utc = wallToUtc(wall);
    if (utc > toUtc) break;
    if (utc < fromUtc) continue;
    const std::tm fields = orvakit::utcFields(wall);
    const bool midnight = wall % kDay == 0;
    ticks.push_back({utc, orvakit::formatTime(fields, midnight ? "%d %b" : "%H:%M")});
  }
  return ticks;
}

PlotData quickPlotData(MeasurementArchive& archive, const std::string& deviceid, int days) {
  const auto logger = archive.logger(deviceid);
  if (!logger) throw ArchiveError("no logger " + deviceid + " in the archive");
  PlotData data;
  data.title = logger->name + " (" + logger->deviceid + ")";
  const auto range = archive.timeRange(deviceid);
  const orvakit::OrvaSeconds end = range ? range->second : orvakit::getOrvaSec();
  // Subtracts in wall-clock seconds, so the window begins at the same clock reading `days` days
  // earlier, even across a clock change.
  const orvakit::OrvaSeconds begin = end - days * kDay;
  data.toUtc = wallClockToUtc(end);
  data.fromUtc = wallClockToUtc(begin);
  const std::vector<ArchiveSeries> series = archive.series(deviceid, archive.settings().units);

  // One panel per type, in the series' order (axis order within each port).
  std::map<sensorlib::TypeId, size_t> panelOfType;
  // Runs parallel to series. Types that are not plotted get SIZE_MAX rather than being left out,
  // because record.values is indexed by position in series.
  std::vector<std::pair<size_t, size_t>> where;  // series -> (panel, line)
  for (const ArchiveSeries& one : series) {
    const sensorlib::DataType& type = sensorlib::dataType(one.type);
    if (type.graphType == "hidden" || type.graphType == "scan") {
      where.emplace_back(SIZE_MAX, 0);
      continue;
    }
    // The candidate index is the position a new panel would get; for a type already seen, emplace
    // changes nothing and returns its existing panel.
    auto [it, added] = panelOfType.emplace(one.type, data.panels.size());
    if (added) data.panels.push_back({type.description, type.graphType == "bar", {}});
    PlotPanel& panel = data.panels[it->second];
    where.emplace_back(it->second, panel.lines.size());
    panel.lines.push_back({"Port " + std::to_string(one.port) + " " + one.sensorName, {}});
  }
  std::vector<long long> intervals;
  long long previous = 0;
  archive.forEachRecord(deviceid, series, begin, end, [&](const ArchivedRecord& record) {
    if (previous != 0) intervals.push_back(record.utc - previous);
    previous = record.utc;
    for (size_t s = 0; s < series.size(); ++s)
      if (where[s].first != SIZE_MAX)
        data.panels[where[s].first].lines[where[s].second].points.emplace_back(record.utc, record.values[s]);
  });
  // Records further apart than three usual intervals have a gap between them.
  if (!intervals.empty()) {
    // The middle interval is not swayed by a few long pauses: 900, 900, 900 and 7200 seconds give
    // 900 and so a gap limit of 2700. With fewer than two records there is no interval and
    // gapSeconds stays 0.
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    data.gapSeconds = 3 * std::max(1LL, intervals[intervals.size() / 2]);
  }
  return data;
}

// Three panels give 44 + 690 + 10 = 744. Without panels the room of one is kept for the message
// that renderPlot shows.
PlotSize defaultPlotSize(const PlotData& data) {
  return {1200, kTitleHeight + kPanelHeight * std::max<int>(1, static_cast<int>(data.panels.size())) + 10};
}

void renderPlot(const PlotData& data, cairo_t* cr, int width, int height) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 16);
  const std::string range = isoLocalTime(data.fromUtc).substr(0, 16) + " to " + isoLocalTime(data.toUtc).substr(0, 16) +
                            " (" + zoneLabel(data.fromUtc, data.toUtc) + ")";
  showText(cr, kLeftMargin, 26, data.title);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  showText(cr, width - 12, 26, range, 1);
  if (data.panels.empty()) {
    cairo_set_font_size(cr, 14);
    showText(cr, width / 2.0, kTitleHeight + kPanelHeight / 2.0, "No measurements to show", 0.5);
    return;
  }
  const double panelHeight = static_cast<double>(height - kTitleHeight - 10) / static_cast<double>(data.panels.size());
  // Panels are laid out at their natural height and scaled to the height asked for.
  for (size_t p = 0; p < data.panels.size(); ++p) {
    cairo_save(cr);
    cairo_translate(cr, 0, kTitleHeight + panelHeight * static_cast<double>(p));
    // Only the vertical axis is scaled, text included. At the default size the factor is 1; two
    // panels in a height of 284 get 115 each and a factor of 0.5.
    cairo_scale(cr, 1, panelHeight / kPanelHeight);
    drawPanel(cr, data, data.panels[p], 0, width);
    cairo_restore(cr);
  }
}

std::vector<std::uint32_t> plotPixels(const PlotData& data, int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
  {
    // The inner block destroys the context, and so ends all drawing, before the pixels are read.
    Context cr(cairo_create(surface.get()), cairo_destroy);
    renderPlot(data, cr.get(), width, height);
  }
  // Cairo requires a flush before its image memory is read directly.
  cairo_surface_flush(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* bytes = cairo_image_surface_get_data(surface.get());
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
  // Copies row by row because cairo's stride may be larger than the width times four bytes, while
  // the result has no padding.
  for (int row = 0; row < height; ++row)
    std::memcpy(&pixels[static_cast<size_t>(row) * width], bytes + static_cast<size_t>(row) * stride, width * 4u);
  return pixels;
}

// commit() comes last, so an exception from drawing, writing or an unknown extension leaves before
// it is reached.
void writePlot(const PlotData& data, const fs::path& file) {
  const PlotSize size = defaultPlotSize(data);
  std::string extension = file.extension().string();
  // Makes ".PNG" match as well. The cast to unsigned char is needed because tolower is undefined
  // for negative values.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  orvakit::ReplacingFile out(file);
  if (extension == ".png") {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height), cairo_surface_destroy);
    {
      Context cr(cairo_create(surface.get()), cairo_destroy);
      renderPlot(data, cr.get(), size.width, size.height);
    }
    check(cairo_surface_write_to_png_stream(surface.get(), writeToReplacingFile, &out), file);
  } else if (extension == ".pdf" || extension == ".svg") {
    cairo_surface_t* created = nullptr;
    if (extension == ".pdf") created = cairo_pdf_surface_create_for_stream(writeToReplacingFile, &out, size.width, size.height);
#if CAIRO_HAS_SVG_SURFACE
    else created = cairo_svg_surface_create_for_stream(writeToReplacingFile, &out, size.width, size.height);
#else
    else throw ArchiveError("this build draws no SVG files; use .png or .pdf");
#endif
    Surface surface(created, cairo_surface_destroy);
    {
      Context cr(cairo_create(surface.get()), cairo_destroy);
      renderPlot(data, cr.get(), size.width, size.height);
    }
    // A stream surface may still hold output until it is finished. Finishing it here lets the
    // status check see errors from those last writes, and has all bytes in `out` before the
    // commit.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), file);
  } else {
    throw ArchiveError("a plot is written as .png, .svg or .pdf, not " + file.filename().string());
  }
  out.commit();
}

void drawQuickPlot(MeasurementArchive& archive, const std::string& deviceid, int days, const fs::path& file) {
  writePlot(quickPlotData(archive, deviceid, days), file);
}

}  // namespace lg4c
