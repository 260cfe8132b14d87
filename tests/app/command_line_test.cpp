/*
 * Most of these tests start the built program as a separate process and judge it from outside, by
 * its exit code, its printed text and the files it leaves. Status 0 means the work was done, 1
 * that a document or target could not be used, and 2 that the command line or the configuration
 * was refused. Each test works in the temporary folder of its fixture, whose "home" subfolder
 * serves as the user's home. The last test calls the parser directly, with no process between.
 */
#include "app/command_line.h"

#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/system.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

using ::testing::HasSubstr;
using test::runCommand;

class ProgramTest : public test::IsolatedTest {
 protected:
  // Arguments are appended as one string without quoting, so a path passed here must hold no
  // spaces. With withStandardError left true, messages and results arrive mixed in `output`; pass
  // false to test what a script reading standard output would get.
  test::CommandResult run(const std::string& arguments, bool withStandardError = true) {
    return runCommand(std::string(LG4C_PROGRAM) + " " + arguments, withStandardError);
  }
};

TEST_F(ProgramTest, VersionNamesTheProgram) {
  const auto result = run("--version");
  EXPECT_EQ(result.exitCode, 0);
  // Compared whole, so a stray log line on either stream would fail this too.
  EXPECT_EQ(result.output, "LG4C Downloader 1.4.617\n");
}

TEST_F(ProgramTest, PathsShowsTheFoldersOfThisUser) {
  const auto result = run("paths");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The expected folders are built from the temporary home, which also shows that the program does
  // not touch the real user's folders here.
  const auto home = temp / "home";
  EXPECT_THAT(result.output,
              HasSubstr("Application folder:  " + (home / ".local" / "share" / "Orvane" / "LG4CDownloader").string() + "\n"));
  EXPECT_THAT(result.output,
              HasSubstr("Auto Import folder:  " + (home / "Documents" / "AQVIO Plotwell" / "Auto Import").string() + "\n"));
  EXPECT_THAT(result.output, HasSubstr("subscriptions.db"));
}

TEST_F(ProgramTest, ConfigOptionIsReadAndItsErrorsStopTheProgram) {
  test::writeFile(temp / "good.toml", "[service]\ndefault_endpoint = \"https://127.0.0.1:9443\"\n");
  auto result = run("--config " + (temp / "good.toml").string() + " paths");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The address stands in good.toml alone, so finding it in the output shows that the file was
  // read.
  EXPECT_THAT(result.output, HasSubstr("https://127.0.0.1:9443"));

  test::writeFile(temp / "bad.toml", "[service]\nendpoint = \"x\"\n");
  result = run("--config " + (temp / "bad.toml").string() + " paths");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.output, HasSubstr("bad.toml:2: setting 'service.endpoint': unknown setting"));
}

TEST_F(ProgramTest, UnknownWordsAreRefusedWithUsage) {
  // An unknown option, an unknown command, and a known option without its value.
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
  std::string document = test::readFile(out);
  std::erase(document, '\r');  // the lines end as the system's do
  EXPECT_NE(document.find("<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"1.0\">"), std::string::npos);
  // old_name takes the id given with --device-id, not the one in the document. The two differ
  // here, which gives the warning below but still status 0.
  EXPECT_NE(test::readFile(out).find("old_name=\"4C000123\""), std::string::npos);
  EXPECT_THAT(result.output, HasSubstr("Warning: the document is the answer for logger LG4C-0042, not 4C000123; it was "
                                       "converted for 4C000123 all the same"));

  // The same command on a 1.0 document: the input is readable but of the wrong format, so this is
  // status 1, not a usage error.
  result = run("convert " + data + "/lgx/typical_10.lgx " + (temp / "again.lgx").string() + " --device-id 4C000123");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.output, HasSubstr("cannot be converted: it is a 1.0 document already; only a 2.0 answer of the "
                                       "service is converted"));

  result = run("convert " + (temp / "missing.lgx").string() + " " + (temp / "x.lgx").string() + " --device-id D");
  EXPECT_EQ(result.exitCode, 1);
  // A failed conversion must not leave an empty or partial target behind.
  EXPECT_FALSE(std::filesystem::exists(temp / "x.lgx"));
  // Too few words is a usage error, so status 2, unlike the unreadable inputs above.
  EXPECT_EQ(run("convert only-one-word").exitCode, 2);
}

// Documents a hostile or broken source could hand the program: each fails with one clear line
// and status 1, never with an abort or a crash.
TEST_F(ProgramTest, BadDocumentsFailWithOneClearLineNeverACrash) {
  const std::string service = test::readFile(std::string(LG4C_TEST_DATA_DIR) + "/lgx/typical_20.lgx");
  const std::string saved = test::readFile(std::string(LG4C_TEST_DATA_DIR) + "/lgx/typical_10.lgx");
  // Cuts the first occurrence of an attribute, from its leading space through its closing quote.
  // For ` id="ab"` at position 0 the quotes are at 4 and 7, so 8 characters go. The leading space
  // keeps " id=" from matching the end of a longer name. If the attribute does not occur, erase
  // throws and the test fails instead of passing on unchanged text.
  auto without = [](std::string text, const std::string& attribute) {
    const size_t at = text.find(attribute);
    return text.erase(at, text.find('"', text.find('"', at) + 1) + 1 - at);
  };
  // Builds well-formed XML, so depth is its one difficulty: a reader or tree walk that recurses
  // once per level could run out of stack at 100000 levels. `start` must open AQVIO_Devices, which
  // is closed here.
  auto nested = [](const std::string& start, int depth) {
    std::string text = start;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text + "</AQVIO_Devices>";
  };
  // Format 1.0 for process; the convert case below uses 2.0, because convert turns a 1.0 document
  // away before looking further.
  const std::string deep10 = nested("<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"1.0\">", 100000);
  struct Case {
    // Selects the command line to run; `what` only labels a failed expectation.
    const char* command;
    const char* what;
    std::string content;
    const char* message;
  };
  // The binary cases give their length because a plain C string would end at the leading zero
  // byte. The 13 counts the 12 bytes written and the literal's closing zero.
  const std::vector<Case> cases = {
      {"convert", "no Device id", without(service, " id=\""), "Device has no attribute \"id\""},
      {"convert", "no Port depth", without(service, " depth=\""), "Port has no attribute \"depth\""},
      {"convert", "no Status eClock", without(service, " eClock=\""), "Status has no attribute \"eClock\""},
      {"convert", "no Status eMemory", without(service, " eMemory=\""), "Status has no attribute \"eMemory\""},
      {"convert", "deep nesting", nested("<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"2.0\">", 100000),
       "XML Error no Device element"},
      {"convert", "empty", "", "XML Error"},
      {"convert", "binary", std::string("\x00\xff\x13\x37garbage\x01", 13), "XML Error"},
      {"convert", "truncated", service.substr(0, service.size() / 2), "XML Error"},
      {"process", "deep nesting", deep10, "process: "},
      {"process", "empty", "", "process: "},
      {"process", "binary", std::string("\x00\xff\x13\x37garbage\x01", 13), "process: "},
      {"process", "truncated", saved.substr(0, saved.size() / 2), "process: "},
  };
  for (const Case& c : cases) {
    const auto input = temp / "in.lgx";
    test::writeFile(input, c.content);
    // Both commands read the same in.lgx, rewritten for each case; only convert names a target.
    const auto result = std::string(c.command) == "convert"
                            ? run("convert " + input.string() + " " + (temp / "out.lgx").string() + " --device-id D")
                            : run("process " + input.string());
    EXPECT_EQ(result.exitCode, 1) << c.command << ", " << c.what << ": " << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.message)) << c.command << ", " << c.what;
    // The C++ runtime prints this text when an exception goes uncaught, so it tells an abort from
    // an orderly refusal.
    EXPECT_THAT(result.output, ::testing::Not(HasSubstr("terminate called"))) << c.command << ", " << c.what;
    EXPECT_FALSE(std::filesystem::exists(temp / "out.lgx")) << c.what;
  }
}

// A device node is refused the same way; it is not tried here, where a fault would replace one.
TEST_F(ProgramTest, ConvertLeavesAPipeOrAFolderAsItIs) {
  const auto input = temp / "in.lgx";
  // The input is a valid document, so a refusal can only come from the target.
  test::writeFile(input, test::readFile(std::string(LG4C_TEST_DATA_DIR) + "/lgx/typical_20.lgx"));
  std::filesystem::create_directory(temp / "folder");
  std::vector<std::string> targets = {(temp / "folder").string()};
  // Where the system cannot make a named pipe, the folder is tested alone.
  if (test::system::makeNamedPipe(temp / "pipe")) targets.push_back((temp / "pipe").string());
  for (const std::string& target : targets) {
    // Opening a pipe for writing waits for a reader, so the target's kind has to be checked before
    // it is opened, or this call would hang.
    const auto result = run("convert " + input.string() + " " + target + " --device-id D");
    EXPECT_EQ(result.exitCode, 1) << target;
    EXPECT_THAT(result.output, HasSubstr("exists and is not a regular file")) << target;
  }
  if (targets.size() == 2) {
    // Still a pipe, so it was not replaced by a regular file under the same name.
    EXPECT_TRUE(std::filesystem::is_fifo(temp / "pipe"));
  }
  EXPECT_TRUE(std::filesystem::is_directory(temp / "folder"));
}

TEST_F(ProgramTest, ProcessWritesTheWorkbookBesideTheDocument) {
  const auto document = temp / "4C000123-1-host.lgx";
  test::writeFile(document, test::readFile(std::string(LG4C_TEST_DATA_DIR) + "/lgx/typical_10.lgx"));
  auto result = run("process " + document.string(), false);
  // Standard output holds the command's result alone; diagnostics and log lines go elsewhere.
  EXPECT_EQ(result.output, "Wrote " + (temp / "4C000123-1-host.xls").string() + "\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(temp / "4C000123-1-host.xls"));

  result = run("process " + (temp / "missing.lgx").string(), false);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "") << "nothing on standard output when no workbook was written";
  EXPECT_FALSE(std::filesystem::exists(temp / "missing.xls"));
  // Run again with standard error included, since the run above could only show that standard
  // output stays empty.
  EXPECT_THAT(run("process " + (temp / "missing.lgx").string()).output,
              HasSubstr("process: " + (temp / "missing.lgx").string() + ": no such file"));
  test::writeFile(temp / "broken.lgx", "\n<!-- a document that ends before its root -->\n");
  EXPECT_THAT(run("process " + (temp / "broken.lgx").string()).output,
              HasSubstr(": not a data document: No document element found at line 2, column "));
}

TEST(CommandLine, ParsesOptionsBeforeTheCommand) {
  // Options count as the program's own only before the command word. From "process" on, words are
  // passed along untouched, even one that starts with dashes.
  const CommandLine line = parseCommandLine({"--config=/x.toml", "process", "a.lgx", "--verbose"});
  EXPECT_EQ(line.configFile, std::filesystem::path("/x.toml"));
  EXPECT_EQ(line.command, "process");
  EXPECT_EQ(line.arguments, (std::vector<std::string>{"a.lgx", "--verbose"}));
}

}  // namespace
}  // namespace lg4c
