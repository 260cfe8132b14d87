// Starting the real program: the order of its start-up, a second start handing over to the
// running one, a port held by a program that never answers, and the end when the desktop asks.
#include <wx/uiaction.h>

#include <asio.hpp>
#include <sstream>
#include <thread>

#include "gui_fixture.h"
#include "orvakit/platform/error.h"
#include "orvakit/platform/process.h"
#include "program_fixture.h"
#include "support/system.h"
#include "support/window_system.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The asset copy folders of running or ended programs in the test's temporary folder.
int assetCopyFolders(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string().starts_with("lg4c-assets-");
  return count;
}

// Presses Enter in the box without a parent that stands in the middle of the screen, until the
// program ends (at most 20 tries): its exit status, or nothing.
std::optional<int> answerCentredBox(test::RunningProgram& program) {
  wxUIActionSimulator user;
  const wxSize screen = wxGetDisplaySize();
  std::optional<int> status;
  for (int attempt = 0; attempt < 20 && !status; ++attempt) {
    user.MouseMove(screen.GetWidth() / 2, screen.GetHeight() / 2);
    test::system::bringToFront(program.id());
    user.Char(WXK_RETURN);
    status = program.waitForExit(std::chrono::seconds(1));
  }
  return status;
}

class StartUpTest : public test::ProgramTest {
 protected:
  explicit StartUpTest(const std::string& settings = "") : ProgramTest(test::kTwoLoggers, settings) {}
  void subscribe() {
    ASSERT_EQ(run("account --email grower@example.org --name \"A Grower\" --company Farm --password-stdin", "Acc0unt-7").exitCode, 0);
    ASSERT_EQ(run("add 4C000101 --server default --retrieve all --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  }
};

TEST_F(StartUpTest, StartsInOrderHandsLaterStartsOverAndEndsOnTerminate) {
  if (!test::system::tellsConnectionOwners()) GTEST_SKIP() << test::system::kConnectionOwnersUnknown;
  subscribe();
  test::RunningProgram first = start();
  ASSERT_TRUE(first.waitFor("Starting Application")) << first.output();
  // The lock before anything else, the start-up cycle (on its own thread, once the window is
  // shown) before the connection probe, the listener and the "started" line last.
  const std::string started = first.output();
  size_t previous = 0;
  for (const char* step : {"attempt to bind socket...", "bound socket!", "PlotwellPath::Not Found", "Start-up download",
                           "Internet Connection", "Starting Application"}) {
    const size_t at = started.find(step, previous);
    ASSERT_NE(at, std::string::npos) << step << " missing or out of order:\n" << started;
    previous = at;
  }
  EXPECT_EQ(assetCopyFolders(temp / "tmp"), 1);
  EXPECT_TRUE(first.waitFor("downloadSubscriptions")) << first.output();

  const auto second = run("");
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_THAT(second.output, HasSubstr("Server said: Received 'Show' Message"));
  EXPECT_TRUE(first.waitFor("attempting to bring to front...")) << first.output();

  // Only the first document argument is handed over, by its absolute path (the running window's
  // folder is another), its name unchanged.
  const auto third = run("North.LGX South.lgx");
  EXPECT_EQ(third.exitCode, 0) << third.output;
  EXPECT_THAT(third.output, HasSubstr("Server said: Received 'Open' Message"));
  EXPECT_TRUE(first.waitFor("attempting to open file... " + (fs::current_path() / "North.LGX").string())) << first.output();
  EXPECT_THAT(first.output(), Not(HasSubstr("South.lgx")));

  EXPECT_EQ(first.terminate(), 0) << first.output();
  EXPECT_EQ(assetCopyFolders(temp / "tmp"), 0);
}

// A folder the program must make is blocked by a file: the start ends with an error box, a log
// line and status 1, before the window and before the lock listens.
TEST_F(StartUpTest, AFolderThatCannotBeMadeEndsTheStartWithABox) {
  struct Case {
    const char* variable;
    const char* logLine;
  } cases[] = {{"XDG_DATA_HOME", "ERROR::application folder"}, {"XDG_DOCUMENTS_DIR", "ERROR::Auto Import folder"}};
  for (const Case& c : cases) {
    test::writeFile(temp / "blocker", "a file where a folder must go");
    test::ScopedEnvironment blocked;
    blocked.set(c.variable, (temp / "blocker" / "below").string());
    test::RunningProgram program = start();
    EXPECT_EQ(answerCentredBox(program), 1) << program.output();
    EXPECT_THAT(program.output(), HasSubstr(c.logLine));
    EXPECT_THAT(program.output(), Not(HasSubstr("Starting Application")));
  }
}

class CompanionStartUpTest : public StartUpTest {
 protected:
  CompanionStartUpTest()
      : StartUpTest("[companion]\nprogram = \"" + std::string(LG4C_COMPANION_STANDIN) + "\"\n") {
    // The stand-in and the one the program starts again record their starts here.
    environment.set("COMPANION_STANDIN_RECORD", (temp / "imports.txt").string());
  }
  // Waits up to 30 seconds for the record to show this many starts of a companion.
  bool recordShowsStarts(int count) const {
    for (int look = 0; look < 300; ++look) {
      if (test::countOf(test::readFile(temp / "imports.txt"), "start ") >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  ~CompanionStartUpTest() override {
    // The companion started by the program outlives it.
    std::istringstream record(test::readFile(temp / "imports.txt"));
    for (std::string word; record >> word;)
      if (word == "start" && record >> word) endIfRunning(std::stol(word));
  }
  static void endIfRunning(long processId) {
    try {
      if (orvakit::platform::processAlive(processId)) orvakit::platform::terminateProcess(processId);
    } catch (const orvakit::platform::PlatformError&) {
      // it ended in between: nothing to end
    }
  }
};

TEST_F(CompanionStartUpTest, TheStartUpDownloadRestartsTheRunningCompanionWhichImportsTheNewDocument) {
  subscribe();
  test::RunningProgram companion({LG4C_COMPANION_STANDIN});
  ASSERT_TRUE(recordShowsStarts(1));
  ASSERT_THAT(test::readFile(temp / "imports.txt"), Not(HasSubstr("import ")));  // Auto Import is still empty

  test::RunningProgram program = start();
  ASSERT_TRUE(program.waitFor("Starting Application")) << program.output();
  EXPECT_TRUE(program.waitFor("Successfully restarted Plotwell")) << program.output();
  EXPECT_EQ(companion.waitForExit(std::chrono::seconds(10)).has_value(), true) << "the running companion was not ended";
  // The new companion records its start once its toolkit is up.
  EXPECT_TRUE(recordShowsStarts(2)) << test::readFile(temp / "imports.txt");
  const std::string record = test::readFile(temp / "imports.txt");
  EXPECT_THAT(record, HasSubstr("import 4C000101-")) << record;
  EXPECT_EQ(program.terminate(), 0) << program.output();
}

class SilentHolderTest : public StartUpTest {
 protected:
  SilentHolderTest() : StartUpTest("handover_timeout = 1\n") {}
};

TEST_F(SilentHolderTest, APortThatNeverAnswersGivesTheAlreadyRunningBox) {
  if (!test::system::tellsConnectionOwners()) GTEST_SKIP() << test::system::kConnectionOwnersUnknown;
  // Connections complete in the backlog and are never served.
  asio::io_context io;
  asio::ip::tcp::acceptor holder(io);
  const asio::ip::tcp::endpoint address(asio::ip::address_v4::loopback(), static_cast<asio::ip::port_type>(instancePort));
  holder.open(address.protocol());
  holder.bind(address);
  holder.listen(4);

  test::RunningProgram later = start();
  ASSERT_TRUE(later.waitFor("failed to bind socket; attempt to migrate...")) << later.output();
  // Past the hand-over's time-out the program waits for the box to be answered.
  EXPECT_EQ(later.waitForExit(std::chrono::seconds(4)), std::nullopt) << "ended without a box:\n" << later.output();
  const std::optional<int> status = answerCentredBox(later);
  EXPECT_EQ(status, 0) << later.output();
  EXPECT_THAT(later.output(), Not(HasSubstr("Server said")));
}

}  // namespace
}  // namespace lg4c
