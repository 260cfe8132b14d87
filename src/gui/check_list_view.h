#pragma once
// The subscription list: one row per stored subscription, in the store's order, with a check
// box that enables or disables it. `data()` holds the rows shown, element i on list row i.
// A row shows the outcome of its last download in this run (an icon before the device id and a
// tooltip); a right click opens the row's menu of commands.
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/store_row.h"

namespace lg4c {

class MainFrame;

// One entry of a row's context menu. More commands are added with addRowCommand.
struct RowCommand {
  std::function<std::string(const StoreRow&)> label;  // the menu text (with its mnemonic)
  std::function<void(const StoreRow&)> run;
  std::function<bool(const StoreRow&)> enabled{};  // none: always enabled
  bool separatorBefore = false;
};

class CheckListView : public wxListCtrl {
 public:
  // `frame` gives the subscriptions and takes the toggles and deletions.
  CheckListView(wxWindow* parent, MainFrame& frame);

  // Fills the list from the store and sets the check marks; returns the rows shown.
  std::vector<StoreRow> loadSubscriptions();
  void updateSubscriptions();
  // Checks the enabled rows; these are not the user's toggles and write nothing back.
  void setCheckMarks();
  void OnCheckItem(long index, bool checked);
  // Asks to delete the focused subscription; nothing happens without a focused row.
  void deleteSubscription();
  bool haveFocusedItem() const;
  // The row with the keyboard focus, when there is one.
  std::optional<StoreRow> focusedRow() const;
  void displayDetails(const StoreRow& row);

  // What the last download of a subscription did in this run.
  struct Outcome {
    bool failed = false;
    std::string text;  // the cause of a failure, or what a download brought
  };
  void setOutcome(const std::string& deviceid, const std::string& server, Outcome outcome);
  std::optional<Outcome> outcomeOf(const StoreRow& row) const;
  // The tooltip of a row: what its last download did, or nothing before one.
  std::string rowTip(const StoreRow& row) const;

  // Each logger's health: a mark before its name, the reason in the row's tooltip.
  void setHealth(const std::vector<SubscriptionHealth>& health);
  std::optional<Health> healthOf(const StoreRow& row) const;
  // The state the mark of row `index` shows (HealthState as a number); -1 without one.
  int healthIconOf(long index) const;
  void addRowCommand(RowCommand command) { rowCommands_.push_back(std::move(command)); }
  // The row menu of row `index` as it would open (for the window's own use and its tests).
  const std::vector<RowCommand>& rowCommands() const { return rowCommands_; }
  void showRowMenu(long index);

  // Column widths, in order (the window remembers them between runs).
  std::vector<int> columnWidths() const;
  void setColumnWidths(const std::vector<int>& widths);

  const std::vector<StoreRow>& data() const { return data_; }

 private:
  long focusedItem() const;  // -1 without one
  void OnActivated(wxListEvent& event);
  void OnDeselected(wxListEvent& event);
  void OnKeyDown(wxListEvent& event);
  void OnMotion(wxMouseEvent& event);
  // The Name column takes the width the others leave.
  void fitNameColumn();
  void showOutcome(long index, const StoreRow& row);
  void showHealth(long index, const StoreRow& row);

  MainFrame& frame_;
  std::vector<StoreRow> data_;
  bool settingMarks_ = false;
  bool fittingColumns_ = false;
  wxImageList icons_{16, 16, true};
  std::map<std::string, Outcome> outcomes_;  // by device id and server
  std::map<std::string, Health> health_;     // by device id and server
  std::vector<RowCommand> rowCommands_;
};

}  // namespace lg4c
