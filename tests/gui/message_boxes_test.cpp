/*
 * Calls the message, text, password and file dialogs as the program does and checks what they show
 * and what they give back. Most tests answer a dialog through the testing hook before it appears,
 * with a lambda where its controls must be read or filled. Typed keys and pictures need the dialog
 * on screen, so those tests queue a step with whenModal and then make the blocking call.
 * Cancelling has its own result in each family: no value for text, passwords and the button
 * dialog, an empty path for files.
 */
#include "orvakit/gui/message_boxes.h"

#include <wx/filedlg.h>
#include <wx/spinctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include "gui_fixture.h"
#include "orvakit/gui/button_dialog.h"

namespace orvakit {
namespace {

using guitest::AnswerBox;
using guitest::SeenBox;

class MessageBoxTest : public guitest::GuiTest {};

TEST_F(MessageBoxTest, EachBoxHasItsButtonsIconAndCaption) {
  struct Case {
    // Held as a function so the box opens inside the hook and not while the table is built.
    std::function<void()> show;
    long style;
  };
  const std::vector<Case> cases = {
      {[] { showinfo("Info", "An information"); }, wxOK | wxICON_INFORMATION},
      {[] { showwarning("Careful", "A warning"); }, wxOK | wxICON_WARNING},
      {[] { showerror("Broken", "An error"); }, wxOK | wxICON_ERROR},
      {[] { askyesno("Question", "Go on?"); }, wxYES_NO | wxICON_INFORMATION},
  };
  for (const Case& c : cases) {
    SeenBox seen;
    // The answer is OK even for the Yes/No box, as only its looks are checked here and its result
    // is dropped.
    wxTEST_DIALOG(c.show(), AnswerBox(wxID_OK, &seen));
    // The mask removes other style bits, such as centring, that play no part in the comparison.
    EXPECT_EQ(seen.style & (wxOK | wxYES_NO | wxICON_MASK), c.style) << seen.caption;
  }
  SeenBox seen;
  // The comparison sits inside the macro because showmessage returns only once the hook has
  // answered. The button's id comes back unchanged.
  wxTEST_DIALOG(EXPECT_EQ(showmessage("Pick", "Which?", wxYES_NO | wxCANCEL), wxID_CANCEL),
                AnswerBox(wxID_CANCEL, &seen));
  EXPECT_EQ(seen.caption, "Pick");
  EXPECT_EQ(seen.message, "Which?");
}

TEST_F(MessageBoxTest, AlreadyRunningNamesTheProgramEverywhere) {
  SeenBox seen;
  wxTEST_DIALOG(showAlreadyRunning("LG4C Downloader"), AnswerBox(wxID_OK, &seen));
  EXPECT_EQ(seen.caption, "Unable to Launch LG4C Downloader");
  EXPECT_EQ(seen.message,
            "LG4C Downloader is already running.  Please quit LG4C Downloader before relaunching.\n"
            "If LG4C Downloader is not currently running, you may need to restart your computer.");
  EXPECT_EQ(seen.style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_INFORMATION);
}

TEST_F(MessageBoxTest, AskYesNoIsTrueOnlyForYes) {
  // The null pointer means that the box's texts are not recorded.
  wxTEST_DIALOG(EXPECT_TRUE(askyesno("Q", "Yes?")), AnswerBox(wxID_YES, nullptr));
  wxTEST_DIALOG(EXPECT_FALSE(askyesno("Q", "No?")), AnswerBox(wxID_NO, nullptr));
  // The close box of a Yes/No box ends it with Cancel.
  wxTEST_DIALOG(EXPECT_FALSE(askyesno("Q", "Closed?")), AnswerBox(wxID_CANCEL, nullptr));
}

TEST_F(MessageBoxTest, TypedTextStopsAtTheMaximumLengthAndEnterAccepts) {
  std::optional<std::string> answer;
  // Queued first, because asktext does not return until the dialog is closed.
  guitest::whenModal([] {
    wxUIActionSimulator keys;
    keys.Text(std::string(150, 'x').c_str());
    // Lets the typed characters reach the field before Return closes the dialog.
    guitest::pumpEvents(5);
    keys.Char(WXK_RETURN);
  });
  answer = asktext("Name", "Type:");
  ASSERT_TRUE(answer.has_value());
  // No limit was passed, so the default of 100 applies and the last 50 of the 150 characters are
  // refused.
  EXPECT_EQ(*answer, std::string(100, 'x'));
}

TEST_F(MessageBoxTest, TextAndPasswordEntriesGiveNothingOnCancel) {
  const auto cut = [](wxTextEntryDialog* dialog) {
    dialog->SetValue(wxString(std::string(150, 'y')));  // as a paste would, past the limit
    return wxID_OK;
  };
  // The field itself held 150 characters this time, so the limit has to be applied to the result
  // as well.
  wxTEST_DIALOG(EXPECT_EQ(asktext("T", "P", nullptr, "", 100), std::string(100, 'y')),
                guitest::ActOn<wxTextEntryDialog>(cut));
  // Cancel gives no value, which keeps it apart from an empty text accepted with OK.
  wxTEST_DIALOG(EXPECT_EQ(asktext("T"), std::nullopt), guitest::ActOn<wxTextEntryDialog>([](auto*) { return wxID_CANCEL; }));
  wxTEST_DIALOG(EXPECT_EQ(askpassword("Login"), std::optional<std::string>("s3cret")),
                guitest::ActOn<wxPasswordEntryDialog>([](wxPasswordEntryDialog* dialog) {
                  wxTextCtrl* entry = nullptr;
                  // The entry field is looked up among the dialog's children by its type, to read
                  // its style.
                  for (wxWindow* child : dialog->GetChildren())
                    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) entry = text;
                  EXPECT_TRUE(entry && entry->HasFlag(wxTE_PASSWORD));  // typed characters hidden
                  dialog->SetValue("s3cret");
                  return wxID_OK;
                }));
  wxTEST_DIALOG(EXPECT_EQ(askpassword("Login"), std::nullopt),
                guitest::ActOn<wxPasswordEntryDialog>([](auto*) { return wxID_CANCEL; }));
}

TEST_F(MessageBoxTest, FileTypeWildcards) {
  EXPECT_EQ(fileTypeWildcard(std::string("All (*.*)|*.*")), "All (*.*)|*.*");
  // Each pair becomes a description and a pattern, and pairs are joined by a bar and a blank. A
  // ready wildcard passes through unchanged, and no pairs give an empty text.
  EXPECT_EQ(fileTypeWildcard(FileTypePairs{{"Text", ".txt"}, {"Data", ".lgx"}}), "Text (*.txt)|*.txt| Data (*.lgx)|*.lgx");
  EXPECT_EQ(fileTypeWildcard(FileTypePairs{}), "");
}

TEST_F(MessageBoxTest, FileChoosersGivePathsOrEmptyText) {
  const std::string chosen = (temp / "chosen.txt").string();
  // The file is created first, so that the chooser is given one that exists.
  lg4c::test::writeFile(chosen, "x");
  wxTEST_DIALOG(EXPECT_EQ(askopenfilename(temp.path().string()), chosen), guitest::PickFile(chosen));
  wxTEST_DIALOG(EXPECT_EQ(askopenfilename(), ""), wxExpectModal<wxFileDialog>("", wxID_CANCEL));

  // Shared by both save functions, so both must pass the same types: the lambda compares the whole
  // wildcard.
  const auto saveAs = [&](wxFileDialog* dialog) {
    EXPECT_TRUE(dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
    EXPECT_EQ(dialog->GetWildcard(), "Text (*.txt)|*.txt| Data (*.lgx)|*.lgx");
    dialog->SetPath(wxString((temp / "out.lgx").string()));
    // Filters count from 0, so 1 picks "Data" and must come back as the second half of the pair.
    dialog->SetFilterIndex(1);
    guitest::pumpEvents(10);
    return wxID_OK;
  };
  const FileTypePairs types{{"Text", ".txt"}, {"Data", ".lgx"}};
  wxTEST_DIALOG(EXPECT_EQ(asksavefilenamewc("", types), std::make_pair((temp / "out.lgx").string(), std::optional<int>(1))),
                guitest::ActOn<wxFileDialog>(saveAs));
  // On Cancel the path is empty and there is no filter index, not even 0.
  wxTEST_DIALOG(EXPECT_EQ(asksavefilenamewc("", types), std::make_pair(std::string(), std::optional<int>())),
                wxExpectModal<wxFileDialog>("", wxID_CANCEL));
  wxTEST_DIALOG(EXPECT_EQ(asksavefilename("", types), (temp / "out.lgx").string()), guitest::ActOn<wxFileDialog>(saveAs));
}

TEST_F(MessageBoxTest, ButtonDialogGivesTheChannelOnOkOnly) {
  const auto setChannel = [](wxDialog* dialog) {
    EXPECT_EQ(dialog->GetTitle(), "Button Dialog Base");
    auto* channel = dynamic_cast<wxSpinCtrl*>(dialog->FindWindow("channel"));
    auto* sub = dynamic_cast<wxSpinCtrl*>(dialog->FindWindow("subchannel"));
    EXPECT_TRUE(channel && sub);
    // ASSERT cannot be used in a lambda that returns a value, so this return keeps the lines below
    // from using a null pointer.
    if (!channel || !sub) return wxID_CANCEL;
    EXPECT_EQ(channel->GetMax(), 6);
    EXPECT_EQ(sub->GetMax(), 65534);
    EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_OK));
    // Both values lie within the limits of 6 and 65534 checked above; a spin control would not
    // keep a larger one.
    channel->SetValue(4);
    sub->SetValue(65000);
    return wxID_OK;
  };
  std::optional<std::any> value;
  wxTEST_DIALOG(value = ButtonDialog::Run(nullptr), guitest::ActOn<wxDialog>(setChannel));
  ASSERT_TRUE(value.has_value());
  // any_cast throws unless the stored type is exactly Channel, so this checks the type as well as
  // the numbers.
  EXPECT_EQ(std::any_cast<ButtonDialog::Channel>(*value), ButtonDialog::Channel(4, 65000));
  // The variable still holds the first channel, so an empty result can only come from this second
  // run.
  wxTEST_DIALOG(value = ButtonDialog::Run(nullptr), guitest::ActOn<wxDialog>([](auto*) { return wxID_CANCEL; }));
  EXPECT_FALSE(value.has_value());
}

TEST_F(MessageBoxTest, GalleryOfMessageBoxes) {
  const std::vector<std::tuple<std::string, long, std::string>> kinds = {
      {"info", wxOK | wxICON_INFORMATION, "Thank you for sending feedback to Orvane Devices."},
      {"warning", wxOK | wxICON_WARNING, "The endpoint did not answer.  Try again later."},
      {"error", wxOK | wxICON_ERROR,
       "There was an error sending your feedback.\nPlease check your internet connection and try again."},
      {"question", wxYES_NO | wxICON_INFORMATION,
       "This software (version 1.4.617) is out of date.\nVersion 1.5.0 is available online.  Do you want to "
       "download a new installer now?"}};
  for (const auto& [name, style, text] : kinds) {
    // The name is copied into the lambda under its own name, because C++17 does not let a lambda
    // capture a structured binding directly.
    guitest::whenModal([name = name] {
      auto* box = guitest::topLevel<wxGenericMessageDialog>();
      ASSERT_NE(box, nullptr);
      guitest::capture(box, "message-" + name);
      // Ends the real modal loop, so showmessage returns and the next kind can be shown.
      box->EndModal(wxID_OK);
    });
    showmessage("Software Status", text, style);
  }
}

}  // namespace
}  // namespace orvakit
