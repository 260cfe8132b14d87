#pragma once
// The grid protocol over the toolkit's table model: a wxGrid shows a TableData through this
// adapter, with alternating row colours. Also the grid's clipboard copy.
#include <wx/grid.h>

#include <string>

#include "orvakit/table/table_data.h"

namespace orvakit {

class GridTable : public wxGridTableBase {
 public:
  // The table is the caller's; it must outlive the adapter.
  explicit GridTable(TableData& table);

  int GetNumberRows() override { return table_.GetNumberRows(); }
  int GetNumberCols() override { return table_.GetNumberCols(); }
  wxString GetValue(int row, int col) override;
  void SetValue(int row, int col, const wxString& value) override;
  bool IsEmptyCell(int row, int col) override { return table_.IsEmptyCell(row, col); }
  wxString GetColLabelValue(int col) override;
  wxString GetRowLabelValue(int row) override;
  wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;

  TableData& table() { return table_; }

  // Tells the grid of rows and columns removed from or added at the end since it last looked,
  // has it fetch every value again and lay itself out. Nothing when the counts agree.
  void ResetView(wxGrid& grid);
  // Has the grid fetch every value again.
  void UpdateValues(wxGrid& grid);

 private:
  TableData& table_;
};

// The selection as text (cells one per line, or rows of tab-separated cells), reduced to ASCII
// through the compatibility decomposition; empty when nothing can be told.
std::string selectionText(wxGrid& grid);
// Copies the grid's selection to the clipboard and leaves it there after the program ends.
// Without a selection: the cell under the cursor, or the "Nothing is selected to copy" box
// when the cursor is at the first cell.
void gridToClipboard(wxGrid& grid);

}  // namespace orvakit
