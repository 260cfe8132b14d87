/*
 * Checks that redirected standard streams append to a log file, through both the C++ and the C
 * output functions, and that a file that cannot be opened is reported as text.
 */
#include "orvakit/platform/console.h"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "support/test_support.h"

namespace orvakit::platform {
namespace {

using ::testing::HasSubstr;

class StandardStreamsTest : public lg4c::test::IsolatedTest {};

// The redirection changes the whole process, so a child process takes it.
TEST_F(StandardStreamsTest, EverythingPrintedAfterwardsIsAppendedToTheFile) {
  const auto log = temp / "default.log";
  lg4c::test::writeFile(log, "earlier line\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string failure = appendStandardStreamsTo(log);
    std::cout << "from C++ output" << std::endl;
    std::cerr << "from C++ error" << std::endl;
    std::printf("from C output\n");
    std::fprintf(stderr, "from C error\n");
    // _exit skips the normal flushing of C streams, so buffered text would be lost without this.
    // The exit code 3 tells the parent that the redirection itself failed.
    std::fflush(nullptr);
    ::_exit(failure.empty() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = lg4c::test::readFile(log);
  // Searching backwards from position 0 can only match at the start, which proves that the old
  // content was kept and not overwritten.
  EXPECT_EQ(text.rfind("earlier line\n", 0), 0u) << text;
  for (const char* line : {"from C++ output", "from C++ error", "from C output", "from C error"})
    EXPECT_THAT(text, HasSubstr(line));
}

TEST_F(StandardStreamsTest, AFileThatCannotBeOpenedIsReported) {
  const std::string failure = appendStandardStreamsTo(temp / "missing" / "default.log");
  EXPECT_THAT(failure, HasSubstr("cannot open"));
  EXPECT_THAT(failure, HasSubstr("missing"));
}

}  // namespace
}  // namespace orvakit
