#include "orvakit/gui/feedback_dialog.h"

#include <wx/button.h>

#include <fstream>

#include "gui_fixture.h"
#include "orvakit/gui/main_gui.h"
#include "orvakit/net/service_client.h"
#include "orvakit/platform/folders.h"
#include "support/standin.h"

namespace orvakit {
namespace {

using guitest::AnswerBox;
using guitest::SeenBox;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class FeedbackTest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    config.feedbackHost = site.siteHost();
    config.makerSiteScheme = "http";
    config.supportEmail = "support@orvane.example";
    log = temp / "default.log";
    // The log must exist on disk before a form is built, because a missing log is left out of the
    // form and the part counts below would drop by one.
    lg4c::test::writeFile(log, "[10:00:00AM, 01 Jan 2026]::0::started\n");
  }

  FeedbackDialog* makeDialog() { return new FeedbackDialog(nullptr, config, "LG4C Downloader v1.4.617", {log}); }

  // The assertion is fatal to this helper alone: if no text entry has that name, setText returns
  // early, the failure is recorded and the calling test carries on.
  static void setText(wxWindow* dialog, const char* name, const std::string& text) {
    auto* entry = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(name));
    ASSERT_NE(entry, nullptr) << name;
    entry->SetValue(wxString::FromUTF8(text));
  }

  // Shows the dialog for real, fills it with `fill`, presses Send, and gives the end code.
  int send(const std::function<void(FeedbackDialog*)>& fill, const std::function<void(FeedbackDialog*)>& afterSend = {}) {
    FeedbackDialog* dialog = makeDialog();
    // ShowModal blocks until the dialog ends, so the actions have to be queued before it is
    // called. Capturing by value gives the queued callback its own copies of both functions and of
    // the dialog pointer.
    guitest::whenModal([=] {
      fill(dialog);
      guitest::press(dialog->FindWindow("send"));
      if (afterSend) afterSend(dialog);
    });
    return dialog->ShowModal();
  }

  // The parts of the n-th kept form: name, file name, content type, size.
  std::vector<std::string> parts(int n = 1) const {
    // Folders are numbered from 1. If nothing was kept under that number the stream fails to open
    // and the result is an empty list, not an error.
    std::ifstream in(site.stateFolder() / "feedback" / std::to_string(n) / "parts.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string kept(const std::string& name, int n = 1) const {
    return lg4c::test::readFile(site.stateFolder() / "feedback" / std::to_string(n) / name);
  }
  // Counts requests to the script's path, so zero means that the dialog never contacted the
  // script, which is stronger than finding no stored form.
  int formsKept() const { return site.requestCount("/php-bin/app_feedback.php"); }

  lg4c::test::StandIn site;
  Config config;
  std::filesystem::path log;
};

// Gives repeatable binary data with zero and high bytes in it. The product alone would repeat
// every 256 bytes; adding i / 251 shifts the pattern, so lost or swapped blocks show up. For
// example, index 1 gives 239 and index 251 gives 86.
std::string bytesOfLength(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
  return bytes;
}

TEST_F(FeedbackTest, EveryFieldAndFileArrivesInOrderAndIntact) {
  const auto attachment = temp / "field notes.dat";
  // One byte under the 8,000,000 that a later test expects to be refused, so the two tests
  // together pin the limit.
  const std::string content = bytesOfLength(7'999'999);
  lg4c::test::writeFile(attachment, content);
  const int code = send([&](FeedbackDialog* dialog) {
    setText(dialog, "name", "Ana Grower");
    setText(dialog, "company", "North Farms");
    setText(dialog, "email", "ana@example.org");
    setText(dialog, "telephone", "+1 509 555 0100");
    // Selections count from zero: entry 2 here arrives as the subject "Bug Report", and entry 1 of
    // the next choice as "Email".
    dynamic_cast<wxChoice*>(dialog->FindWindow("ftype"))->SetSelection(2);
    dynamic_cast<wxChoice*>(dialog->FindWindow("rtype"))->SetSelection(1);
    setText(dialog, "feedback", "Line one\nLine two: caf\u00e9 \u00b0C");
    setText(dialog, "file", attachment.string());
  });
  EXPECT_EQ(code, 1);
  const std::string text = "text/plain; charset=utf-8";
  // Each line is part name, file name, content type and size, split by tabs, and ElementsAre also
  // fixes the order. Sizes are bytes, not characters: the feedback text has 26 characters but
  // takes 28 bytes in UTF-8, since the accented letter and the degree sign need two each.
  EXPECT_THAT(parts(), ElementsAre("EmailTo\t\t" + text + "\t22", "Name\t\t" + text + "\t10", "Email\t\t" + text + "\t15",
                                   "EmailSubject\t\t" + text + "\t10", "Company_Name\t\t" + text + "\t11",
                                   "Telephone\t\t" + text + "\t15", "Respond_Via\t\t" + text + "\t5",
                                   "Software_Version\t\t" + text + "\t24", "Installation_Path\t\t" + text + "\t20",
                                   "Computer_Information\t\t" + text + "\t" + std::to_string(OSFingerPrint().size()),
                                   "Feedback\t\t" + text + "\t" + std::to_string(std::string("Line one\nLine two: caf\u00e9 \u00b0C").size()),
                                   "field notes.dat\t" + attachment.string() + "\t" + text + "\t7999999",
                                   "default.log\t" + log.string() + "\t" + text + "\t" + std::to_string(std::filesystem::file_size(log))));
  const std::string fields = kept("fields.txt");
  EXPECT_THAT(fields, HasSubstr("EmailTo: support@orvane.example\n"));
  EXPECT_THAT(fields, HasSubstr("Name: Ana Grower\n"));
  EXPECT_THAT(fields, HasSubstr("EmailSubject: Bug Report\n"));
  EXPECT_THAT(fields, HasSubstr("Respond_Via: Email\n"));
  EXPECT_THAT(fields, HasSubstr("Software_Version: LG4C Downloader v1.4.617\n"));
  EXPECT_THAT(fields, HasSubstr("Installation_Path: Default(Only Option)\n"));
  EXPECT_THAT(fields, HasSubstr("Computer_Information: " + OSFingerPrint() + "\n"));
  EXPECT_THAT(fields, HasSubstr("Feedback: Line one\nLine two: caf\u00e9 \u00b0C\n"));
  EXPECT_THAT(fields, HasSubstr("User-Agent: OrvaFeedbackObject " + platform::platformDescription() + " "));
  // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings of nearly 8
  // MB.
  EXPECT_TRUE(kept("file-field notes.dat") == content) << "the attachment arrived changed";
  EXPECT_EQ(kept("file-default.log"), lg4c::test::readFile(log));
}

TEST_F(FeedbackTest, PartNamesStepAsideForNamesAlreadyInTheForm) {
  const auto feedbackFile = temp / "Feedback";
  lg4c::test::writeFile(feedbackFile, "named like a field");
  // The attachment shares its name with the "Feedback" field, so its part gets the prefix
  // UserFile_. A given destination also wins over the support address passed last.
  FeedbackForm form = buildFeedbackForm({{"file", feedbackFile.string()}, {"destination", "rep@example.org"}}, "S",
                                        {log}, "support@orvane.example");
  EXPECT_EQ(form.fields.front(), std::make_pair(std::string("EmailTo"), std::string("rep@example.org")));
  ASSERT_EQ(form.files.size(), 2u);
  EXPECT_EQ(form.files[0].first, "UserFile_Feedback");
  EXPECT_EQ(form.files[1].first, "default.log");

  // Here the two files clash with each other. The user's attachment is placed first and keeps the
  // plain name, and the log that follows takes the prefix LogFile_.
  const auto sameName = temp / "other" / "default.log";
  lg4c::test::writeFile(sameName, "the user's own log");
  form = buildFeedbackForm({{"file", sameName.string()}}, "S", {log}, "support@orvane.example");
  ASSERT_EQ(form.files.size(), 2u);
  EXPECT_EQ(form.files[0].first, "default.log");
  EXPECT_EQ(form.files[1].first, "LogFile_default.log");

  // A folder, a blank path and a missing log add nothing.
  form = buildFeedbackForm({{"file", temp.path().string()}}, "S", {temp / "missing.log"}, "x@y");
  EXPECT_TRUE(form.files.empty());
  form = buildFeedbackForm({{"file", "   "}}, "S", {}, "x@y");
  EXPECT_TRUE(form.files.empty());
}

TEST_F(FeedbackTest, ContentTypesFollowTheExtension) {
  EXPECT_EQ(guessContentType("a.png"), "image/png");
  // The upper-case extension checks that case is ignored. Unknown and absent extensions fall back
  // to plain text.
  EXPECT_EQ(guessContentType("A.PDF"), "application/pdf");
  EXPECT_EQ(guessContentType("notes.txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(guessContentType("unknown.qqq"), "text/plain; charset=utf-8");
  EXPECT_EQ(guessContentType("no-extension"), "text/plain; charset=utf-8");
}

TEST_F(FeedbackTest, AttachmentsThatCannotGoKeepTheDialogOpenAndSendNothing) {
  struct Case {
    std::string path;
    std::string caption;
  };
  const auto tooLarge = temp / "large.bin";
  // The comma expression creates the empty file first and then yields its path, since resize_file
  // needs an existing file. Growing it reaches the size limit without building the content in
  // memory.
  std::filesystem::resize_file((lg4c::test::writeFile(tooLarge, ""), tooLarge), 8'000'000);
  const std::vector<Case> cases = {{(temp / "nowhere.txt").string(), "Invalid Path"},
                                   {tooLarge.string(), "File To Large"}};
  for (const Case& c : cases) {
    SeenBox seen;
    bool stillOpen = false;
    FeedbackDialog* dialog = makeDialog();
    guitest::whenModal([&, dialog] {
      setText(dialog, "file", c.path);
      // Pressing Send raises an error box, itself modal; AnswerBox dismisses it and records its
      // caption and style for the checks after the loop.
      wxTEST_DIALOG(guitest::press(dialog->FindWindow("send")), AnswerBox(wxID_OK, &seen));
      // Must be read before Cancel is pressed, as that ends the modal state. The cancel is still
      // needed, or ShowModal would not return.
      stillOpen = dialog->IsModal();
      guitest::press(dialog->FindWindow(wxID_CANCEL));
    });
    const int code = dialog->ShowModal();
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_TRUE(seen.style & wxICON_ERROR);
    EXPECT_TRUE(stillOpen) << c.caption;
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(formsKept(), 0);
}

TEST_F(FeedbackTest, BlankAttachmentStillSendsTheLog) {
  EXPECT_EQ(send([&](FeedbackDialog* dialog) {
              setText(dialog, "file", "   ");
              setText(dialog, "destination", "");
            }),
            1);
  const auto received = parts();
  // Eleven fields plus the log make twelve parts; a real attachment would make thirteen. The
  // emptied destination falls back to the configured support address.
  ASSERT_EQ(received.size(), 12u);
  EXPECT_THAT(received.back(), ::testing::StartsWith("default.log\t"));
  EXPECT_THAT(kept("fields.txt"), HasSubstr("EmailTo: support@orvane.example\n"));
}

TEST_F(FeedbackTest, FailuresToDeliverEndWithMinusOne) {
  site.setFault("500");
  EXPECT_EQ(send([](FeedbackDialog*) {}), -1);
  site.setFault("none");
  // Changed between the two sends, which works because send builds a new dialog each time. The
  // first failure is a server error reply, the second a refused connection.
  config.feedbackHost = "127.0.0.1:" + std::to_string(lg4c::test::closedPortNumber());
  EXPECT_EQ(send([](FeedbackDialog*) {}), -1);
}

TEST_F(FeedbackTest, AScriptThatDoesNotAnswerWithinASecondIsNotDelivered) {
  site.setFault("slow", 4);  // the answer would come after 4 s
  EXPECT_EQ(send([](FeedbackDialog*) {}), -1);
}

// The frame's feedback command reports the end code.
TEST_F(FeedbackTest, FrameReportsSuccessAndFailure) {
  struct Case {
    std::string host;
    std::string caption;
    std::string text;
  };
  const std::vector<Case> cases = {
      {site.siteHost(), "Success", "Thank you for sending feedback to Orvane Devices."},
      {"127.0.0.1:" + std::to_string(lg4c::test::closedPortNumber()), "Error",
       "There was an error sending your feedback.\nPlease check your internet connection and try again."}};
  for (const Case& c : cases) {
    config.feedbackHost = c.host;
    auto* frame = new MainGUI({"Orva Feedback Frame", "LG4CDownloader", "", "AQLogo.png", "", {1, 4, 617}}, config);
    frame->Create(nullptr, wxID_ANY, "Orva Feedback Frame");
    // Stands in for the user: it sends the untouched values directly and returns the end code that
    // the frame then turns into a message. The destination is expected to be filled in already.
    const auto sendIt = [](FeedbackDialog* dialog) {
      EXPECT_EQ(dialog->GetValues().at("destination"), "support@orvane.example");
      return dialog->sendFeedback(dialog->GetValues()) ? 1 : -1;
    };
    SeenBox seen;
    wxCommandEvent event;
    // The expectations are used in order: first the feedback dialog, then the message box
    // reporting the result.
    wxTEST_DIALOG(frame->OnFeedback(event), guitest::ActOn<FeedbackDialog>(sendIt), AnswerBox(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.message, c.text);
  }
  // Form 1 comes from the first case, as the second never reaches the server. The version text
  // joins the frame's title with {1, 4, 617}.
  EXPECT_THAT(kept("fields.txt"), HasSubstr("Software_Version: Orva Feedback Frame v1.4.617\n"));
}

TEST_F(FeedbackTest, CancelAndTheCloseBoxSendNothing) {
  FeedbackDialog* dialog = makeDialog();
  guitest::whenModal([dialog] { guitest::press(dialog->FindWindow(wxID_CANCEL)); });
  EXPECT_EQ(dialog->ShowModal(), 0);
  dialog = makeDialog();
  guitest::whenModal([dialog] { dialog->Close(); });
  EXPECT_EQ(dialog->ShowModal(), 0);
  EXPECT_EQ(formsKept(), 0);
}

TEST_F(FeedbackTest, SelectFilePutsTheChosenPathInTheEntry) {
  FeedbackDialog* dialog = makeDialog();
  const std::string chosen = (temp / "picked.txt").string();
  lg4c::test::writeFile(chosen, "x");
  std::string entry;
  guitest::whenModal([&, dialog] {
    wxTEST_DIALOG(guitest::press(dialog->FindWindow("select")), guitest::PickFile(chosen));
    entry = dialog->GetValues().at("file");
    // The caret should sit after the last character, which keeps the end of a long path in view.
    // Comparing with the byte count assumes a path of plain ASCII characters.
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dialog->FindWindow("file"))->GetInsertionPoint(),
              static_cast<long>(chosen.size()));
    // With Cancel as the default item, pressing Enter does not send a half-filled form.
    EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_CANCEL));
    guitest::capture(dialog, "feedback-dialog");
    guitest::press(dialog->FindWindow(wxID_CANCEL));
  });
  dialog->ShowModal();
  EXPECT_EQ(entry, chosen);
}

}  // namespace
}  // namespace orvakit
