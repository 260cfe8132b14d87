#include "gui/check_list_view.h"

#include "gui/main_frame.h"
#include "gui/subscription_text.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

struct Column {
  const char* header;
  int width;
  wxListColumnFormat alignment;
};
const Column kColumns[] = {{"", 25, wxLIST_FORMAT_LEFT},           {"Device ID", 105, wxLIST_FORMAT_LEFT},
                           {"Name", 105, wxLIST_FORMAT_LEFT},      {"Server", 160, wxLIST_FORMAT_LEFT},
                           {"Last Time", 130, wxLIST_FORMAT_CENTRE}, {"Scans", 45, wxLIST_FORMAT_CENTRE},
                           {"Battery", 60, wxLIST_FORMAT_CENTRE}};

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// Toggles and deletions are written at level 1, below the program's threshold.
void logDetail(const orvakit::LogItems& items) { orvakit::getLogLine("::", 1)(items); }

}  // namespace

CheckListView::CheckListView(wxWindow* parent, MainFrame& frame)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL), frame_(frame) {
  EnableCheckBoxes(true);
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
    frame_.enableDelete();
    event.Skip();
  });
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CheckListView::OnDeselected, this);
  updateSubscriptions();
}

std::vector<StoreRow> CheckListView::loadSubscriptions() {
  DeleteAllItems();
  std::vector<StoreRow> shown;
  const orvakit::Config& config = frame_.config();
  const long long now = storeNow();
  for (const StoreRow& row : frame_.getSubscriptions()) {
    const long index = InsertItem(GetItemCount(), "");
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
  // After a failed toggle the box keeps the user's state until the next reload.
  if (stored) updateSubscriptions();
}

void CheckListView::deleteSubscription() {
  const long focused = focusedItem();
  if (focused < 0 || static_cast<size_t>(focused) >= data_.size()) return;
  const StoreRow row = data_[focused];
  if (!frame_.deleteSubscription(row.text("deviceid"), row.text("name"), row.text("server"))) return;
  logDetail({"Deleting Subscription", row.text("deviceid"), row.text("name"), row.text("server")});
  updateSubscriptions();
}

std::optional<StoreRow> CheckListView::focusedSubscription() const {
  const long focused = focusedItem();
  if (focused < 0 || static_cast<size_t>(focused) >= data_.size()) return std::nullopt;
  return data_[focused];
}

long CheckListView::focusedItem() const { return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); }

bool CheckListView::haveFocusedItem() const { return focusedItem() >= 0; }

void CheckListView::displayDetails(const StoreRow& row) {
  orvakit::showinfo(row.text("deviceid") + " Details", detailsText(row), &frame_);
}

void CheckListView::OnActivated(wxListEvent& event) {
  const long index = event.GetIndex();
  if (index >= 0 && static_cast<size_t>(index) < data_.size()) displayDetails(data_[index]);
  frame_.enableDelete();
}

void CheckListView::OnDeselected(wxListEvent& event) {
  // A focused row stays selected (a click on the empty area does not lose it); after the
  // toolkit has finished with the click.
  CallAfter([this] {
    const long focused = focusedItem();
    if (focused >= 0 && !(GetItemState(focused, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
      SetItemState(focused, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    frame_.enableDelete();
  });
  event.Skip();
}

}  // namespace lg4c
