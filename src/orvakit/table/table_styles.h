#pragma once
// What tables share with the device database's cooked tables and workbooks: the marker
// characters of hidden and shown rows, the two cell styles, and the date-time formats.
#include <string>
#include <string_view>

#include "orvakit/table/xls_workbook.h"

namespace orvakit {

// First column of a cooked table: the row's time is hidden (×) or shown (no-break space).
inline constexpr std::string_view heavyX = "\u00D7";
inline constexpr std::string_view emptyBox = "\u00A0";

inline constexpr std::string_view default_num_format_str = "d MMM yyy H:mm:ss AM/PM";

// Header cells: Arial bold, solid 25 % grey fill, wrapped and centred, thin borders all round.
const xls::CellStyle& header_style();
// Body cells: Arial, wrapped and centred, thin borders left and right.
const xls::CellStyle& txt_style();

// The user's date-time format in workbook notation: on Windows the short date and time of
// the control panel ("tt" becoming "AM/PM"); elsewhere default_num_format_str.
std::string getLocaleFormat();

// The strftime pattern for a workbook date format. Prints "excelFormat:" and "pyFormat:" lines.
std::string excelToStrftime(std::string_view numberFormat);

}  // namespace orvakit
