/*
 * Exercises the per-user folders, preferences, settings file and error log against real files in a
 * temporary home. Values are written through the save functions or put down as raw text, then read
 * back through the load functions and compared. Preferences and settings differ on bad input: a
 * broken preference file throws, while an unreadable settings file gives an empty map and a
 * console message. Tests that expect console text must start the capture before the call that
 * prints.
 */
#include "orvakit/util/userfiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "support/test_support.h"

namespace orvakit {
namespace {

using lg4c::test::readFile;
using orvakit::platform::withSystemLineEnds;
using lg4c::test::writeFile;

class UserFilesTest : public lg4c::test::IsolatedTest {};

TEST_F(UserFilesTest, DataFolderIsTheUsersOwnAndCreatedOnlyOnRequest) {
  // Windows keeps it with the user's local application data (here pointed into the test's folder).
  const auto expected = (platform::isWindows() ? temp / "home" / ".local" / "share" : temp / "home") / "Orvane" / "Tool";
  EXPECT_EQ(getDataDir("Tool"), expected);
  // This must come before getPrefsDir(), which creates the same folder; getDataDir() only names
  // it.
  EXPECT_FALSE(std::filesystem::exists(expected));
  EXPECT_EQ(getPrefsDir("Tool"), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(getPrefsFile("Tool"), expected / "Tool preferences.toml");
}

TEST_F(UserFilesTest, LoadPrefsWithoutFileGivesTheDefaults) {
  ValueMap defaults{{"units", std::string("metric")}, {"size", 3LL}};
  // loadPrefs() changes the map it is given, so the comparison needs a copy taken beforehand.
  const ValueMap copy = defaults;
  EXPECT_EQ(loadPrefs("Tool", defaults), copy);
}

TEST_F(UserFilesTest, StoredPrefsOverrideDefaultsAndAddKeys) {
  savePrefs({{"units", std::string("imperial")}, {"extra", true}, {"ratio", 0.5}, {"count", 9LL}}, "Tool");
  // "units" is in both maps and takes the stored value, "size" is only here and stays 3, and the
  // other stored keys are added.
  ValueMap prefs{{"units", std::string("metric")}, {"size", 3LL}};
  loadPrefs("Tool", prefs);
  EXPECT_EQ(prefs, (ValueMap{{"units", std::string("imperial")},
                             {"size", 3LL},
                             {"extra", true},
                             {"ratio", 0.5},
                             {"count", 9LL}}));
  deletePrefs("Tool");
  EXPECT_FALSE(std::filesystem::exists(getPrefsFile("Tool")));
  // Deleting again, with the file already gone, must pass quietly.
  EXPECT_NO_THROW(deletePrefs("Tool"));
}

TEST_F(UserFilesTest, BrokenPreferenceFileFailsTheCaller) {
  // The array is never closed, so this is not valid TOML, and the error must reach the caller
  // instead of leaving it with defaults.
  writeFile(getPrefsDir("Tool") / "Tool preferences.toml", "units = [unclosed\n");
  ValueMap prefs;
  EXPECT_ANY_THROW(loadPrefs("Tool", prefs));
}

TEST_F(UserFilesTest, SettingsFileHasTheDocumentedLayout) {
  lg4c::test::captureConsole();
  saveSettings("Tool", {{"a", std::string("x")}, {"b", 5LL}});
  EXPECT_THAT(lg4c::test::capturedConsole(), ::testing::HasSubstr("settings file: "));
  // Every entry ends with a comma, the last one included, and the closing brace has its own line.
  EXPECT_EQ(readFile(getSettingsFile("Tool")), "settings = {\n\"a\": \"x\",\n\"b\": 5,\n}\n");
  EXPECT_EQ(loadSettings("Tool"), (ValueMap{{"a", std::string("x")}, {"b", 5LL}}));
}

TEST_F(UserFilesTest, SettingsRoundTripEveryValueKind) {
  // The text holds quotes, a backslash, a comma and a colon, which also have a meaning in the
  // file's layout. The real 3.0 has no fraction and, written as 3, would look like a whole number.
  const ValueMap settings{{"text", std::string("say \"hi\", C:\\data: ok")},
                          {"whole", -42LL},
                          {"real", 2.5},
                          {"round real", 3.0},
                          {"yes", true},
                          {"no", false},
                          {"empty", std::string()}};
  lg4c::test::captureConsole();
  saveSettings("Tool", settings);
  lg4c::test::capturedConsole();
  EXPECT_EQ(loadSettings("Tool"), settings);
}

TEST_F(UserFilesTest, SettingsAreReadAsDataNeverRun) {
  struct Case {
    const char* content;
  };
  // The four contents are a call in place of a value, text without the opening line, a missing
  // closing brace and a missing colon. The third has a readable entry, yet the result must still
  // be empty: a file is taken whole or not at all.
  for (const char* content : {"settings = {\n\"a\": __import__('os').system('true'),\n}\n", "garbage\n",
                              "settings = {\n\"a\": 1,\n", "settings = {\n\"a\" 1,\n}\n"}) {
    writeFile(getSettingsFile("Tool"), content);
    lg4c::test::captureConsole();
    EXPECT_TRUE(loadSettings("Tool").empty()) << content;
    EXPECT_THAT(lg4c::test::capturedConsole(), ::testing::HasSubstr("Could not load settings file!"));
  }
}

TEST_F(UserFilesTest, MissingSettingsFileGivesAnEmptyMap) {
  lg4c::test::captureConsole();
  EXPECT_TRUE(loadSettings("Nothing").empty());
  EXPECT_THAT(lg4c::test::capturedConsole(), ::testing::HasSubstr("Could not load settings file!"));
}

TEST_F(UserFilesTest, ErrorLogIsEmptiedBySetAndAppendedByUpdate) {
  // The home must change before the path is asked for, since the log lies below it.
  useHome(temp / platform::pathFromUtf8("José Łukasz"));  // letters outside Windows' code page
  const auto log = getLogFilePath("Tool");
  EXPECT_EQ(log, getDataDir("Tool") / "Tool.error.txt");
  writeFile(log, "from an earlier run\n");

  setLogFileIO(true, "Tool");
  std::printf("first\n");
  // Output to a file is usually buffered, so it is pushed out while stdout still leads to the log.
  std::fflush(stdout);
  restoreStandardIO();
  EXPECT_EQ(readFile(log), withSystemLineEnds("Started Log (stdout)\nStarted Log (stderr)\nfirst\n"));

  // With true above, both streams got a start line; with false only stderr does, and the earlier
  // lines stay.
  updateLogFileIO(false, "Tool");
  std::fprintf(stderr, "second\n");
  restoreStandardIO();
  EXPECT_EQ(readFile(log), withSystemLineEnds(
                              "Started Log (stdout)\nStarted Log (stderr)\nfirst\nRestarted Log (stderr)\nsecond\n"));
}

}  // namespace
}  // namespace orvakit
