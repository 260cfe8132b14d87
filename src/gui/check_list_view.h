#pragma once
// The subscription list: one row per stored subscription, in the store's order, with a check
// box that enables or disables it. `data()` holds the rows shown, element i on list row i.
#include <wx/listctrl.h>

#include <optional>
#include <vector>

#include "model/store_row.h"

namespace lg4c {

class MainFrame;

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
  // The focused row's subscription; absent without a focused row.
  std::optional<StoreRow> focusedSubscription() const;
  void displayDetails(const StoreRow& row);

  const std::vector<StoreRow>& data() const { return data_; }

 private:
  long focusedItem() const;  // -1 without one
  void OnActivated(wxListEvent& event);
  void OnDeselected(wxListEvent& event);

  MainFrame& frame_;
  std::vector<StoreRow> data_;
  bool settingMarks_ = false;
};

}  // namespace lg4c
