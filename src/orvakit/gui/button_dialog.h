#pragma once
// The base of small modal OK/Cancel forms. Run() builds the form, shows it modally, keeps
// GetValue() when OK was pressed and destroys the dialog. The base form asks for a radio channel.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include <any>
#include <optional>
#include <string>
#include <utility>

#include "orvakit/util/value.h"

namespace orvakit {

class ButtonDialog : public wxDialog {
 public:
  // Builds and runs a form of type Form (constructed from `args`): GetValue() on OK, else nothing.
  template <class Form = ButtonDialog, class... Args>
  static std::optional<std::any> Run(Args&&... args) {
    auto* form = new Form(std::forward<Args>(args)...);
    return form->runModal();
  }

  explicit ButtonDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxSize& size = wxDefaultSize,
                        const wxPoint& pos = wxDefaultPosition, long style = wxDEFAULT_DIALOG_STYLE,
                        std::optional<ValueMap> defaults = std::nullopt);

  // The base form's value: (channel, sub channel).
  using Channel = std::pair<int, int>;

 protected:
  virtual std::string title() const { return "Button Dialog Base"; }
  virtual void OnInit();
  virtual std::any GetValue();
  virtual std::optional<ValueMap> createDefaults() { return std::nullopt; }
  virtual bool makeOkDefault() { return true; }
  // A full-width line, then OK and Cancel centred; remembered as okbtn and cancelbtn.
  void addStandardButtons(wxSizer* sizer);

  std::optional<ValueMap> defaults;
  std::optional<std::any> rval;
  wxButton* okbtn = nullptr;
  wxButton* cancelbtn = nullptr;

 private:
  std::optional<std::any> runModal();

  wxWindow* parent_;
  wxWindowID id_;
  wxSize size_;
  wxPoint pos_;
  long style_;
  wxSpinCtrl* channel_ = nullptr;
  wxSpinCtrl* subChannel_ = nullptr;
};

}  // namespace orvakit
