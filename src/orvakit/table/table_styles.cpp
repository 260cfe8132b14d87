/*
 * Builds two shared cell styles on first use and hands out references to them. It also reads the
 * user's date format or falls back to a fixed one, and turns such a format into a strftime pattern
 * by ordered text replacements.
 */
#include "orvakit/table/table_styles.h"

#include <optional>

#include "orvakit/platform/registry.h"
#include "orvakit/util/console.h"

namespace orvakit {

namespace {

// Resumes the search behind the inserted text, so replacing d by %d does not loop on its own
// result; from must not be empty.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

xls::CellStyle centredWrapped() {
  xls::CellStyle style;
  style.font.name = "Arial";
  style.alignment = {xls::HAlign::Centre, xls::VAlign::Centre, true};
  return style;
}

}  // namespace

const xls::CellStyle& header_style() {
  static const xls::CellStyle style = [] {
    xls::CellStyle s = centredWrapped();
    s.font.bold = true;
    // The background colour is red, which a solid pattern does not show.
    s.fill = {xls::Pattern::Solid, xls::colour::Grey25, xls::colour::Red};
    s.borders.left = s.borders.right = s.borders.top = s.borders.bottom = xls::Line::Thin;
    return s;
  }();
  return style;
}

const xls::CellStyle& txt_style() {
  static const xls::CellStyle style = [] {
    xls::CellStyle s = centredWrapped();
    s.borders.left = s.borders.right = xls::Line::Thin;
    return s;
  }();
  return style;
}

// The user's short date and time format where the system keeps one (Windows).
std::string getLocaleFormat() {
  using platform::RegistryHive;
  const std::string key = "Control Panel\\International";
  const std::optional<std::string> date = platform::readRegistryText(RegistryHive::CurrentUser, key, "sShortDate");
  std::optional<std::string> time = platform::readRegistryText(RegistryHive::CurrentUser, key, "sTimeFormat");
  // Both parts must be present; one alone is dropped in favour of the default.
  if (date && time) {
    replaceAll(*time, "tt", "AM/PM");
    return *date + " " + *time;
  }
  return std::string(default_num_format_str);
}

std::string excelToStrftime(std::string_view numberFormat) {
  console("excelFormat:", numberFormat);
  // Order matters: AM/PM goes first so that its M does not become %b, and mm follows M so that the
  // finished %M stays whole. The default format becomes %d %b %Y %H:%M:%S %p.
  static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
      {"AM/PM", "%p"}, {"dd", "d"},   {"d", "%d"},   {"mmmm", "%b"}, {"mmm", "%b"}, {"MMM", "%b"}, {"M", "%b"},
      {"yyyy", "%Y"},  {"yyy", "%Y"}, {"yy", "%Y"},  {"H", "%H"},    {"h", "%H"},   {"mm", "%M"},  {"ss", "%S"}};
  std::string pattern(numberFormat);
  for (const auto& [from, to] : kSteps) replaceAll(pattern, from, to);
  if (pattern.find("%p") != std::string::npos) replaceAll(pattern, "%H", "%I");
  console("pyFormat:", pattern);
  return pattern;
}

}  // namespace orvakit
