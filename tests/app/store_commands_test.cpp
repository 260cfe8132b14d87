// The headless account and subscription commands, run as a user would against the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvakit/platform/files.h"
#include "support/standin.h"
#include "support/system.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kDevices = R"(
[[device]]
id = "4C000123"
password = "Dev1ce-Secret-42"
name = "North Field"

[[device]]
id = "4C000124"
password = "Dev1ce-Secret-43"
name = "Prés Été"
start_days_ago = 1
interval = 3600
sensors = [122, 251, 187, 255, 255]
)";

class StoreCommandsTest : public test::IsolatedTest {
 protected:
  // The test endpoint is the same service under a second spelling of its name.
  StoreCommandsTest() {
    test::writeFile(temp / "lg4c.toml", "[service]\ndefault_endpoint = \"" + service.endpoint() +
                                            "\"\ndefault_label = \"main\"\ntest_endpoint = \"" +
                                            service.endpointByOtherName() + "\"\ntest_label = \"trial\"\nca_bundle = \"" +
                                            (test::testCertificates() / "ca.crt").generic_string() + "\"\n");
  }
  test::CommandResult run(const std::string& arguments, const std::string& input = "") {
    return test::runProgram(LG4C_PROGRAM, temp / "lg4c.toml", arguments, input);
  }
  std::filesystem::path appFolder() const { return temp / "home" / ".local" / "share" / "Orvane" / "LG4CDownloader"; }

  test::StandIn service{{"server", kDevices, {}}};
};

TEST_F(StoreCommandsTest, RegisterAddTwoSubscriptionsAndList) {
  auto result = run("account --email grower@example.org --name 'A Grower' --company Farm --password-stdin", "Acc0unt-Secret-77");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("grower@example.org is registered"));

  result = run("add 4C000123 --server default --retrieve week --password-stdin", "Dev1ce-Secret-42");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Subscribed to 4C000123 (North Field) on main"));
  result = run("add 4C000123 --server test --retrieve all --password-stdin", "Dev1ce-Secret-42");
  EXPECT_EQ(result.exitCode, 0) << result.output;

  result = run("list");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.output, HasSubstr("[x] 4C000123  North Field  main  last download: never"));
  EXPECT_THAT(result.output, HasSubstr("[x] 4C000123  North Field  trial"));

  result = run("disable 4C000123 --server test");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(run("list").output, HasSubstr("[ ] 4C000123  North Field  trial"));
  EXPECT_EQ(run("delete 4C000123 --server test").exitCode, 0);
  EXPECT_THAT(run("list").output, Not(HasSubstr("trial")));
  EXPECT_EQ(run("enable 4C000123 --server test").exitCode, 1);

  for (const auto& file : {appFolder() / "subscriptions.db", appFolder() / "default.log"}) {
    const std::string bytes = test::readFile(file);
    EXPECT_THAT(bytes, Not(HasSubstr("Dev1ce-Secret-42"))) << file;
    EXPECT_THAT(bytes, Not(HasSubstr("Acc0unt-Secret-77"))) << file;
  }
}

TEST_F(StoreCommandsTest, ServiceVerdictsAndEntryChecksUseTheDialogWords) {
  struct Case {
    std::string arguments, input, expected;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"add 4C000123 --password-stdin", "Wrong-Password", "This Device ID and Password pair are invalid.", 1},
      {"add 4C00012 --password-stdin", "Dev1ce-Secret-42", "Valid Device ID Needed.", 1},
      {"add 4C000123 --password-stdin", "short", "Valid Password Needed.", 1},
      {"add 4C000123 --retrieve year --password-stdin", "Dev1ce-Secret-42", "--retrieve takes day, week or all", 2},
      {"account --email nobody --name N --company C --password-stdin", "Acc0unt-Secret-77",
       "Email must be a valid email address", 1},
      {"account --email a@b.org --name N --company C --password-stdin", "short",
       "Password must be at least 8 characters.", 1},
  };
  for (const Case& c : cases) {
    const auto result = run(c.arguments, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.expected)) << c.arguments;
  }
  service.setFault("503");
  const auto maintenance = run("add 4C000123 --password-stdin", "Dev1ce-Secret-42");
  EXPECT_THAT(maintenance.output, HasSubstr("The server is down for scheduled maintainence."));
}

TEST_F(StoreCommandsTest, DuplicateSubscriptionIsRefusedWithTheWarning) {
  ASSERT_EQ(run("add 4C000123 --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  const auto again = run("add 4C000123 --password-stdin", "Dev1ce-Secret-42");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_THAT(again.output, HasSubstr("Device ID already exists in subscription listing."));
}

TEST_F(StoreCommandsTest, PasswordsAreNeverTakenFromTheCommandLine) {
  const auto result = test::runCommand(std::string(LG4C_PROGRAM) + " --config " + (temp / "lg4c.toml").string() +
                                       " add 4C000123 --password Dev1ce-Secret-42 < /dev/null");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.output, HasSubstr("unknown option --password"));
}

TEST_F(StoreCommandsTest, PrivateFilesLeftReadableByOthersAreTightenedAtStart) {
  if (!test::system::filesHavePermissionBits()) GTEST_SKIP() << "Windows files have no permission bits to tighten";
  ASSERT_EQ(run("account --email grower@example.org --name G --company F --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  namespace fs = std::filesystem;
  const fs::path store = appFolder() / "subscriptions.db", key = appFolder() / "password.key";
  ASSERT_TRUE(fs::exists(key)) << "no Secret Service in tests: the key lives in a file";
  fs::permissions(appFolder(), fs::perms(0755));
  fs::permissions(store, fs::perms(0666));
  fs::permissions(key, fs::perms(0644));
  const auto result = run("list");  // a development build logs to standard error
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(fs::status(appFolder()).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(store).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(key).permissions(), fs::perms(0600));
  EXPECT_EQ(test::countOf(result.output, "::Permissions tightened::"), 3) << result.output;
}

// Windows users' profiles, files and loggers are often named in letters that the system's code
// page does not hold (Ł, Поле, €): they reach the program, its files and the service unchanged.
// (A logger's own name goes into the documents, which hold 8-bit text: Latin-1 letters only.)
TEST_F(StoreCommandsTest, ProfileFilesAndNamesInAnyLettersPassThroughUnchanged) {
  namespace fs = std::filesystem;
  using orvakit::platform::pathFromUtf8;
  const fs::path home = temp / pathFromUtf8("José Łukasz – Поле €");
  useHome(home);
  const fs::path bundle = home / pathFromUtf8("Łódź CA.crt"), config = home / pathFromUtf8("Łódź €.toml");
  fs::copy_file(test::testCertificates() / "ca.crt", bundle);
  test::writeFile(config, "[service]\ndefault_endpoint = \"" + service.endpoint() + "\"\nca_bundle = \"" +
                              bundle.generic_string() + "\"\n");
  const auto run = [&](const std::string& arguments, const std::string& input = "") {
    return test::runProgram(LG4C_PROGRAM, config, arguments, input);
  };

  auto result = run("account --email grower@example.org --name \"José Łukasz\" --company Farm --password-stdin",
                    "Acc0unt-Secret-77");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(service.requestLog(), HasSubstr("José Łukasz"));
  result = run("add 4C000124 --password-stdin", "Dev1ce-Secret-43");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Subscribed to 4C000124 (Prés Été) on"));
  result = run("download");
  ASSERT_EQ(result.exitCode, 0) << result.output;

  const std::string paths = run("paths").output, label = "Auto Import folder:  ";
  const size_t at = paths.find(label), from = at + label.size();
  ASSERT_NE(at, std::string::npos) << paths;
  const fs::path importFolder = pathFromUtf8(paths.substr(from, paths.find('\n', from) - from));
  EXPECT_EQ(importFolder.string().rfind(home.string(), 0), 0u) << "the import folder lies in the profile: " << paths;
  std::vector<fs::path> documents;
  for (const auto& entry : fs::directory_iterator(importFolder))
    if (entry.path().extension() == ".lgx") documents.push_back(entry.path());
  ASSERT_EQ(documents.size(), 1u) << paths;
  EXPECT_TRUE(fs::is_regular_file(fs::path(documents[0]).replace_extension(".xls")));

  const fs::path renamed = home / pathFromUtf8("Łąka – Północ.lgx");
  fs::copy_file(documents[0], renamed);
  result = run("process \"" + renamed.string() + "\"");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Wrote " + (home / pathFromUtf8("Łąka – Północ.xls")).string()));
  EXPECT_TRUE(fs::is_regular_file(home / pathFromUtf8("Łąka – Północ.xls")));
}

}  // namespace
}  // namespace lg4c
