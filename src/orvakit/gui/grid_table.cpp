/*
 * Lets a wxGrid display a TableData and copies grid contents to the clipboard as text. The grid
 * pulls values, labels and colours through the overrides; in the other direction, ResetView() and
 * UpdateValues() send it table messages, as it keeps its own row and column counts and does not
 * notice changes in the model. Copying reads back through the grid, so it takes the text the grid
 * shows, reduced to ASCII.
 */
#include "orvakit/gui/grid_table.h"

#include <wx/clipbrd.h>

#include "orvakit/gui/message_boxes.h"
#include "orvakit/platform/unicode.h"
#include "orvakit/util/log.h"
#include "orvakit/util/text.h"

namespace orvakit {
namespace {

// The decomposition must come first: it splits an accented letter into its base letter and a
// combining mark, so the base letter survives the reduction to ASCII.
std::string asciiText(const wxString& text) {
  return asciiOnly(platform::compatibilityDecomposition(text.ToStdString(wxConvUTF8)));
}

// Puts the break between lines only, so a single cell is copied without a trailing newline.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// One line of the cells of `row` in the columns given, separated by tabs.
std::string rowLine(wxGrid& grid, int row, const std::vector<int>& cols) {
  std::string line;
  for (size_t i = 0; i < cols.size(); ++i) line += (i ? "\t" : "") + asciiText(grid.GetCellValue(row, cols[i]));
  return line;
}

// Both ends are included; when last is below first the result is empty, as with range(0, -1) for a
// grid without columns.
std::vector<int> range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

// The meaning of the two numbers depends on the kind: a deletion takes the position and the count,
// an append takes the count first and ignores the second.
void sendTableMessage(wxGrid& grid, int kind, int position, int count) {
  wxGridTableMessage message(grid.GetTable(), kind, position, count);
  grid.ProcessTableMessage(message);
}

}  // namespace

GridTable::GridTable(TableData& table) : table_(table) {}

// A cell without a value is shown as an empty text.
wxString GridTable::GetValue(int row, int col) {
  const auto cell = table_.GetValue(row, col);
  return cell ? wxString::FromUTF8(cellText(*cell)) : wxString();
}

void GridTable::SetValue(int row, int col, const wxString& value) {
  table_.SetValue(row, col, value.ToStdString(wxConvUTF8));
}

wxString GridTable::GetColLabelValue(int col) {
  const auto label = table_.GetColLabelValue(col);
  return label ? wxString::FromUTF8(*label) : wxString();
}

wxString GridTable::GetRowLabelValue(int row) {
  const auto label = table_.GetRowLabelValue(row);
  return label ? wxString::FromUTF8(*label) : wxString();
}

// Replaces the base class's lookup, so attributes set on single cells, rows or columns of the grid
// have no effect here. The colour depends on the row alone. A new attribute is made on each call.
wxGridCellAttr* GridTable::GetAttr(int row, int, wxGridCellAttr::wxAttrKind) {
  const Rgb colour = TableData::rowBackground(row);
  auto* attr = new wxGridCellAttr();
  attr->SetBackgroundColour(wxColour(colour.red, colour.green, colour.blue));
  return attr;  // the grid takes the reference
}

void GridTable::ResetView(wxGrid& grid) {
  const int rows = GetNumberRows(), cols = GetNumberCols();
  const int shownRows = grid.GetNumberRows(), shownCols = grid.GetNumberCols();
  // Changed values with unchanged counts are not picked up here; the caller needs UpdateValues()
  // for those.
  if (rows == shownRows && cols == shownCols) return;
  // Holds back repainting until the matching EndBatch(), so the grid is not drawn while its counts
  // are only partly adjusted.
  grid.BeginBatch();
  // The difference is taken from the end. With 10 rows shown and 7 in the table, the message says
  // 3 rows deleted from position 7; with 7 shown and 10 in the table, it says 3 appended.
  if (rows < shownRows) sendTableMessage(grid, wxGRIDTABLE_NOTIFY_ROWS_DELETED, rows, shownRows - rows);
  if (rows > shownRows) sendTableMessage(grid, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, rows - shownRows, 0);
  if (cols < shownCols) sendTableMessage(grid, wxGRIDTABLE_NOTIFY_COLS_DELETED, cols, shownCols - cols);
  if (cols > shownCols) sendTableMessage(grid, wxGRIDTABLE_NOTIFY_COLS_APPENDED, cols - shownCols, 0);
  UpdateValues(grid);
  grid.EndBatch();
  // A size change makes the grid lay itself out again.
  const wxSize size = grid.GetSize();
  // One pixel wider and back again, because setting the size the grid already has would cause no
  // size event.
  grid.SetSize(size.x + 1, size.y);
  grid.SetSize(size);
  grid.Refresh();
}

void GridTable::UpdateValues(wxGrid& grid) {
  sendTableMessage(grid, wxGRIDTABLE_REQUEST_VIEW_GET_VALUES, 0, 0);
}

// Tries the ways a wxGrid reports a selection in turn: single cells, blocks, whole columns, whole
// rows. The first that is not empty decides the result; they are not combined.
std::string selectionText(wxGrid& grid) {
  const wxGridCellCoordsArray cells = grid.GetSelectedCells();
  if (!cells.empty()) {
    // Each cell gets its own line, even when several lie in the same row.
    std::vector<std::string> lines;
    for (size_t i = 0; i < cells.size(); ++i) lines.push_back(asciiText(grid.GetCellValue(cells[i])));
    return joinLines(lines);
  }
  const wxGridCellCoordsArray topLeft = grid.GetSelectionBlockTopLeft();
  const wxGridCellCoordsArray bottomRight = grid.GetSelectionBlockBottomRight();
  if (!topLeft.empty() && !bottomRight.empty()) {
    // Corners at row 1, column 0 and row 2, column 1 give two lines of two cells, with a tab
    // inside each line.
    const std::vector<int> cols = range(topLeft[0].GetCol(), bottomRight[0].GetCol());
    std::vector<std::string> lines;
    for (int row = topLeft[0].GetRow(); row <= bottomRight[0].GetRow(); ++row) lines.push_back(rowLine(grid, row, cols));
    return joinLines(lines);
  }
  const wxArrayInt selectedCols = grid.GetSelectedCols();
  if (!selectedCols.empty()) {
    const std::vector<int> cols(selectedCols.begin(), selectedCols.end());
    std::vector<std::string> lines;
    for (int row = 0; row < grid.GetNumberRows(); ++row) lines.push_back(rowLine(grid, row, cols));
    return joinLines(lines);
  }
  const wxArrayInt selectedRows = grid.GetSelectedRows();
  if (!selectedRows.empty()) {
    // A selected row is copied over its full width, so the columns run from 0 to the last one.
    const std::vector<int> cols = range(0, grid.GetNumberCols() - 1);
    std::vector<std::string> lines;
    for (int row : selectedRows) lines.push_back(rowLine(grid, row, cols));
    return joinLines(lines);
  }
  log0("Error!  Something is selected, but we can't determine what!");
  return {};
}

void gridToClipboard(wxGrid& grid) {
  std::string text;
  if (!grid.IsSelection()) {
    const int row = grid.GetGridCursorRow(), col = grid.GetGridCursorCol();
    // Both must be at most 0, which covers the first cell and the -1, -1 that a grid without a
    // cursor cell reports. A cursor at row 0, column 3 is still copied.
    if (row <= 0 && col <= 0) {
      showinfo("Copy", "Nothing is selected to copy", &grid);
      return;
    }
    text = asciiText(grid.GetCellValue(row, col));
  } else {
    text = selectionText(grid);
  }
  log0({"copy to clipboard:", text});
  // Opens the clipboard and closes it again when the function returns, whichever way that happens;
  // it tests false if opening failed.
  wxClipboardLocker locker;
  if (!locker) {
    log0("cannot open the clipboard");
    return;
  }
  // The clipboard takes ownership of the data object, so it must not be deleted here. The text is
  // plain ASCII by now, so its conversion to wxString does not depend on the locale.
  wxTheClipboard->SetData(new wxTextDataObject(text));
  // Hands the text to the desktop's clipboard keeper, so it outlives the program; without a
  // keeper (a bare X server) the text stays only while the program runs.
  if (!wxTheClipboard->Flush()) log0("no clipboard keeper took the text; it stays while the program runs");
}

}  // namespace orvakit
