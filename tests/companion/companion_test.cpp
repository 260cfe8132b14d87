// Finding, ending and starting the companion program, with companion stand-ins on the test
// run's window system (an X server without a window manager, or Wine's windows on one).
#include <gmock/gmock.h>

#include <system_error>

#include "companion/companion_fixture.h"
#include "model/companion.h"
#include "orvakit/platform/process.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;
namespace platform = orvakit::platform;
using ::testing::HasSubstr;
using ::testing::Not;
using test::kStandInProgram;
using test::kStandInTitle;

TEST(PlotwellTitle, NeedsOneDigitAPointAndTwoDigitsAfterTheName) {
  const std::pair<const char*, bool> cases[] = {
      {"AQVIO Plotwell 5.12", true},
      {"Report - AQVIO Plotwell 5.12", true},
      {"AQVIO Plotwell 5.123 [North Field.lgx]", true},  // two digits, then any text
      {"Report - AQVIO Plotwell 5.1", false},             // one digit after the point
      {"AQVIO Plotwell 15.12", false},                    // two digits before it
      {"AQVIO Plotwell 5x12", false},                     // the point is a point
      {"AQVIO Plotwell  5.12", false},
      {"aqvio plotwell 5.12", false},
      {"", false},
      {"AQVIO Plotwell x AQVIO Plotwell 5.12", true},  // the second mention has the version
      {"Notes\nAQVIO Plotwell 5.12", false},            // one line only
      {"AQVIO Plotwell 5.1", false},
  };
  for (const auto& [title, matches] : cases) EXPECT_EQ(isPlotwellTitle(title), matches) << title;
  // Titles of any length are judged without running out of stack.
  for (size_t length = 1; length <= 1'000'000; length *= 10) {
    EXPECT_FALSE(isPlotwellTitle(std::string(length, 'a'))) << length;
    EXPECT_TRUE(isPlotwellTitle(std::string(length, 'a') + " AQVIO Plotwell 5.12 " + std::string(length, 'b'))) << length;
  }
}

using CompanionTest = test::CompanionTest;

// Linux has no registry, and the test run's Windows user has no installer's entry.
TEST_F(CompanionTest, PlotwellPathIsTheConfiguredProgramWithoutTheInstallersRegistryEntry) {
  orvakit::Config config;
  EXPECT_EQ(plotwellPath(config), std::nullopt);
  config.companionProgram = "/opt/plotwell/AQVIO Plotwell";
  EXPECT_EQ(plotwellPath(config), fs::path("/opt/plotwell/AQVIO Plotwell"));
  EXPECT_THAT(log(), HasSubstr("::PlotwellPath::Not Found\n"));
  EXPECT_EQ(test::countOf(log(), std::string("::PlotwellPath::") + kUnknownPlotwellNote + "\n"), 1);
  EXPECT_THAT(log(), HasSubstr("::PlotwellPath::/opt/plotwell/AQVIO Plotwell\n"));
}

// A program file in `folder`, with the stand-in's extension (if any).
fs::path programFile(const fs::path& folder, const std::string& name) {
  return folder / (name + kStandInProgram.extension().string());
}

TEST_F(CompanionTest, ListsTheStandInsWindowWithItsTitleOwnerAndProgram) {
  const std::string title = "Résumé – AQVIO Plotwell 5.12";
  const long id = startStandIn({"--title", title});
  const auto window = waitForWindow([&](const platform::TopWindow& w) { return w.processId == id; });
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, title);  // UTF-8 from the window's own name

  EXPECT_EQ(platform::processExecutable(id), fs::canonical(kStandInProgram));
  EXPECT_TRUE(platform::processRunsProgram(id, kStandInProgram));
  // The same file however its path is spelt; a copy is another program.
  const fs::path folder = kStandInProgram.parent_path();
  EXPECT_TRUE(platform::processRunsProgram(id, folder / ".." / folder.filename() / kStandInProgram.filename()));
  // A second name of the file, beside it: Windows links files within a volume only.
  const fs::path linked = programFile(folder, "linked-companion-" + std::to_string(platform::currentProcessId()));
  fs::remove(linked);  // left by a run that failed before its end
  fs::create_hard_link(kStandInProgram, linked);
  EXPECT_TRUE(platform::processRunsProgram(id, linked));
  fs::copy_file(kStandInProgram, programFile(temp.path(), "copied-companion"));
  EXPECT_FALSE(platform::processRunsProgram(id, programFile(temp.path(), "copied-companion")));
  EXPECT_FALSE(platform::processRunsProgram(id, temp / "missing"));

  platform::terminateProcess(id);
  EXPECT_TRUE(waitForEnd(id));
  EXPECT_THROW(platform::terminateProcess(id), platform::PlatformError);
  EXPECT_FALSE(platform::processExecutable(id));
  fs::remove(linked);  // Windows removes no name of a program file while it runs
}

TEST_F(CompanionTest, ProgramReachedThroughASymbolicLinkIsTheSameProgram) {
  std::error_code error;
  fs::create_symlink(kStandInProgram, temp / "linked-companion", error);
  if (error == std::errc::function_not_supported)
    GTEST_SKIP() << "the Windows build's C++ library makes no symbolic links (mingw-w64 has no symlink call)";
  ASSERT_FALSE(error) << error.message();
  const long id = startStandIn();
  EXPECT_TRUE(platform::processRunsProgram(id, temp / "linked-companion"));
}

// A notice must not appear when the program starts directly.
const ShowNotice kNoNotice = [](const std::string& caption, const std::string&) { ADD_FAILURE() << "notice: " << caption; };

TEST_F(CompanionTest, RestartEndsTheCompanionOnceAndItsSuccessorImportsTheNewDocuments) {
  test::writeFile(importFolder() / "4C000101-1-data.example.lgx", "first");
  const long companion = startStandIn({"--windows", "2"});  // two matching windows, one process
  const long oneDigit = startStandIn({"--title", "Report - AQVIO Plotwell 5.1"});
  test::writeFile(importFolder() / "4C000101-2-data.example.lgx", "second");
  test::writeFile(importFolder() / "4C000101-2-data.example.xls", "workbook");

  RestartPlotwell(kStandInProgram, kNoNotice);

  EXPECT_TRUE(waitForEnd(companion));
  EXPECT_EQ(test::countOf(log(), "::Ended Plotwell::"), 1);
  EXPECT_THAT(log(), HasSubstr("::Ended Plotwell::" + std::to_string(companion) + "\n"));
  EXPECT_THAT(log(), Not(HasSubstr("Unable To End Plotwell")));
  EXPECT_TRUE(running(oneDigit));
  EXPECT_THAT(log(), HasSubstr("::Successfully restarted Plotwell\n"));

  const auto successor = waitForWindow([&](const platform::TopWindow& w) {
    return w.title == kStandInTitle && w.processId != companion && w.processId != oneDigit;
  });
  ASSERT_TRUE(successor);
  const auto started = starts();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0].imported, (std::vector<std::string>{"4C000101-1-data.example.lgx"}));
  EXPECT_EQ(started[2].processId, successor->processId);
  EXPECT_EQ(started[2].imported,
            (std::vector<std::string>{"4C000101-1-data.example.lgx", "4C000101-2-data.example.lgx"}));
}

TEST_F(CompanionTest, KnownProgramSparesAnotherProgramThatBorrowsTheTitle) {
  const fs::path other = programFile(temp.path(), "other-viewer");
  fs::copy_file(kStandInProgram, other);
  const long borrower = startStandIn({}, other);
  const long companion = startStandIn();

  RestartPlotwell(kStandInProgram, kNoNotice);

  EXPECT_TRUE(waitForEnd(companion));
  EXPECT_TRUE(running(borrower));
  EXPECT_THAT(log(), HasSubstr("::Not Plotwell::" + std::to_string(borrower) + "::" + other.string() + "\n"));
  EXPECT_TRUE(waitForWindow([&](const platform::TopWindow& w) {
    return w.processId != companion && w.processId != borrower && w.title == kStandInTitle;
  }));
}

// A title alone does not tell the companion from an editor with notes about it open.
TEST_F(CompanionTest, WithoutAProgramPathNothingIsEnded) {
  const fs::path editor = programFile(temp.path(), "text-editor");
  fs::copy_file(kStandInProgram, editor);
  const long lookAlike = startStandIn({"--title", "Notes on AQVIO Plotwell 5.12.txt - Text Editor"}, editor);
  const long companion = startStandIn();

  RestartPlotwell(std::nullopt, kNoNotice);

  EXPECT_TRUE(running(lookAlike));  // an ended process would be gone by now
  EXPECT_TRUE(running(companion));
  EXPECT_THAT(log(), HasSubstr("::Unable To ReStart Plotwell::Plotwell Not Installed::nothing was ended\n"));
  EXPECT_THAT(log(), Not(HasSubstr("Ended Plotwell")));
  EXPECT_EQ(starts().size(), 2u);
}

TEST_F(CompanionTest, ProgramThatCannotStartGetsTheNoticeThenTheDesktopsTry) {
  // Neither a program file (Windows) nor allowed to run (POSIX).
  const fs::path notExecutable = programFile(temp.path(), "AQVIO Plotwell");
  test::writeFile(notExecutable, "not a program\n");
  fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path programs[] = {notExecutable, temp / "not installed" / "AQVIO Plotwell"};
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program);
    const fs::path logFile = temp / (std::to_string(&program - programs) + ".log");
    orvakit::setDefaultLocation(logFile);
    std::vector<std::pair<std::string, std::string>> notices;
    std::string logAtNotice;
    RestartPlotwell(program, [&](const std::string& caption, const std::string& text) {
      notices.emplace_back(caption, text);
      logAtNotice = test::readFile(logFile);
    });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "Seeking Elevated Privileges");
    EXPECT_EQ(notices[0].second,
              "\nIn order to auto-process your newly received data,\nyou must grant the LG4C Downloader elevated "
              "permissions.\nPlease look in your LG4C Downloader manual for a simple\nhow-to on this topic. You may "
              "also disable this feature\nby editing your 'Preferences' under the 'Settings' menu.\n");
    EXPECT_THAT(logAtNotice, HasSubstr("Launching Plotwell directly failed"));
    EXPECT_THAT(logAtNotice, Not(HasSubstr("Error Launching Plotwell")));  // the desktop is asked after the notice
    const std::string after = test::readFile(logFile);
    EXPECT_THAT(after, HasSubstr("::Error Launching Plotwell::orvakit::platform::PlatformError::Cannot start " +
                                 program.string() + ": "));
    EXPECT_THAT(after, Not(HasSubstr("%1")));  // the system's reason names the file itself
    EXPECT_THAT(after, Not(HasSubstr("Successfully restarted Plotwell")));
  }
}

}  // namespace
}  // namespace lg4c
