/*
 * Shows a feedback form, checks the chosen attachment, posts the answers to the maker's site and
 * closes with a result code. The constructor builds the controls and binds the buttons. Pressing
 * Send gathers the fields into a map of UTF-8 strings, which passes through the attachment check,
 * the form builder and the HTTP post in turn. Send, Cancel and the close box all end in finish(),
 * which hands the code to a modal caller and destroys the window: 1 for a successful post, -1 for
 * a failed one, 0 for cancelling.
 */
#include "orvakit/gui/feedback_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "orvakit/gui/main_gui.h"
#include "orvakit/gui/message_boxes.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/text.h"

namespace orvakit {
namespace {

namespace fs = std::filesystem;

// The chosen text itself is sent, not its index, so rewording an entry changes what the receiver
// gets. The entry counts are written out as 4 and 5 where the wxChoice controls are created and
// must change with these arrays.
const wxString kFeedbackKinds[] = {"General Feedback", "Feature Suggestion", "Bug Report", "Other"};
const wxString kResponseKinds[] = {"No response needed", "Email", "Telephone(morning is best)",
                                   "Telephone(mid day is best)", "Telephone(afternoon is best)"};

// Converts explicitly to UTF-8 so that the result does not depend on the system locale;
// attachmentRefused() decodes the path as UTF-8 again.
std::string utf8(const wxString& text) { return text.ToStdString(wxConvUTF8); }

// A label above its control, each with a 2-pixel border.
wxSizer* labelled(wxWindow* parent, const wxString& label, wxWindow* control, int proportion = 0) {
  // The proportion acts inside the cell only: with 1 the control takes the spare height. The cell
  // must also be added to its own parent with a proportion, as the feedback text is, to have spare
  // height to give.
  auto* cell = new wxBoxSizer(wxVERTICAL);
  cell->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALL, 2);
  cell->Add(control, proportion, wxEXPAND | wxALL, 2);
  return cell;
}

}  // namespace

FeedbackDialog::FeedbackDialog(wxWindow* parent, const Config& config, std::string softwareName,
                               std::vector<fs::path> logFiles)
    : wxDialog(parent, wxID_ANY, "Send Feedback to Orvane", wxDefaultPosition, wxSize(512, 512),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      config_(config),
      softwareName_(std::move(softwareName)),
      logFiles_(std::move(logFiles)) {
  // Centre() must follow buildLayout(), whose closing Fit() replaces the initial 512 x 512 size.
  useFrameIcon(this, parent);
  buildLayout();
  Centre();
  Bind(wxEVT_CLOSE_WINDOW, &FeedbackDialog::OnClose, this);
}

void FeedbackDialog::buildLayout() {
  const wxSize entry(160, -1);
  // Both halves get proportion 1, so two cells share the width equally; a null right cell leaves
  // it all to the left one.
  auto row = [this](wxSizer* left, wxSizer* right) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(left, 1, wxEXPAND);
    if (right) sizer->Add(right, 1, wxEXPAND);
    return sizer;
  };
  name_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, entry, 0, wxDefaultValidator, "name");
  company_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, entry, 0, wxDefaultValidator, "company");
  email_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, entry, 0, wxDefaultValidator, "email");
  telephone_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, entry, 0, wxDefaultValidator, "telephone");
  ftype_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, entry, 4, kFeedbackKinds, 0, wxDefaultValidator, "ftype");
  rtype_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, entry, 5, kResponseKinds, 0, wxDefaultValidator, "rtype");
  ftype_->SetSelection(0);
  rtype_->SetSelection(0);
  feedback_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(160, 150), wxTE_MULTILINE,
                             wxDefaultValidator, "feedback");
  file_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), 0, wxDefaultValidator, "file");
  destination_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(config_.supportEmail), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "destination");

  auto* rows = new wxBoxSizer(wxVERTICAL);
  const int side = wxLEFT | wxRIGHT;
  rows->Add(row(labelled(this, "Name", name_), labelled(this, "Company Name", company_)), 0, wxEXPAND | side, 10);
  rows->Add(row(labelled(this, "Email Address", email_), labelled(this, "Telephone", telephone_)), 0, wxEXPAND | side, 10);
  rows->Add(row(labelled(this, "Type of feedback", ftype_), labelled(this, "Please respond via", rtype_)), 0,
            wxEXPAND | side, 10);
  rows->Add(labelled(this, "Please describe the feedback below", feedback_, 1), 1, wxEXPAND | side, 10);

  auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
  fileRow->Add(file_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* select = new wxButton(this, wxID_ANY, "Select File", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "select");
  fileRow->Add(select, 0, wxALL, 2);
  rows->Add(new wxStaticText(this, wxID_ANY, "Send the following file (must be smaller than 8 MB):"), 0, side | wxTOP, 12);
  rows->Add(fileRow, 0, wxEXPAND | side, 10);
  rows->Add(labelled(this, "Send the feedback to my Orvane Representative's email address", destination_), 0,
            wxEXPAND | side, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* send = new wxButton(this, wxID_ANY, "Send", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "send");
  auto* cancel = new wxButton(this, wxID_CANCEL);
  // Enter in a single-line field therefore cancels instead of sending a half-filled form.
  cancel->SetDefault();
  buttons->Add(send, 0, wxALL, 2);
  buttons->Add(cancel, 0, wxALL, 2);
  rows->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);

  send->Bind(wxEVT_BUTTON, &FeedbackDialog::OnSend, this);
  cancel->Bind(wxEVT_BUTTON, &FeedbackDialog::OnCANCEL, this);
  select->Bind(wxEVT_BUTTON, &FeedbackDialog::OnFileButton, this);
  SetSizer(rows);
  Fit();
}

FeedbackValues FeedbackDialog::GetValues() const {
  // OnSend() reads "file" back with at(), which throws if that key is missing, so keep the names
  // in step with their readers.
  return {{"name", utf8(name_->GetValue())},
          {"company", utf8(company_->GetValue())},
          {"email", utf8(email_->GetValue())},
          {"telephone", utf8(telephone_->GetValue())},
          {"ftype", utf8(ftype_->GetStringSelection())},
          {"rtype", utf8(rtype_->GetStringSelection())},
          {"feedback", utf8(feedback_->GetValue())},
          {"file", utf8(file_->GetValue())},
          {"destination", utf8(destination_->GetValue())}};
}

std::string FeedbackDialog::feedbackUrl() const {
  return config_.makerSiteScheme + "://" + config_.feedbackHost + "/php-bin/app_feedback.php";
}

bool FeedbackDialog::sendFeedback(const FeedbackValues& values) const { return contactOrvane(values); }

bool FeedbackDialog::contactOrvane(const FeedbackValues& values) const {
  return postFeedbackForm(feedbackUrl(), buildFeedbackForm(values, softwareName_, logFiles_, config_.supportEmail));
}

// Returns true after telling the user why; the error_code overloads keep file system failures from
// throwing.
bool FeedbackDialog::attachmentRefused(const std::string& path) {
  std::error_code ec;
  const fs::path file = platform::pathFromUtf8(path);
  if (!fs::exists(file, ec)) {
    showerror("Invalid Path",
              "The path you input is not a valid path.\nPlease double check the path to you file and retry.\n\n"
              "If this error persists, contact Orvane Devices if you require further assistance.",
              this);
    return true;
  }
  const auto size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
  // On failure file_size() returns the largest possible value, so without the ec check an
  // unreadable size would be reported as too large. A file of exactly kLargestAttachment bytes is
  // refused, one byte less passes.
  if (!ec && size >= static_cast<std::uintmax_t>(kLargestAttachment)) {
    showerror("File To Large",
              "This file is too large to be sent via email. Please contact Orvane Devices\n if you require further "
              "assistance.",
              this);
    return true;
  }
  return false;
}

void FeedbackDialog::OnSend(wxCommandEvent&) {
  const FeedbackValues values = GetValues();
  // A blank path means no attachment and skips the check. A refusal returns with the dialog still
  // open and its entries kept, so the path can be corrected.
  if (!trim(values.at("file")).empty() && attachmentRefused(values.at("file"))) return;
  // The post runs on the GUI thread, so the window does not respond until it returns.
  wxBusyCursor busy;
  finish(sendFeedback(values) ? 1 : -1);
}

void FeedbackDialog::OnCANCEL(wxCommandEvent&) { finish(0); }

void FeedbackDialog::OnClose(wxCloseEvent&) { finish(0); }

void FeedbackDialog::OnFileButton(wxCommandEvent&) {
  const std::string path = askopenfilename("", std::string(), "Choose a file");
  if (path.empty()) return;
  // ChangeValue() sets the text without raising a text event.
  file_->ChangeValue(wxString::FromUTF8(path));
  file_->SetInsertionPointEnd();
}

void FeedbackDialog::finish(int code) {
  // EndModal() is valid only while a modal loop runs; shown otherwise, the code is dropped.
  // Destroy() deletes the dialog later, once pending events are handled, so it must be created
  // with new and not deleted by its caller.
  if (IsModal()) EndModal(code);
  Destroy();
}

}  // namespace orvakit
