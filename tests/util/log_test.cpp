#include "orvakit/util/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/debug_console.h"
#include "orvakit/util/expected_failure.h"
#include "orvakit/util/userfiles.h"
#include "support/test_support.h"

namespace orvakit {
namespace {

using lg4c::test::readFile;
using ::testing::HasSubstr;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// ISO 8601 local time with its offset from UTC (the tests run in UTC).
const std::regex kStamp(R"(^\[\d{4}-[01]\d-[0-3]\dT[0-2]\d:[0-5]\d:[0-5]\d\+00:00\])");

// Every test logs into its own file in release mode and restores the process state after.
class LogTest : public lg4c::test::IsolatedTest {
 protected:
  void SetUp() override {
    setReleaseBuild(true);
    setLogLevel(0);
    setDefaultLocation(logFile());
  }
  void TearDown() override {
    setReleaseBuild(false);
    setLogLevel(0);
    setDefaultLocation("ignored in a development run");
  }
  std::filesystem::path logFile() const { return temp / "default.log"; }
  std::vector<std::string> logLines() const { return linesOf(readFile(logFile())); }
};

TEST_F(LogTest, LineHasStampLevelAndStrippedItems) {
  ASSERT_TRUE(log0(LogItems{1, "a ", 2.5}));
  ASSERT_TRUE(getLogLine()("DB Filename"));
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_search(lines[0], kStamp)) << lines[0];
  EXPECT_THAT(lines[0], ::testing::EndsWith("]::0::1::a::2.5"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("]::0::DB Filename"));
}

TEST_F(LogTest, CustomSeparatorAndItemKinds) {
  getLogLine(" | ")(LogItems{true, std::vector<std::string>{"x", "y"}, 3.0, -7LL});
  EXPECT_THAT(logLines().at(0), ::testing::EndsWith("] | 0 | True | ['x', 'y'] | 3.0 | -7"));
}

TEST_F(LogTest, LevelAboveThresholdIsNotWritten) {
  EXPECT_FALSE(getLogLine("::", 1)("hidden"));
  setLogLevel(1);
  EXPECT_TRUE(getLogLine("::", 1)("shown"));
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("::1::shown"));
}

TEST_F(LogTest, NegativeLevelIsRefused) {
  try {
    setLogLevel(-1);
    FAIL() << "a negative level was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Value Must Be An Integer Greater Than or Equal to Zero(0)");
  }
}

TEST_F(LogTest, LineFunctionStaysBoundToTheSinkOfItsTime) {
  LogLine early = getLogLine();
  setDefaultLocation(temp / "second.log");
  early("to the first");
  log0("to the second");
  EXPECT_THAT(readFile(logFile()), HasSubstr("to the first"));
  EXPECT_THAT(readFile(temp / "second.log"), HasSubstr("to the second"));
  EXPECT_THAT(readFile(temp / "second.log"), ::testing::Not(HasSubstr("to the first")));
}

TEST_F(LogTest, LineFunctionWithItsOwnFile) {
  const auto own = temp / platform::pathFromUtf8("własny €.log");  // letters outside Windows' code page
  getLogLine("::", 0, own)("private");
  EXPECT_THAT(readFile(own), HasSubstr("::0::private"));
  EXPECT_EQ(readFile(logFile()), "");
}

TEST_F(LogTest, CharactersOutsideTheEightBitSetAreDropped) {
  log0("25\xC2\xB0" "C \xE2\x9C\x93 ok");  // degree sign kept, check mark dropped
  EXPECT_THAT(readFile(logFile()), HasSubstr("25\xB0" "C  ok"));
}

TEST(LogBeforeLocation, LinesAreDroppedButReportedWritten) {
  // CTest runs every test in a process of its own, where no location has been set yet.
  if (logLocation() != "default.log") GTEST_SKIP() << "needs a fresh process";
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(log0("dropped"));
  EXPECT_TRUE(getLogLine()("dropped too"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogTest, DevelopmentRunWritesToStandardErrorWhateverTheLocation) {
  setReleaseBuild(false);
  setDefaultLocation(temp / "never.log");
  EXPECT_EQ(logLocation(), "<stderr>");
  ::testing::internal::CaptureStderr();
  log0("to stderr");
  const std::string captured = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(captured, HasSubstr("::0::to stderr"));
  EXPECT_FALSE(std::filesystem::exists(temp / "never.log"));
}

TEST_F(LogTest, UnopenableLocationFallsBackToStandardErrorNeverTheWorkingFolder) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(temp.path());
  setDefaultLocation(temp / "missing-folder" / "x.log");
  ::testing::internal::CaptureStderr();
  log0("fallback");
  const std::string captured = ::testing::internal::GetCapturedStderr();
  std::filesystem::current_path(previous);
  EXPECT_EQ(logLocation(), "<stderr>");
  EXPECT_THAT(captured, HasSubstr("fallback"));
  EXPECT_THAT(readFile(temp / "default.log"), ::testing::Not(HasSubstr("fallback"))) << "nothing into the working folder";
}

#ifndef _WIN32
TEST_F(LogTest, ANewLogFileIsReadableByItsOwnerAlone) {
  setDefaultLocation(logFile());
  log0("first line");
  EXPECT_EQ(std::filesystem::status(logFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
#endif

}  // namespace

// Outside the anonymous namespace so that its name is in the dynamic symbol table.
int failingOperation(int) { throw TracedError("the disk is full"); }

namespace {

TEST_F(LogTest, DecoratorReportsFailureWithStackTraceAndRethrows) {
  auto wrapped = gLog.wrap("failingOperation", failingOperation);
  EXPECT_THROW(wrapped(3), TracedError);
  const auto lines = logLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("]::0::failingOperation"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("]::ERROR::failingOperation::orvakit::TracedError::the disk is full"));
  EXPECT_EQ(lines[2], "*****Begin Stack Trace*****");
  const std::string log = readFile(logFile());
  const auto traceStart = log.find("*****Begin Stack Trace*****");
  // Windows' trace holds return addresses only (names would need a symbol file).
  const std::string frame = platform::isWindows() ? "  0000" : "failingOperation(int)";
  EXPECT_NE(log.find(frame, traceStart), std::string::npos) << "the frame that raised it:\n" << log;
  EXPECT_EQ(lines.back(), "***** End Stack Trace *****");
}

// A refusal the program expects and explains is noted in one line, without a stack trace.
TEST_F(LogTest, DecoratorNotesAnExpectedRefusalInOneLine) {
  struct Refusal : TracedError, ExpectedFailure {
    using TracedError::TracedError;
  };
  EXPECT_THROW(gLog("addSubscription", []() -> int { throw Refusal("Device ID already exists"); }), Refusal);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u) << readFile(logFile());
  EXPECT_THAT(lines[1], HasSubstr("::REFUSED::addSubscription::"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("::Device ID already exists"));
}

// The program's log rotates by size and keeps three older files; nothing written is lost.
TEST_F(LogTest, LogRotatesAtItsSizeKeepingThreeOlderFiles) {
  const std::string filler(kLogRotateSize / 2 - 100, 'x');
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(log0(LogItems{"line", i, filler}));
  const auto numbered = [&](int n) { return std::filesystem::path(logFile().string() + "." + std::to_string(n)); };
  for (int n = 1; n <= kLogRotateKeep; ++n) {
    ASSERT_TRUE(std::filesystem::exists(numbered(n))) << n;
    EXPECT_LE(std::filesystem::file_size(numbered(n)), kLogRotateSize);
  }
  EXPECT_FALSE(std::filesystem::exists(numbered(kLogRotateKeep + 1)));
  EXPECT_THAT(readFile(logFile()), HasSubstr("::line::8::"));
  EXPECT_THAT(readFile(numbered(1)), HasSubstr("::line::6::"));
  EXPECT_THAT(readFile(numbered(1)), HasSubstr("::line::7::"));
  EXPECT_THAT(readFile(numbered(3)), HasSubstr("::line::2::"));
#ifndef _WIN32
  // The file begun by a rotation is as private as the first.
  EXPECT_EQ(std::filesystem::status(logFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

TEST_F(LogTest, DecoratorReturnsTheResultAndWritesTheEntryLine) {
  auto add = gLog.wrap("add", [](int a, int b) { return a + b; });
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(gLog("answer", [] { return std::string("42"); }), "42");
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("::0::add"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("::0::answer"));
}

TEST_F(LogTest, DecoratorReportsFailuresEvenAboveThreshold) {
  auto quiet = getLogDecorator("::", true, false, 1);
  EXPECT_THROW(quiet("quiet", []() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
  const auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines[0], HasSubstr("::ERROR::quiet::std::runtime_error::boom"));
}

TEST_F(LogTest, LocalDecoratorWritesToItsFileWithArgumentCounts) {
  auto local = getLogDecorator("::", true, true, 0, temp / "local.log");
  auto op = local.wrap("op", [](int, const std::string&) { return 1; });
  op(1, "x");
  EXPECT_THAT(readFile(temp / "local.log"), HasSubstr("::0::op::2::0\n"));
  EXPECT_EQ(readFile(logFile()), "");
}

TEST_F(LogTest, DisabledDecoratorRunsTheOperationUnchanged) {
  auto off = getLogDecorator("::", false);
  EXPECT_EQ(off("silent", [] { return 7; }), 7);
  EXPECT_EQ(readFile(logFile()), "");
}

TEST_F(LogTest, LogFileObjectMakesOneLinePerPrintedItem) {
  LogFile file = getLogFile();
  file.print("FILE:", "/data/x.lgx");
  file.write(" ");
  file.write("\n");
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("::0::FILE:"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("::0::/data/x.lgx"));
}

TEST_F(LogTest, LogFileObjectReducesToAsciiAndFallsBackToGlobalSink) {
  LogFile file = getLogFile("::", 0, "");
  file.write("caf\xC3\xA9");
  EXPECT_THAT(logLines().at(0), ::testing::EndsWith("::0::caf"));
}

TEST_F(LogTest, StreamBufferTurnsEachLineIntoALogLine) {
  LogFile file = getLogFile("::", 0, temp / "stream.log");
  std::ostream out(file.streamBuffer());
  out << "count " << 12 << "\n" << "second" << std::endl;
  const auto lines = linesOf(readFile(temp / "stream.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("::0::count 12"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("::0::second"));
}

TEST(CleanUnicode, DropsEverythingOutsideAscii) {
  EXPECT_EQ(cleanUnicode("\xCE\xBCS/cm at 20\xC2\xB0"), "S/cm at 20");
  EXPECT_EQ(cleanUnicode("plain"), "plain");
}

class TrimLogTest : public lg4c::test::IsolatedTest {};

TEST_F(TrimLogTest, MovesAsideAtOneMillionBytes) {
  struct Case {
    std::uintmax_t size;
    bool moved;
  };
  for (Case c : {Case{999'999, false}, Case{1'000'000, true}, Case{1'500'000, true}}) {
    const auto folder = getPrefsDir("Trimmed");
    const auto log = folder / "default.log";
    lg4c::test::writeFile(folder / "default.log.backup", "old backup");
    lg4c::test::writeFile(log, std::string(c.size, 'x'));
    trimLog("Trimmed");
    EXPECT_EQ(std::filesystem::exists(log), !c.moved) << c.size;
    if (c.moved) {
      EXPECT_EQ(std::filesystem::file_size(folder / "default.log.backup"), c.size);
    }
  }
}

TEST_F(TrimLogTest, MissingLogIsLeftAlone) {
  EXPECT_NO_THROW(trimLog("NoLogYet"));
  EXPECT_FALSE(std::filesystem::exists(getDataDir("NoLogYet") / "default.log.backup"));
}

TEST(StartLogging, DevelopmentRunOnlyPrintsANotice) {
  setReleaseBuild(false);
  lg4c::test::captureConsole();
  startLogging("Anything");
  EXPECT_EQ(lg4c::test::capturedConsole(), "\n\nRunning in developer mode\n");
}

}  // namespace
}  // namespace orvakit

namespace orvakit {
namespace {

// Diagnostic dumps appear only when the configuration turns the debug level on.
TEST(ConsoleDebug, WrittenOnlyAtTheDebugLevel) {
  lg4c::test::captureConsole();
  consoleDebug("Port #0:", "{'portNum': 1}");
  consoleLine("saved: True");
  EXPECT_EQ(lg4c::test::capturedConsole(), "saved: True\n");
  setLogLevel(kDebugLogLevel);
  lg4c::test::captureConsole();
  consoleDebug("Port #0:", "{'portNum': 1}");
  EXPECT_EQ(lg4c::test::capturedConsole(), "Port #0: {'portNum': 1}\n");
  setLogLevel(0);
}

}  // namespace
}  // namespace orvakit
