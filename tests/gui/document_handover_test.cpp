// Documents handed to the running window: each processed off the window's thread, in order, and
// told in a notice that leaves the window usable; the real program processes a good document
// (named relative to another folder, or given to its first start) and refuses broken ones with
// their cause.
#include <wx/stattext.h>

#include <thread>

#include "gui/document_handover.h"
#include "gui_fixture.h"
#include "orvakit/util/bus.h"
#include "program_fixture.h"
#include "support/system.h"
#include "support/window_system.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The open notices, oldest first.
std::vector<wxDialog*> notices() {
  std::vector<wxDialog*> found;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window);
        dialog && dialog->GetTitle() == DocumentHandOver::kNoticeCaption && !dialog->IsBeingDeleted())
      found.push_back(dialog);  // the toolkit lists windows in the order they were made
  return found;
}

std::string noticeText(wxDialog* notice) {
  for (wxWindow* child : notice->GetChildren())
    if (auto* text = dynamic_cast<wxStaticText*>(child)) return text->GetLabel().utf8_string();
  return "";
}

// Pumps until `count` notices are open (at most 20 seconds).
bool waitForNotices(size_t count) {
  for (int look = 0; look < 400 && notices().size() < count; ++look) orvakit::guitest::pumpEvents(1);
  return notices().size() == count;
}

class DocumentHandOverTest : public test::IsolatedTest {
 protected:
  ~DocumentHandOverTest() override {
    for (wxDialog* notice : notices()) notice->Destroy();
    window->Destroy();
    orvakit::guitest::pumpEvents();
  }
  wxFrame* window = new wxFrame(nullptr, wxID_ANY, "Main window", wxDefaultPosition, wxSize(640, 480));
};

TEST_F(DocumentHandOverTest, EachDocumentIsProcessedOffTheWindowThreadInOrderAndToldWithoutBlocking) {
  window->Show();
  const fs::path good = temp / "North Field.lgx";
  const fs::path broken = temp / "broken.lgx";
  test::writeFile(good, "a document");
  test::writeFile(broken, "a document");
  std::vector<fs::path> processed;
  const std::thread::id windowThread = std::this_thread::get_id();
  bool processedOnWindowThread = false;
  DocumentHandOver handOver(
      [&](const fs::path& document) {
        processedOnWindowThread |= std::this_thread::get_id() == windowThread;
        processed.push_back(document);
        if (document == broken) throw std::runtime_error("the document has no Device element");
        return fs::path(document).replace_extension(".xls");
      },
      [&]() -> wxWindow* { return window; });

  for (const fs::path& document : {good, broken, temp / "absent.lgx", temp / "notes.txt"})
    orvakit::bus().publish("OpenFile", std::vector<std::string>{document.string()});
  ASSERT_TRUE(waitForNotices(4));

  // Only the documents that exist and are named as data documents reach the processing.
  EXPECT_EQ(processed, (std::vector<fs::path>{good, broken}));
  EXPECT_FALSE(processedOnWindowThread);
  const std::vector<wxDialog*> shown = notices();
  EXPECT_EQ(noticeText(shown[0]), "The workbook of North Field.lgx is made:\n" + (temp / "North Field.xls").string());
  EXPECT_THAT(noticeText(shown[1]), HasSubstr("broken.lgx was not processed: the document has no Device element"));
  EXPECT_THAT(noticeText(shown[2]), HasSubstr("absent.lgx was not processed: there is no such file"));
  EXPECT_THAT(noticeText(shown[3]), HasSubstr("notes.txt was not processed: it is not a data document (.lgx or .lgz)"));
  for (wxDialog* notice : shown) {
    EXPECT_FALSE(notice->IsModal());
    EXPECT_EQ(notice->GetParent(), window);
  }
  EXPECT_TRUE(window->IsEnabled()) << "a notice blocks the window";
  orvakit::guitest::capture(shown[0], "handover-made");
  orvakit::guitest::capture(shown[1], "handover-refused");

  // OK closes a notice.
  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
  shown[0]->GetEventHandler()->ProcessEvent(ok);
  orvakit::guitest::pumpEvents();
  EXPECT_EQ(notices().size(), 3U);
}

TEST_F(DocumentHandOverTest, AFolderOrAPipeNamedAsADocumentIsNeverRead) {
  std::vector<fs::path> named{temp / "folder.lgx"};
  fs::create_directories(named.back());
#ifndef _WIN32
  named.push_back(temp / "pipe.lgx");  // reading it would wait for ever
  ASSERT_EQ(test::runCommand("mkfifo '" + named.back().string() + "'").exitCode, 0);
#endif
  bool processed = false;
  DocumentHandOver handOver([&](const fs::path& document) { processed = true; return document; },
                            [&]() -> wxWindow* { return window; });
  for (const fs::path& document : named) orvakit::bus().publish("OpenFile", std::vector<std::string>{document.string()});
  ASSERT_TRUE(waitForNotices(named.size()));
  EXPECT_FALSE(processed);
  for (wxDialog* notice : notices()) EXPECT_THAT(noticeText(notice), HasSubstr("was not processed: it is not a file"));
}

// The real program, its window running.
class ProgramHandOverTest : public test::ProgramTest {
 protected:
  ProgramHandOverTest() : ProgramTest(test::kTwoLoggers) {
    fs::create_directories(temp / "docs");
    fs::copy_file(fs::path(LG4C_TEST_DATA_DIR) / "lgx" / "typical_10.lgx", temp / "docs" / "first.lgx");
    fs::copy_file(fs::path(LG4C_TEST_DATA_DIR) / "lgx" / "typical_10.lgx", temp / "docs" / "North Field.lgx");
    test::writeFile(temp / "docs" / "broken.lgx", "<AQVIO_Devices format=\"1.0\"><Device");
  }
  // A later start in the documents' folder, naming one of them relative to it.
  test::CommandResult handOverFromDocuments(const std::string& name) {
#ifdef _WIN32
    const std::string changeFolder = "cd /d \"";
#else
    const std::string changeFolder = "cd \"";
#endif
    return test::runCommand(changeFolder + (temp / "docs").string() + "\" && \"" + std::string(LG4C_PROGRAM) +
                            "\" --config \"" + (temp / "lg4c.toml").string() + "\" \"" + name + "\"");
  }
  std::string outcomeLine(const fs::path& document) { return "OpenFile::" + document.string() + "::"; }
};

TEST_F(ProgramHandOverTest, TheFirstStartAndTheRunningWindowProcessDocumentsAndRefuseBrokenOnes) {
  if (!test::system::tellsConnectionOwners()) GTEST_SKIP() << test::system::kConnectionOwnersUnknown;
  ASSERT_EQ(run("account --email grower@example.org --name \"A Grower\" --company Farm --password-stdin", "Acc0unt-7").exitCode, 0);
  const fs::path docs = temp / "docs";
  test::RunningProgram first = start({(docs / "first.lgx").string()});
  ASSERT_TRUE(first.waitFor(outcomeLine(docs / "first.lgx") + "made::" + (docs / "first.xls").string()))
      << first.output();
  EXPECT_TRUE(fs::exists(docs / "first.xls"));

  const auto good = handOverFromDocuments("North Field.lgx");
  EXPECT_EQ(good.exitCode, 0) << good.output;
  EXPECT_THAT(good.output, HasSubstr("Server said: Received 'Open' Message"));
  EXPECT_TRUE(first.waitFor(outcomeLine(docs / "North Field.lgx") + "made::" + (docs / "North Field.xls").string()))
      << first.output();
  EXPECT_GT(fs::file_size(docs / "North Field.xls"), 0U);

  // Refused, each with its cause, and nothing written beside them.
  struct Case {
    const char* name;
    const char* cause;
  } cases[] = {{"broken.lgx", "not processed::"}, {"absent.lgx", "not processed::there is no such file"}};
  for (const Case& c : cases) {
    EXPECT_EQ(handOverFromDocuments(c.name).exitCode, 0);
    EXPECT_TRUE(first.waitFor(outcomeLine(docs / c.name) + c.cause)) << first.output();
    EXPECT_FALSE(fs::exists(fs::path(docs / c.name).replace_extension(".xls"))) << c.name;
  }
  const std::string output = first.output();
  const std::string brokenLine = output.substr(output.find(outcomeLine(docs / "broken.lgx")));
  EXPECT_GT(brokenLine.substr(0, brokenLine.find('\n')).size(), (outcomeLine(docs / "broken.lgx") + "not processed::").size())
      << "no cause given: " << brokenLine;
  EXPECT_EQ(first.terminate(), 0) << first.output();
}

// A first start without an account takes hand-overs while its account form is open: a
// document double-clicked then is processed, not refused as by a program that does not answer.
TEST_F(ProgramHandOverTest, ADocumentOpenedWhileTheFirstStartsAccountFormIsOpenIsProcessed) {
  if (!test::system::tellsConnectionOwners()) GTEST_SKIP() << test::system::kConnectionOwnersUnknown;
  // A manager that another test program left ending may have gone: this test then starts its own.
  const auto manager = test::system::startWindowManager();
  if (!test::system::windowManagerRunning()) GTEST_SKIP() << "the form's title is read from the window manager";
  const fs::path docs = temp / "docs";
  test::RunningProgram first = start();
  const auto formOpen = [] {
    const auto titles = test::system::windowTitlesBottomToTop();
    return std::find(titles.begin(), titles.end(), "User Configuration") != titles.end();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!formOpen() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(formOpen()) << first.output();

  const auto handedOver = handOverFromDocuments("North Field.lgx");
  EXPECT_EQ(handedOver.exitCode, 0) << handedOver.output;
  EXPECT_THAT(handedOver.output, HasSubstr("Server said: Received 'Open' Message"));
  EXPECT_TRUE(first.waitFor(outcomeLine(docs / "North Field.lgx") + "made::" + (docs / "North Field.xls").string()))
      << first.output();
  EXPECT_TRUE(formOpen()) << "the form stays open for the account";
  EXPECT_EQ(first.terminate(), 0) << first.output();
}

}  // namespace
}  // namespace lg4c
