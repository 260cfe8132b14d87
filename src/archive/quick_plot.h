#pragma once
// A quick plot of a logger's recent records: one panel per measurement type with every port of
// that type in it, a time axis in local time, gaps where values are invalid or records missing.
// Drawn with cairo into PNG, SVG or PDF files, or into an image the window shows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/measurement_archive.h"

typedef struct _cairo cairo_t;

namespace lg4c {

struct PlotLine {
  std::string label;  // "Port 2 KT3"
  // (true Unix seconds, value); no value where the record's value is invalid. Records further
  // apart than a few intervals leave a gap too.
  std::vector<std::pair<long long, std::optional<double>>> points;
};

struct PlotPanel {
  std::string title;  // the type's description, e.g. "Temperature (°C)"
  bool bars = false;  // amounts per record (rain, irrigation) are drawn as bars
  std::vector<PlotLine> lines;
};

struct PlotData {
  std::string title;  // "North Field (4C000123)"
  long long fromUtc = 0;
  long long toUtc = 0;
  long long gapSeconds = 0;  // records further apart than this are not joined
  std::vector<PlotPanel> panels;
};

// The last `days` days of the logger's records, up to its last record. ArchiveError for an
// unknown logger.
PlotData quickPlotData(MeasurementArchive& archive, const std::string& deviceid, int days);

// The size a plot of that many panels is drawn at by default.
struct PlotSize {
  int width = 1200;
  int height = 0;
};
PlotSize defaultPlotSize(const PlotData& data);

void renderPlot(const PlotData& data, cairo_t* cairo, int width, int height);

// Writes the plot to a .png, .svg or .pdf file (by its extension), in place of any older one.
void writePlot(const PlotData& data, const std::filesystem::path& file);

// The plot as 32-bit pixels (cairo's ARGB32, premultiplied, one row after another).
std::vector<std::uint32_t> plotPixels(const PlotData& data, int width, int height);

// quickPlotData and writePlot.
void drawQuickPlot(MeasurementArchive& archive, const std::string& deviceid, int days, const std::filesystem::path& file);

// Where the ticks of a time axis go, in true Unix seconds, with their labels in local time.
struct TimeTick {
  long long utc = 0;
  std::string label;
};
std::vector<TimeTick> timeTicks(long long fromUtc, long long toUtc, int maxTicks);

}  // namespace lg4c
