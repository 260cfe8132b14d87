/*
 * Drives the grid adapter, the clipboard copy and the owner-drawn choice boxes through real
 * windows. GridTest keeps one vector of rows behind a TableData, a GridTable and a wxGrid, so a
 * test can change the rows and ask the adapter to bring the grid up to date, or edit the grid and
 * look at the rows. Copies go through the system clipboard and are read back as text. ChoiceTest
 * puts boxes into a bare frame, sends them selection events by hand and opens their popups for
 * pictures.
 */
#include <wx/clipbrd.h>

#include "gui_fixture.h"
#include "orvakit/gui/choice_boxes.h"
#include "orvakit/gui/grid_table.h"
#include "sensorlib/registry.h"

namespace orvakit {
namespace {

using guitest::AnswerBox;
using guitest::SeenBox;

// Gives "<nothing>" when the clipboard cannot be opened or holds no text, so a failed read can be
// told from copied empty text.
std::string clipboardText() {
  wxClipboardLocker locker;
  wxTextDataObject data;
  // The clipboard must be open before GetData, so the locker is tested first; its destructor
  // closes the clipboard on both returns.
  if (!locker || !wxTheClipboard->GetData(data)) return "<nothing>";
  return data.GetText().ToStdString(wxConvUTF8);
}

class GridTest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    // The cells mix text, a double and an integer. The texts hold characters that the ASCII copy
    // must drop, replace or split, and "1,5" is text, so its comma has to survive.
    rows = {{std::string("\u00d7"), std::string("a\u00a0b"), 1.5},
            {std::string("\u00a0"), std::string("caf\u00e9"), 2LL},
            {std::string("x"), std::string("\u00bd"), std::string("1,5")}};
    table = std::make_unique<TableData>(rows);
    table->colLabels = {"Shown", "Text"};  // one label short
    frame = new wxFrame(nullptr, wxID_ANY, "Grid", wxDefaultPosition, wxSize(500, 240));
    grid = new wxGrid(frame, wxID_ANY);
    adapter = new GridTable(*table);
    // With true the grid owns the adapter and deletes it, so the adapter pointer is good only
    // while the grid lives.
    grid->SetTable(adapter, true);
    frame->Show();
    guitest::pumpEvents();
  }
  // Each call replaces the clipboard's content, so the result belongs to the selection made just
  // before it.
  std::string copy() {
    gridToClipboard(*grid);
    return clipboardText();
  }

  // The table works on this vector and not on a copy, so the rows must outlive it. Being declared
  // first, they are destroyed after it.
  std::vector<Row> rows;
  std::unique_ptr<TableData> table;
  wxFrame* frame = nullptr;
  wxGrid* grid = nullptr;
  GridTable* adapter = nullptr;
};

TEST_F(GridTest, GridShowsTheTableWithAlternatingRowsAndMissingLabels) {
  EXPECT_EQ(grid->GetNumberRows(), 3);
  EXPECT_EQ(grid->GetNumberCols(), 3);
  EXPECT_EQ(grid->GetCellValue(1, 1), wxString::FromUTF8("caf\u00e9"));
  EXPECT_EQ(grid->GetColLabelValue(1), "Text");
  // Column 2 is the one without a label, as colLabels holds only two.
  EXPECT_EQ(grid->GetColLabelValue(2), "Missing");
  EXPECT_EQ(grid->GetRowLabelValue(0), "row1");
  EXPECT_EQ(grid->GetCellBackgroundColour(0, 0), wxColour(224, 224, 224));
  EXPECT_EQ(grid->GetCellBackgroundColour(1, 0), *wxWHITE);
  EXPECT_EQ(grid->GetCellBackgroundColour(2, 2), wxColour(224, 224, 224));
  // Row 5 lies past the three rows: the adapter answers with an empty cell instead of reading
  // outside the vector.
  EXPECT_EQ(adapter->GetValue(5, 0), "");
  EXPECT_TRUE(adapter->IsEmptyCell(5, 0));
  grid->SetCellValue(2, 0, "edited");
  // An edit made in the grid arrives in the fixture's own rows.
  EXPECT_EQ(std::get<std::string>(rows[2][0]), "edited");
  guitest::capture(frame, "grid");
}

TEST_F(GridTest, ResetViewFollowsRowsAndColumnsAddedOrRemovedAtTheEnd) {
  rows.push_back({std::string("new"), std::string("row"), 3.0});
  // The grid keeps its own row and column counts, so it must be told when the vector grows or
  // shrinks.
  adapter->ResetView(*grid);
  EXPECT_EQ(grid->GetNumberRows(), 4);
  EXPECT_EQ(grid->GetCellValue(3, 1), "row");
  // From four rows and three columns to one row and two columns: a single reset has to take away
  // both rows and columns.
  rows.resize(1);
  for (Row& row : rows) row.resize(2);
  adapter->ResetView(*grid);
  EXPECT_EQ(grid->GetNumberRows(), 1);
  EXPECT_EQ(grid->GetNumberCols(), 2);
  rows[0][1] = std::string("changed");
  // The shape is unchanged here, so refreshing the values is enough.
  adapter->UpdateValues(*grid);
  EXPECT_EQ(grid->GetCellValue(0, 1), "changed");
}

TEST_F(GridTest, ClipboardCopiesEachKindOfSelectionAsAscii) {
  // Cells are joined by tabs and rows by line ends, with none after the last row. The dropped "×"
  // leaves an empty cell, which is why the expected text begins with a tab.
  grid->SelectBlock(0, 0, 1, 1);
  EXPECT_EQ(copy(), "\ta b\n \tcafe");  // "×" has no ASCII form; the no-break space is a blank
  grid->ClearSelection();
  grid->SelectCol(1);
  EXPECT_EQ(copy(), "a b\ncafe\n12");  // "½" decomposes to 1, a fraction slash (not ASCII), 2
  grid->ClearSelection();
  grid->SelectRow(2);
  EXPECT_EQ(copy(), "x\t12\t1,5");
  grid->ClearSelection();
  // Without a selection the cell under the cursor is copied, here the integer 2.
  grid->SetGridCursor(1, 2);
  EXPECT_EQ(copy(), "2");
  grid->ClearSelection();
  grid->SelectBlock(0, 1, 0, 1);
  // The last argument adds this block to the selection instead of replacing it. Two separate cells
  // come out on a line each, with no tabs for the columns between them.
  grid->SelectBlock(2, 2, 2, 2, true);
  EXPECT_EQ(copy(), "a b\n1,5");
}

TEST_F(GridTest, NothingSelectedAtTheFirstCellSaysSo) {
  grid->ClearSelection();
  // The cursor on the first cell counts as no choice at all, unlike the cursor on (1, 2) in the
  // test above.
  grid->SetGridCursor(0, 0);
  {
    wxClipboardLocker locker;
    // The clipboard takes ownership of the data object. The inner scope closes the clipboard again
    // before gridToClipboard and clipboardText need it.
    wxTheClipboard->SetData(new wxTextDataObject("before"));
  }
  SeenBox seen;
  wxTEST_DIALOG(gridToClipboard(*grid), AnswerBox(wxID_OK, &seen));
  EXPECT_EQ(seen.caption, "Copy");
  EXPECT_EQ(seen.message, "Nothing is selected to copy");
  // The text put there beforehand is still present, so the refusal left the clipboard alone.
  EXPECT_EQ(clipboardText(), "before");
}

class ChoiceTest : public guitest::GuiTest {
 protected:
  // The frame owns the boxes that the tests create in it, and goes away with them in TearDown.
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "Choices", wxPoint(0, 0), wxSize(320, 440));
    frame->Show();
  }
  wxFrame* frame = nullptr;
};

TEST_F(ChoiceTest, ChoiceListsAndItemHeights) {
  auto* colours = new ColorComboBox(frame);
  auto* markers = new MarkerComboBox(frame);
  auto* widths = new LineWidthComboBox(frame);
  EXPECT_EQ(colours->GetCount(), 17u);
  EXPECT_EQ(colours->GetString(0), "automatic");
  EXPECT_EQ(colours->GetString(16), "white");
  EXPECT_EQ(markers->GetString(9), "Triangle Right");
  EXPECT_EQ(dataMarkerMap()[1].second, "\u25CF");
  EXPECT_EQ(widths->GetCount(), 6u);
  EXPECT_EQ(colours->OnMeasureItem(0), 24);
  EXPECT_EQ(widths->OnMeasureItem(0), 30);
  // Starts at 1 because the first choice, "automatic", is not the name of a colour.
  for (size_t i = 1; i < colorChoices().size(); ++i)
    EXPECT_TRUE(wxColour(wxString(colorChoices()[i])).IsOk()) << colorChoices()[i];
}

TEST_F(ChoiceTest, SensorChoiceRefusesHeadingsAndAppendsUnknownNames) {
  auto* sensors = new SensorChoice(frame, sensorlib::sensorChoicesDeluxe(), sensorlib::sensorChoicesHidden());
  int heard = 0;
  frame->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent&) { ++heard; });
  const auto& list = sensorlib::sensorChoicesDeluxe();
  ASSERT_GT(list.size(), 3u);
  EXPECT_EQ(sensors->GetSelection(), 1);
  const int heading = 1;
  ASSERT_TRUE(SensorChoice::isHeading(list[heading]));

  // Imitates a user's pick: the qualified call sets the position through the base class, then the
  // event is handled before ProcessEvent returns. An event that the box lets through climbs to the
  // frame and raises the count.
  auto pick = [&](int position) {
    sensors->wxOwnerDrawnComboBox::SetSelection(position);
    wxCommandEvent event(wxEVT_COMBOBOX, sensors->GetId());
    event.SetEventObject(sensors);
    event.SetInt(position);
    sensors->GetEventHandler()->ProcessEvent(event);
  };
  pick(2);
  EXPECT_EQ(heard, 1);
  // A picked heading puts the selection back to the last accepted position, 2, and the frame does
  // not hear of it.
  pick(heading);
  EXPECT_EQ(sensors->GetSelection(), 2);
  EXPECT_EQ(heard, 1);

  sensors->SetStringSelection(wxString::FromUTF8(list[3]));
  EXPECT_EQ(sensors->GetSelection(), 3);
  const unsigned before = sensors->GetCount();
  // A name in neither list adds one entry at the end, reading "    Unknown" and not the name asked
  // for. GetStringSelection gives it without the indent.
  sensors->SetStringSelection("No Such Sensor Anywhere");
  EXPECT_EQ(sensors->GetCount(), before + 1);
  EXPECT_EQ(sensors->GetString(before), "    Unknown");
  EXPECT_EQ(sensors->GetStringSelection(), "Unknown");
  // The guard is needed because front() on an empty list is undefined. A hidden name, unlike an
  // unknown one, is given back as it is.
  if (!sensorlib::sensorChoicesHidden().empty()) {
    const std::string hidden = sensorlib::sensorChoicesHidden().front();
    sensors->SetStringSelection(wxString::FromUTF8(hidden));
    EXPECT_EQ(sensors->GetStringSelection(), wxString::FromUTF8(hidden));
  }
}

TEST_F(ChoiceTest, GalleryOfOpenChoiceBoxes) {
  std::vector<std::pair<std::string, wxOwnerDrawnComboBox*>> boxes = {
      {"colour", new ColorComboBox(frame)}, {"marker", new MarkerComboBox(frame)},
      {"line-width", new LineWidthComboBox(frame)}, {"sensor", new SensorChoice(frame, sensorlib::sensorChoicesDeluxe(), sensorlib::sensorChoicesHidden())}};
  for (auto& [name, box] : boxes) {
    // Shows only the box whose turn it is, since all four are moved to the same place.
    for (auto& [other, hidden] : boxes) hidden->Show(hidden == box);
    box->SetPosition(wxPoint(10, 10));
    box->SetSelection(2);
    guitest::pumpEvents(10);
    box->Popup();
    guitest::pumpEvents(10);
    ASSERT_TRUE(box->IsPopupShown()) << name;
    guitest::capture(wxGetTopLevelParent(box->GetPopupControl()->GetControl()), "choice-" + name + "-open");
    // Closed before the next round, which hides this box and opens another.
    box->Dismiss();
    guitest::pumpEvents();
  }
}

}  // namespace
}  // namespace orvakit
