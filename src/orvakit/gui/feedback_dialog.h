#pragma once
// The modal form that sends feedback to the maker: contact details, the kind of feedback, a
// text, an optional file and the program's log files. ShowModal() ends with 1 when it was
// sent, 0 when cancelled, -1 when sending failed; the dialog destroys itself.
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvakit/gui/feedback_post.h"
#include "orvakit/util/config.h"

namespace orvakit {

inline constexpr long long kLargestAttachment = 8'000'000;  // bytes; an attachment must be smaller

class FeedbackDialog : public wxDialog {
 public:
  FeedbackDialog(wxWindow* parent, const Config& config, std::string softwareName,
                 std::vector<std::filesystem::path> logFiles);

  FeedbackValues GetValues() const;
  // Posts the form of these values to the feedback script; true when it was delivered.
  bool sendFeedback(const FeedbackValues& values) const;
  bool contactOrvane(const FeedbackValues& values) const;

  // The address of the maker's feedback script.
  std::string feedbackUrl() const;

 private:
  void buildLayout();
  void OnSend(wxCommandEvent& event);
  void OnCANCEL(wxCommandEvent& event);
  void OnFileButton(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  // An error box for an attachment that cannot go; false when the attachment is fine.
  bool attachmentRefused(const std::string& path);
  void finish(int code);

  Config config_;
  std::string softwareName_;
  std::vector<std::filesystem::path> logFiles_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* company_ = nullptr;
  wxTextCtrl* email_ = nullptr;
  wxTextCtrl* telephone_ = nullptr;
  wxChoice* ftype_ = nullptr;
  wxChoice* rtype_ = nullptr;
  wxTextCtrl* feedback_ = nullptr;
  wxTextCtrl* file_ = nullptr;
  wxTextCtrl* destination_ = nullptr;
};

}  // namespace orvakit
