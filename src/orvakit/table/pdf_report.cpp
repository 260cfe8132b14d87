/*
 * Draws a heading block and a table into a PDF through cairo and Pango. A Report measures the
 * column widths once when it is built, then splits the rows into pages before drawing, because
 * each page prints the total page count. Measuring and drawing use the same fonts and layout
 * function, so the space reserved for a text matches what it takes. Coordinates are points from
 * the top left corner. Cairo keeps its first error, so the status is checked after the drawing and
 * not at each call.
 */
#include "orvakit/table/pdf_report.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include "orvakit/platform/desktop.h"
#include "orvakit/table/table_error.h"

namespace orvakit {

namespace {

// Page geometry in points: landscape US Letter, half-inch margins, content inset in the frame.
constexpr double kPageWidth = 792, kPageHeight = 612;
constexpr double kMargin = 36, kFramePadding = 6;
constexpr double kLeft = kMargin + kFramePadding, kTop = kMargin + kFramePadding;
constexpr double kContentWidth = kPageWidth - 2 * kLeft, kBottom = kPageHeight - kTop;
// The content area is 708 points wide and 528 high. At 14.4 points a row, a page without the
// heading holds floor(528 / 14.4) = 36 rows, one of them the header row.
constexpr double kRowHeight = 0.2 * 72;
constexpr double kCellPadX = 1, kCellPadY = 2;
constexpr double kGridWidth = 0.25;
constexpr double kMillimetre = 72 / 25.4;

struct Colour {
  double r, g, b;
};
constexpr Colour kBlack{0, 0, 0}, kGrey{0.5, 0.5, 0.5}, kWhite{1, 1, 1};
constexpr Colour kPaleGreen{0xDD / 255.0, 0xFF / 255.0, 0xEE / 255.0};
constexpr Colour kPaleYellow{0xFF / 255.0, 0xFF / 255.0, 0xCC / 255.0};

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
// Font descriptions are not GObjects and have a free function of their own, hence a second
// deleter.
struct FontDescriptionFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using FontPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// Texts go to Pango as markup, so a bare & or < in a cell, as in "A<B", would make the markup fail
// to parse. GLib allocates the escaped copy, which goes back through g_free.
std::string escaped(const std::string& text) {
  gchar* markup = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(markup);
  g_free(markup);
  return result;
}

void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Keeps the rows by reference and the cairo context as a plain pointer, so both must outlive it.
class Report {
 public:
  Report(cairo_t* cr, const std::vector<std::vector<std::string>>& rows)
      : cr_(cr),
        rows_(rows),
        context_(pango_cairo_create_context(cr)),
        body_(fontOfSize(10)),
        small_(fontOfSize(7)) {
    // This must precede measureColumns, whose layouts take their resolution from this context.
    pango_cairo_context_set_resolution(context_.get(), 72);  // font sizes in points
    measureColumns();
  }

  // Lays the heading out on the first page, then as many table rows per page as fit.
  void draw(const ReportMetadata& metadata) {
    const std::vector<Page> pages = paginate(headingHeight(metadata));
    for (size_t page = 0; page < pages.size(); ++page) {
      if (page == 0) drawHeading(metadata);
      if (pages[page].tableTop > 0) drawTablePart(pages[page]);
      drawFrame();
      drawPageNumber(static_cast<int>(page + 1), static_cast<int>(pages.size()));
      cairo_show_page(cr_);
    }
  }

 private:
  // Zero can mark a page without a table because tables start at kTop (42) or further down.
  struct Page {
    double tableTop = 0;  // 0: no table on this page
    size_t firstRow = 1, endRow = 1;  // data rows [firstRow, endRow) below the header row
  };

  static FontPtr fontOfSize(int points) {
    const std::string description = std::string(platform::helveticaFontFamily()) + " " + std::to_string(points);
    return FontPtr(pango_font_description_from_string(description.c_str()));
  }

  // Without a width, long text stays on its line, which is how cells are measured. With one, it
  // wraps between words, or inside a word too long for the line.
  LayoutPtr layout(const FontPtr& font, const std::string& markup, double width = -1) const {
    LayoutPtr l(pango_layout_new(context_.get()));
    pango_layout_set_font_description(l.get(), font.get());
    pango_layout_set_markup(l.get(), markup.c_str(), -1);
    if (width > 0) {
      pango_layout_set_width(l.get(), static_cast<int>(width * PANGO_SCALE));
      pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
    }
    return l;
  }

  static std::pair<double, double> size(const LayoutPtr& l) {
    int w = 0, h = 0;
    pango_layout_get_size(l.get(), &w, &h);
    return {static_cast<double>(w) / PANGO_SCALE, static_cast<double>(h) / PANGO_SCALE};
  }

  // An empty string stands for the rule; headingHeight and drawHeading both test for it. The two
  // must also advance by the same amounts, or the table would not start right below the heading.
  static std::vector<std::string> headingParagraphs(const ReportMetadata& m) {
    std::vector<std::string> lines = {
        "<b>Time Created:</b> " + escaped(m.dateStr),
        "<b>Created By:</b> " + escaped(m.author) + " (" + escaped(m.username) + ")",
        "",  // the rule
        "<b>Source date time range:</b> " + escaped(m.datetimeRange),
        "<b>Template Name:</b> " + escaped(m.templateName)};
    for (const std::string& constraint : m.constraints) lines.push_back(escaped(constraint));
    return lines;
  }

  static constexpr double kRuleHeight = 1 + 1 + 1;  // space above, the rule, space below

  double headingHeight(const ReportMetadata& metadata) const {
    double height = 0;
    for (const std::string& markup : headingParagraphs(metadata))
      height += markup.empty() ? kRuleHeight : size(layout(body_, markup, kContentWidth)).second;
    return height;
  }

  void drawHeading(const ReportMetadata& metadata) {
    double y = kTop;
    for (const std::string& markup : headingParagraphs(metadata)) {
      if (markup.empty()) {
        setColour(cr_, kBlack);
        cairo_set_line_width(cr_, 1);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr_, kLeft, y + 1.5);
        cairo_line_to(cr_, kLeft + kContentWidth, y + 1.5);
        cairo_stroke(cr_);
        y += kRuleHeight;
        continue;
      }
      const LayoutPtr l = layout(body_, markup, kContentWidth);
      setColour(cr_, kBlack);
      cairo_move_to(cr_, kLeft, y);
      pango_cairo_show_layout(cr_, l.get());
      y += size(l).second;
    }
  }

  // Each column as wide as its widest text; narrowed in proportion when the table would be
  // wider than the page.
  void measureColumns() {
    size_t columns = 0;
    for (const auto& row : rows_) columns = std::max(columns, row.size());
    widths_.assign(columns, 2 * kCellPadX);
    for (const auto& row : rows_)
      for (size_t col = 0; col < row.size(); ++col)
        widths_[col] = std::max(widths_[col], size(layout(body_, escaped(row[col]))).first + 2 * kCellPadX);
    double total = 0;
    for (double w : widths_) total += w;
    // Padding shrinks along with the text. Natural widths of 500 and 916 add up to 1416, twice the
    // 708 available, so they become 250 and 458; drawRowTexts shortens texts that no longer fit.
    if (total > kContentWidth)
      for (double& w : widths_) w *= kContentWidth / total;
    tableWidth_ = std::min(total, kContentWidth);
  }

  std::vector<Page> paginate(double headingHeight) const {
    const size_t dataRows = rows_.empty() ? 0 : rows_.size() - 1;
    // Counts table rows including the header row. The small addend keeps a space that is an exact
    // multiple of the row height from losing a row to rounding.
    const auto rowsFitting = [](double top) {
      return top >= kBottom ? size_t{0} : static_cast<size_t>(std::floor((kBottom - top) / kRowHeight + 1e-9));
    };
    std::vector<Page> pages;
    double top = kTop + headingHeight;
    size_t next = 1;
    // The table starts where its header row and a first data row (or the header row alone,
    // when there are no data rows) fit.
    if (rowsFitting(top) < std::min<size_t>(2, dataRows + 1)) {
      pages.push_back(Page{});
      top = kTop;
    }
    if (rows_.empty()) {
      if (pages.empty()) pages.push_back(Page{});
      return pages;
    }
    // Runs once even without data rows, so that a lone header row still gets drawn.
    do {
      // The check above left room for at least one row, so taking off the header row cannot wrap
      // below zero. With 100 data rows and top at 142, 29 rows fit: the first page shows data rows
      // 1 to 28, the next two 29 to 63 and 64 to 98, the last 99 and 100.
      const size_t fit = rowsFitting(top) - 1;
      Page page{top, next, std::min(next + fit, dataRows + 1)};
      next = page.endRow;
      pages.push_back(page);
      top = kTop;
    } while (next <= dataRows);
    return pages;
  }

  void drawTablePart(const Page& page) {
    const double left = kLeft + (kContentWidth - tableWidth_) / 2;
    std::vector<size_t> shown = {0};
    for (size_t row = page.firstRow; row < page.endRow; ++row) shown.push_back(row);
    double y = page.tableTop;
    for (size_t row : shown) {
      // Stripes follow the row's index in the table, not its place on the page: row 29 is white
      // and row 30 pale green wherever a page begins.
      setColour(cr_, row == 0 ? kPaleYellow : row % 2 == 1 ? kWhite : kPaleGreen);
      cairo_rectangle(cr_, left, y, tableWidth_, kRowHeight);
      cairo_fill(cr_);
      drawRowTexts(row, left, y);
      y += kRowHeight;
    }
    // The grid comes last, since the row backgrounds would cover its lines.
    drawGrid(left, page.tableTop, shown.size());
  }

  void drawRowTexts(size_t row, double left, double top) {
    // This is the last row of the whole table, not of the page; its cells are all set flush left.
    const bool lastRow = row + 1 == rows_.size();
    double x = left;
    for (size_t col = 0; col < widths_.size(); ++col) {
      const double inner = widths_[col] - 2 * kCellPadX;
      // A row may be shorter than the widest one and then keeps bare background. Narrowing can
      // also leave a column no wider than its padding, and Pango takes a negative width as no
      // limit.
      if (col < rows_[row].size() && inner > 0) {
        LayoutPtr l = layout(body_, escaped(rows_[row][col]));
        pango_layout_set_width(l.get(), static_cast<int>(inner * PANGO_SCALE));
        pango_layout_set_ellipsize(l.get(), PANGO_ELLIPSIZE_END);
        const bool left_aligned = lastRow || col + 1 == widths_.size();
        pango_layout_set_alignment(l.get(), left_aligned ? PANGO_ALIGN_LEFT : PANGO_ALIGN_CENTER);
        setColour(cr_, kBlack);
        cairo_move_to(cr_, x + kCellPadX, top + kCellPadY);
        pango_cairo_show_layout(cr_, l.get());
      }
      x += widths_[col];
    }
  }

  void drawGrid(double left, double top, size_t rowCount) {
    const double height = static_cast<double>(rowCount) * kRowHeight;
    setColour(cr_, kGrey);
    cairo_set_line_width(cr_, kGridWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    double x = left;
    for (size_t col = 0; col + 1 < widths_.size(); ++col) {
      x += widths_[col];
      cairo_move_to(cr_, x, top);
      cairo_line_to(cr_, x, top + height);
    }
    for (size_t row = 1; row < rowCount; ++row) {
      cairo_move_to(cr_, left, top + static_cast<double>(row) * kRowHeight);
      cairo_line_to(cr_, left + tableWidth_, top + static_cast<double>(row) * kRowHeight);
    }
    cairo_rectangle(cr_, left, top, tableWidth_, height);
    cairo_stroke(cr_);
  }

  void drawFrame() {
    setColour(cr_, kBlack);
    cairo_set_line_width(cr_, 0.5);
    cairo_rectangle(cr_, kMargin, kMargin, kPageWidth - 2 * kMargin, kPageHeight - 2 * kMargin);
    cairo_stroke(cr_);
  }

  // "Page X of Y" ending 260 mm from the left edge, on a baseline 10 mm above the bottom.
  void drawPageNumber(int page, int pages) {
    const LayoutPtr l = layout(small_, "Page " + std::to_string(page) + " of " + std::to_string(pages));
    const double baseline = static_cast<double>(pango_layout_get_baseline(l.get())) / PANGO_SCALE;
    setColour(cr_, kBlack);
    // The current point is the layout's top left corner, so the text width and the baseline offset
    // are taken off. The text ends at about 737 points and its baseline is at about 583.7, below
    // the frame's lower edge at 576.
    cairo_move_to(cr_, 260 * kMillimetre - size(l).first, kPageHeight - 10 * kMillimetre - baseline);
    pango_cairo_show_layout(cr_, l.get());
  }

  cairo_t* cr_;
  const std::vector<std::vector<std::string>>& rows_;
  std::unique_ptr<PangoContext, GObjectUnref> context_;
  FontPtr body_, small_;
  std::vector<double> widths_;
  double tableWidth_ = 0;
};

void check(cairo_status_t status, const std::filesystem::path& file) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw TableError("cannot write " + file.string() + ": " + cairo_status_to_string(status));
}

}  // namespace

void create_pdf(const std::filesystem::path& fileName, const std::vector<std::vector<std::string>>& rows,
                const ReportMetadata& metadata) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_pdf_surface_create(fileName.string().c_str(), kPageWidth, kPageHeight), cairo_surface_destroy);
  check(cairo_surface_status(surface.get()), fileName);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Table Report");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, "Report Writer");
  {
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    Report(cr.get(), rows).draw(metadata);
    check(cairo_status(cr.get()), fileName);
  }
  // Finishing writes out the rest of the PDF, so a failed write may show only in the status read
  // afterwards.
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), fileName);
}

}  // namespace orvakit
