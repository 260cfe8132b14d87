#include "app/command_line.h"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lg4c {
namespace {

using ::testing::HasSubstr;
using test::runCommand;

class ProgramTest : public test::IsolatedTest {
 protected:
  test::CommandResult run(const std::string& arguments) { return runCommand(std::string(LG4C_PROGRAM) + " " + arguments); }
};

TEST_F(ProgramTest, VersionNamesTheProgram) {
  const auto result = run("--version");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "LG4C Downloader 1.4.617\n");
}

TEST_F(ProgramTest, PathsShowsTheFoldersOfThisUser) {
  const auto result = run("paths");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string home = (temp / "home").string();
  EXPECT_THAT(result.output, HasSubstr("Application folder:  " + home + "/.local/share/Orvane/LG4CDownloader\n"));
  EXPECT_THAT(result.output, HasSubstr("Auto Import folder:  " + home + "/Documents/AQVIO Plotwell/Auto Import\n"));
  EXPECT_THAT(result.output, HasSubstr("subscriptions.db"));
}

TEST_F(ProgramTest, ConfigOptionIsReadAndItsErrorsStopTheProgram) {
  test::writeFile(temp / "good.toml", "[service]\ndefault_endpoint = \"https://127.0.0.1:9443\"\n");
  auto result = run("--config " + (temp / "good.toml").string() + " paths");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("https://127.0.0.1:9443"));

  test::writeFile(temp / "bad.toml", "[service]\nendpoint = \"x\"\n");
  result = run("--config " + (temp / "bad.toml").string() + " paths");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.output, HasSubstr("bad.toml:2: setting 'service.endpoint': unknown setting"));
}

TEST_F(ProgramTest, UnknownWordsAreRefusedWithUsage) {
  for (const char* arguments : {"--frobnicate", "frobnicate", "--config"}) {
    const auto result = run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_THAT(result.output, HasSubstr("Usage: lg4c-downloader")) << arguments;
  }
}

TEST_F(ProgramTest, ConvertRewritesASavedServiceDocument) {
  const std::string data = LG4C_TEST_DATA_DIR;
  const auto out = temp / "out.lgx";
  auto result = run("convert " + data + "/lgx/typical_20.lgx " + out.string() + " --device-id 4C000123");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(test::readFile(out).find("<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"1.0\">"), std::string::npos);
  EXPECT_NE(test::readFile(out).find("old_name=\"4C000123\""), std::string::npos);

  result = run("convert " + (temp / "missing.lgx").string() + " " + (temp / "x.lgx").string() + " --device-id D");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(temp / "x.lgx"));
  EXPECT_EQ(run("convert only-one-word").exitCode, 2);
}

TEST_F(ProgramTest, ProcessWritesTheWorkbookBesideTheDocument) {
  const auto document = temp / "4C000123-1-host.lgx";
  test::writeFile(document, test::readFile(std::string(LG4C_TEST_DATA_DIR) + "/lgx/typical_10.lgx"));
  auto result = run("process " + document.string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Wrote " + (temp / "4C000123-1-host.xls").string() + "\n"));
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);)  // diagnostics arrive as log lines only
    EXPECT_TRUE(line.rfind("[", 0) == 0 || line.rfind("Wrote ", 0) == 0) << line;
  EXPECT_TRUE(std::filesystem::is_regular_file(temp / "4C000123-1-host.xls"));

  result = run("process " + (temp / "missing.lgx").string());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(temp / "missing.xls"));
}

TEST(CommandLine, ParsesOptionsBeforeTheCommand) {
  const CommandLine line = parseCommandLine({"--config=/x.toml", "process", "a.lgx", "--verbose"});
  EXPECT_EQ(line.configFile, std::filesystem::path("/x.toml"));
  EXPECT_EQ(line.command, "process");
  EXPECT_EQ(line.arguments, (std::vector<std::string>{"a.lgx", "--verbose"}));
}

}  // namespace
}  // namespace lg4c
