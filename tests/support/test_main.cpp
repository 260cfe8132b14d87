// The entry point of every test program: a fixed time zone, locale and proxy setting, whatever
// the shell that started the tests had.
#include <gtest/gtest.h>

#include "support/system.h"

// Allocations that system libraries keep for the life of the process are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libdbus-1\n";
}

int main(int argc, char** argv) {
  lg4c::test::system::useUtcTimeZone();
  lg4c::test::system::setVariable("LC_ALL", "C");
  lg4c::test::system::setVariable("no_proxy", "*");  // every server of the tests is on loopback
  ::testing::InitGoogleTest(&argc, argv);
  const auto display = lg4c::test::system::startOwnXServer();
  return RUN_ALL_TESTS();
}
