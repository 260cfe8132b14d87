/*
 * Queues documents that arrive over the bus, makes their workbooks on one worker thread, and
 * reports each outcome in the log and in a modeless notice. handOver fills the queue, work empties
 * it in order of arrival, and tell runs on the GUI thread through CallAfter. The mutex guards the
 * queue alone; the weak pointer to alive_ guards outcomes that are delivered after the object has
 * gone.
 */
#include "gui/document_handover.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <vector>

#include "model/processing.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace fs = std::filesystem;

namespace {

constexpr int kNoticeTextWidth = 460;

// What became of one document, in a box beside the window: the list and the menus stay usable,
// and closing the box destroys it.
class HandOverNotice : public wxDialog {
 public:
  HandOverNotice(wxWindow* parent, const std::string& text, bool failed)
      : wxDialog(parent, wxID_ANY, DocumentHandOver::kNoticeCaption) {
    auto* icon = new wxStaticBitmap(
        this, wxID_ANY, wxArtProvider::GetBitmap(failed ? wxART_ERROR : wxART_INFORMATION, wxART_MESSAGE_BOX));
    auto* message = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(text));
    message->Wrap(FromDIP(kNoticeTextWidth));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(icon, 0, wxALL, FromDIP(10));
    row->Add(message, 1, wxTOP | wxBOTTOM | wxRIGHT | wxEXPAND, FromDIP(10));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    column->Add(ok, 0, wxALIGN_RIGHT | wxALL, FromDIP(10));
    SetSizerAndFit(column);
    SetEscapeId(wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_OK);
    // The notice is shown modelessly and nobody keeps a pointer to it, so it must destroy itself
    // when closed. The OK button, and Escape through it, take the same way by calling Close.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    CentreOnParent();
  }
};

}  // namespace

DocumentHandOver::DocumentHandOver(Process process, NoticeParent parent)
    : process_(std::move(process)), parent_(std::move(parent)) {
  openRequests_ = orvakit::bus().subscribe("OpenFile", [this](const std::any& payload) {
    // Just the first path of a request is taken; an empty list or a payload of another type is
    // ignored.
    if (const auto* paths = std::any_cast<std::vector<std::string>>(&payload); paths && !paths->empty())
      handOver(orvakit::platform::pathFromUtf8(paths->front()));
  });
  worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
}

DocumentHandOver::~DocumentHandOver() {
  // Unsubscribing first keeps new documents out of the queue while the worker ends. The thread is
  // the last member, so it is joined before the mutex and the queue it uses are destroyed.
  openRequests_.reset();
  worker_.request_stop();  // the condition variable wakes the worker on the stop request
}

void DocumentHandOver::handOver(const fs::path& document) {
  {
    std::lock_guard lock(mutex_);
    documents_.push_back(document);
  }
  waiting_.notify_one();
}

void DocumentHandOver::work(const std::stop_token& stop) {
  for (;;) {
    fs::path document;
    {
      std::unique_lock lock(mutex_);
      if (!waiting_.wait(lock, stop, [this] { return !documents_.empty(); })) return;
      document = std::move(documents_.front());
      documents_.pop_front();
    }
    // The lock is released by now: a long conversion does not hold up handOver, which needs the
    // same mutex to queue the next document.
    fs::path workbook;
    std::string failure;
    try {
      // An empty text means no problem. Otherwise the processing is skipped and the text itself
      // becomes the reported failure.
      failure = handedOverDocumentProblem(document);
      if (failure.empty()) workbook = process_(document);
    } catch (const std::exception&) {
      failure = orvakit::describeCurrentException().second;
    }
    // The outcome is copied into the call because the loop goes on to the next document. The weak
    // pointer is tested before `this` is touched, since the object may be gone when the GUI thread
    // gets to it.
    wxTheApp->CallAfter([this, alive = std::weak_ptr<bool>(alive_), document, workbook, failure] {
      if (alive.lock()) tell(document, workbook, failure);
    });
  }
}

void DocumentHandOver::tell(const fs::path& document, const fs::path& workbook, const std::string& failure) {
  std::string text;
  if (failure.empty()) {
    orvakit::log0({"OpenFile", document.string(), "made", workbook.string()});
    text = "The workbook of " + document.filename().string() + " is made:\n" + workbook.string();
  } else {
    orvakit::log0({"OpenFile", document.string(), "not processed", failure});
    text = document.filename().string() + " was not processed: " + failure + "\n" + document.string();
  }
  // The log line is written by now, so without a parent window just the notice is dropped.
  if (wxWindow* parent = parent_()) (new HandOverNotice(parent, text, !failure.empty()))->Show();
}

}  // namespace lg4c
