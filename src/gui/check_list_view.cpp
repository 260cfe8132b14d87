#include "gui/check_list_view.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <numeric>

#include "gui/details_dialog.h"
#include "gui/health_look.h"
#include "gui/main_frame.h"
#include "gui/subscription_text.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

struct Column {
  const char* header;
  int width;
  wxListColumnFormat alignment;
  const char* tip;
};
constexpr int kNameColumn = 2;
const Column kColumns[] = {
    {"", 25, wxLIST_FORMAT_LEFT, "Checked: downloaded by Download; unchecked: left alone"},
    {"Device ID", 105, wxLIST_FORMAT_LEFT, "The logger's device id; an icon shows how its last download went"},
    {"Name", 105, wxLIST_FORMAT_LEFT,
     "The logger's name as the data service reports it; a mark shows its health (green OK, amber a warning, red "
     "critical), the row's tooltip why"},
    {"Server", 160, wxLIST_FORMAT_LEFT, "The data service endpoint that hosts the logger"},
    {"Last Time", 130, wxLIST_FORMAT_CENTRE, "When its records were last downloaded"},
    {"Scans", 45, wxLIST_FORMAT_CENTRE, "The number of scans the last download brought"},
    {"Battery", 60, wxLIST_FORMAT_CENTRE, "The logger's battery at the last download"}};

enum Icon { kNoIcon = -1, kDownloadedIcon = 0, kFailedIcon = 1, kHealthIcons = 2 };  // then OK, Warning, Critical

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same key.
std::string keyOf(const std::string& deviceid, const std::string& server) { return deviceid + "\n" + server; }

// Toggles and deletions are written at level 1, below the program's threshold.
void logDetail(const orvakit::LogItems& items) { orvakit::getLogLine("::", 1)(items); }

}  // namespace

CheckListView::CheckListView(wxWindow* parent, MainFrame& frame)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL), frame_(frame) {
  EnableCheckBoxes(true);
  icons_.Add(wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_LIST, wxSize(16, 16)));
  icons_.Add(wxArtProvider::GetBitmap(wxART_WARNING, wxART_LIST, wxSize(16, 16)));
  for (HealthState state : {HealthState::OK, HealthState::Warning, HealthState::Critical}) icons_.Add(healthBitmap(state, 16));
  SetImageList(&icons_, wxIMAGE_LIST_SMALL);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    InsertColumn(i, kColumns[i].header, kColumns[i].alignment, kColumns[i].width);
  Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& event) {
    if (!settingMarks_) OnCheckItem(event.GetIndex(), true);
  });
  Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& event) {
    if (!settingMarks_) OnCheckItem(event.GetIndex(), false);
  });
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &CheckListView::OnActivated, this);
  Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    frame_.enableSelectionItems();
    event.Skip();
  });
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CheckListView::OnDeselected, this);
  Bind(wxEVT_LIST_KEY_DOWN, &CheckListView::OnKeyDown, this);
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) { showRowMenu(event.GetIndex()); });
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    // The menu key or Shift+F10: the focused row's menu.
    if (event.GetPosition() == wxDefaultPosition) showRowMenu(focusedItem());
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { fitNameColumn(); });
  });
  Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
    event.Skip();
    CallAfter([this] { fitNameColumn(); });
  });
  // Tooltips of the rows and the column headers (the toolkit's list has its own child windows for both).
  Bind(wxEVT_MOTION, &CheckListView::OnMotion, this);
  for (wxWindow* child : GetChildren()) child->Bind(wxEVT_MOTION, &CheckListView::OnMotion, this);
  updateSubscriptions();
}

std::vector<StoreRow> CheckListView::loadSubscriptions() {
  DeleteAllItems();
  std::vector<StoreRow> shown;
  const orvakit::Config& config = frame_.config();
  const long long now = storeNow();
  for (const StoreRow& row : frame_.getSubscriptions()) {
    const long index = InsertItem(GetItemCount(), "", kNoIcon);
    if (index < 0) {
      // Rows and data stay aligned: what cannot be shown is not kept either.
      orvakit::log0({"ERROR", "subscription list", "row not added", row.text("deviceid")});
      break;
    }
    const std::string cells[] = {row.text("deviceid"),
                                 row.text("name"),
                                 endpointLabel(row.text("server"), config),
                                 lastTimeText(row.integer("lasttime"), row.integer("lastrid", -1), now),
                                 row.text("lastamount"),
                                 batteryText(row)};
    for (int column = 1; column <= static_cast<int>(std::size(cells)); ++column) SetItem(index, column, wx(cells[column - 1]));
    showOutcome(index, row);
    showHealth(index, row);
    shown.push_back(row);
  }
  data_ = shown;  // the check marks read the rows just shown
  setCheckMarks();
  return shown;
}

void CheckListView::updateSubscriptions() { data_ = loadSubscriptions(); }

void CheckListView::setCheckMarks() {
  settingMarks_ = true;
  for (size_t i = 0; i < data_.size(); ++i) CheckItem(static_cast<long>(i), data_[i].integer("enabled") == 1);
  settingMarks_ = false;
}

void CheckListView::OnCheckItem(long index, bool checked) {
  if (index < 0 || static_cast<size_t>(index) >= data_.size()) return;
  const StoreRow row = data_[index];
  const bool stored = frame_.subscribe(checked, row);
  logDetail({std::string("Subscription Set To ") + (checked ? "True" : "False"), row.text("deviceid"), row.text("name"),
             row.text("server")});
  if (stored) {
    // The reload keeps the focused row, so that Space can toggle the same row again.
    const long focused = focusedItem();
    updateSubscriptions();
    if (focused >= 0 && focused < GetItemCount())
      SetItemState(focused, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
  } else {
    // The box shows what the store holds; the window has said why the change was not kept.
    settingMarks_ = true;
    CheckItem(index, !checked);
    settingMarks_ = false;
  }
}

// Acts on the focused row, not on the checked ones. When the frame returns false, the list stays
// as it is and nothing is logged.
void CheckListView::deleteSubscription() {
  const long focused = focusedItem();
  if (focused < 0 || static_cast<size_t>(focused) >= data_.size()) return;
  const StoreRow row = data_[focused];
  if (!frame_.deleteSubscription(row.text("deviceid"), row.text("name"), row.text("server"))) return;
  logDetail({"Deleting Subscription", row.text("deviceid"), row.text("name"), row.text("server")});
  updateSubscriptions();
}

long CheckListView::focusedItem() const { return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); }

bool CheckListView::haveFocusedItem() const { return focusedItem() >= 0; }

std::optional<StoreRow> CheckListView::focusedRow() const {
  const long focused = focusedItem();
  if (focused < 0 || static_cast<size_t>(focused) >= data_.size()) return std::nullopt;
  return data_[focused];
}

void CheckListView::displayDetails(const StoreRow& row) {
  DetailsDialog::Lines lines = detailsLines(row);
  if (const auto outcome = outcomeOf(row))
    lines.emplace_back("Last Download:", (outcome->failed ? "Failed: " : "") + outcome->text);
  DetailsDialog details(&frame_, row.text("deviceid") + " Details", lines, true);
  // The plot opens only after the details dialog has closed, on the code its ShowModal returns.
  if (details.ShowModal() == DetailsDialog::kPlotRequested) frame_.showPlot(row);
}

// The map is written first because showOutcome reads the icon from it. An outcome for a
// subscription that is not listed is kept and appears once a reload shows that row.
void CheckListView::setOutcome(const std::string& deviceid, const std::string& server, Outcome outcome) {
  outcomes_[keyOf(deviceid, server)] = std::move(outcome);
  for (size_t i = 0; i < data_.size(); ++i)
    if (data_[i].text("deviceid") == deviceid && data_[i].text("server") == server) showOutcome(static_cast<long>(i), data_[i]);
}

std::optional<CheckListView::Outcome> CheckListView::outcomeOf(const StoreRow& row) const {
  const auto found = outcomes_.find(keyOf(row.text("deviceid"), row.text("server")));
  if (found == outcomes_.end()) return std::nullopt;
  return found->second;
}

std::string CheckListView::rowTip(const StoreRow& row) const {
  const auto outcome = outcomeOf(row);
  const auto health = healthOf(row);
  std::string tip;
  if (outcome) tip = displayName(row) + (outcome->failed ? ": the last download failed: " : ": ") + outcome->text;
  if (health && health->state != HealthState::OK)
    tip += (tip.empty() ? displayName(row) + ": " : "\n") + healthStateName(health->state) + ": " + health->reason;
  return tip;
}

void CheckListView::setHealth(const std::vector<SubscriptionHealth>& health) {
  health_.clear();
  for (const SubscriptionHealth& entry : health) health_[keyOf(entry.deviceid, entry.server)] = entry.health;
  for (size_t i = 0; i < data_.size(); ++i) showHealth(static_cast<long>(i), data_[i]);
}

int CheckListView::healthIconOf(long index) const {
  wxListItem item;
  item.SetId(index);
  item.SetColumn(kNameColumn);
  item.SetMask(wxLIST_MASK_IMAGE);
  if (!GetItem(item) || item.GetImage() < kHealthIcons) return -1;
  return item.GetImage() - kHealthIcons;
}

std::optional<Health> CheckListView::healthOf(const StoreRow& row) const {
  const auto found = health_.find(keyOf(row.text("deviceid"), row.text("server")));
  if (found == health_.end()) return std::nullopt;
  return found->second;
}

void CheckListView::showHealth(long index, const StoreRow& row) {
  const auto health = healthOf(row);
  if (!health) return;
  SetItemColumnImage(index, kNameColumn, kHealthIcons + static_cast<int>(health->state));
}

void CheckListView::showOutcome(long index, const StoreRow& row) {
  const auto outcome = outcomeOf(row);
  // The icon belongs to column 1, beside the device id. Setting kNoIcon also clears an icon left
  // from before.
  SetItemColumnImage(index, 1, !outcome ? kNoIcon : outcome->failed ? kFailedIcon : kDownloadedIcon);
}

void CheckListView::showRowMenu(long index) {
  if (index < 0 || static_cast<size_t>(index) >= data_.size()) return;
  // The row gets focus and selection before the menu opens, so that commands working on the
  // focused row act on the one clicked.
  SetItemState(index, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
  const StoreRow row = data_[index];
  wxMenu menu;
  for (size_t i = 0; i < rowCommands_.size(); ++i) {
    const RowCommand& command = rowCommands_[i];
    // The count test keeps a separator from standing at the top of the menu.
    if (command.separatorBefore && menu.GetMenuItemCount() > 0) menu.AppendSeparator();
    wxMenuItem* item = menu.Append(wxID_ANY, wx(command.label(row)));
    item->Enable(!command.enabled || command.enabled(row));
    // The handler holds an index, since a reference into rowCommands_ would dangle if the vector
    // grew, and its own copy of the row, since a command such as a deletion refills data_.
    menu.Bind(wxEVT_MENU, [this, i, row](wxCommandEvent&) { rowCommands_[i].run(row); }, item->GetId());
  }
  PopupMenu(&menu);
}

std::vector<int> CheckListView::columnWidths() const {
  std::vector<int> widths;
  for (int i = 0; i < GetColumnCount(); ++i) widths.push_back(GetColumnWidth(i));
  return widths;
}

// Widths of zero or less are skipped, and a list shorter than the columns leaves the remaining
// ones alone. The Name entry is ignored because its width is worked out afresh at the end.
void CheckListView::setColumnWidths(const std::vector<int>& widths) {
  for (int i = 0; i < GetColumnCount() && i < static_cast<int>(widths.size()); ++i)
    if (i != kNameColumn && widths[i] > 0) SetColumnWidth(i, widths[i]);
  fitNameColumn();
}

// With the default widths the other columns take 525 pixels. A client width of 800 and a scroll
// bar of 16 leave 259 for Name; a client width of 600 leaves 59, so Name stays at its minimum of
// 105. The flag turns away a nested call made while the width is being set.
void CheckListView::fitNameColumn() {
  if (fittingColumns_) return;
  fittingColumns_ = true;
  int others = 0;
  for (int i = 0; i < GetColumnCount(); ++i)
    if (i != kNameColumn) others += GetColumnWidth(i);
  // The client width less a vertical scroll bar's, so that no horizontal one appears.
  const int spare = GetClientSize().x - others - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  SetColumnWidth(kNameColumn, std::max(kColumns[kNameColumn].width, spare));
  fittingColumns_ = false;
}

void CheckListView::OnMotion(wxMouseEvent& event) {
  event.Skip();
  auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
  if (!window) return;
  // The event's position is relative to the child window under the mouse; the column search needs
  // it relative to the list.
  const wxPoint inList = ScreenToClient(window->ClientToScreen(event.GetPosition()));
  // The header is the child at the top with the rows' window below it.
  const bool overHeader = window != this && window->GetPosition().y == 0 && GetChildren().size() > 1 &&
                          window->GetSize().y < GetClientSize().y / 2;
  wxString tip;
  if (overHeader) {
    int right = 0;
    // Finds the first column whose right edge lies beyond the mouse: at the default widths the
    // edges are 25, 130, 235 and so on, so x = 120 falls in column 1.
    for (int i = 0; i < GetColumnCount(); ++i) {
      right += GetColumnWidth(i);
      if (inList.x < right) {
        tip = kColumns[i].tip;
        break;
      }
    }
  } else {
    int flags = 0;
    // The position on the window of the rows, as the toolkit's hit test reads it.
    const long index = HitTest(event.GetPosition(), flags);
    if (index >= 0 && static_cast<size_t>(index) < data_.size()) tip = wx(rowTip(data_[index]));
  }
  // Motion events come in quick succession, so the tooltip is replaced only when its text changes.
  // An empty tip clears the one of the row just left.
  if (window->GetToolTipText() != tip) window->SetToolTip(tip);
}

void CheckListView::OnActivated(wxListEvent& event) {
  // Windows' list activates the selected row on Space as on Enter, and toggles its box itself:
  // Space is the box's key here, not the details'.
  if (wxGetKeyState(WXK_SPACE)) return;
  const long index = event.GetIndex();
  if (index >= 0 && static_cast<size_t>(index) < data_.size()) displayDetails(data_[index]);
  frame_.enableSelectionItems();
}

void CheckListView::OnKeyDown(wxListEvent& event) {
  const long index = focusedItem();
  if (event.GetKeyCode() == WXK_SPACE && index >= 0) {
    // Space toggles the focused row's box, as a click on it does.
    CheckItem(index, !IsItemChecked(index));
    return;
  }
  event.Skip();
}

void CheckListView::OnDeselected(wxListEvent& event) {
  // A focused row stays selected (a click on the empty area does not lose it); after the
  // toolkit has finished with the click.
  CallAfter([this] {
    const long focused = focusedItem();
    if (focused >= 0 && !(GetItemState(focused, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
      SetItemState(focused, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Runs after the selection is restored, so the frame judges its menu items by the final state.
    frame_.enableSelectionItems();
  });
  event.Skip();
}

}  // namespace lg4c
