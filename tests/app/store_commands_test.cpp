// The headless account and subscription commands, run as a user would against the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "orvakit/platform/files.h"
#include "orvakit/util/config.h"
#include "support/standin.h"
#include "support/system.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Three loggers whose names differ in the letters they need: plain ASCII, Latin-1 (Prés Été), and
// letters outside Latin-1 (Łąka Północ). The tests repeat these ids, passwords and names as
// literals, so a change here must be made there too.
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

[[device]]
id = "4C000125"
password = "Dev1ce-Secret-44"
name = "Łąka Północ"
start_days_ago = 1
interval = 3600
sensors = [122, 255, 255, 255, 255]
)";

// Each run() starts the real program anew, so an account or subscription reaches the next command
// only through what the program saved under the test's home. Within a test the order of commands
// is therefore part of the set-up.
class StoreCommandsTest : public test::IsolatedTest {
 protected:
  // The test endpoint is the same service under a second spelling of its name.
  StoreCommandsTest() {
    // The members are built before this body runs, so the service already has its endpoint. The
    // labels main and trial are what the program prints, while --server takes default and test.
    // The certificate path is written with forward slashes because a backslash would start an
    // escape in a quoted TOML string.
    test::writeFile(temp / "lg4c.toml", "[service]\ndefault_endpoint = \"" + service.endpoint() +
                                            "\"\ndefault_label = \"main\"\ntest_endpoint = \"" +
                                            service.endpointByOtherName() + "\"\ntest_label = \"trial\"\nca_bundle = \"" +
                                            (test::testCertificates() / "ca.crt").generic_string() + "\"\n");
  }
  // The input is what --password-stdin reads; commands that need no password leave it empty.
  test::CommandResult run(const std::string& arguments, const std::string& input = "") {
    return test::runProgram(LG4C_PROGRAM, temp / "lg4c.toml", arguments, input);
  }
  std::filesystem::path appFolder() const { return temp / "home" / ".local" / "share" / "Orvane" / "LG4CDownloader"; }

  test::StandIn service{{"server", kDevices, {}}};
};

TEST_F(StoreCommandsTest, RegisterAddTwoSubscriptionsAndList) {
  // Registration comes first because add and download are refused while there is no account.
  auto result = run("account --email grower@example.org --name 'A Grower' --company Farm --password-stdin", "Acc0unt-Secret-77");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("grower@example.org is registered"));

  result = run("add 4C000123 --server default --retrieve week --password-stdin", "Dev1ce-Secret-42");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Subscribed to 4C000123 (North Field) on main"));
  // The same logger on the other server is a subscription of its own, not a duplicate. The one
  // account serves both, since the two endpoints lead to the same service.
  result = run("add 4C000123 --server test --retrieve all --password-stdin", "Dev1ce-Secret-42");
  EXPECT_EQ(result.exitCode, 0) << result.output;

  result = run("list");
  EXPECT_EQ(result.exitCode, 0);
  // Nothing has been downloaded yet, hence "never". The match includes the double spaces between
  // the columns, so a change of the list layout fails here.
  EXPECT_THAT(result.output, HasSubstr("[x] 4C000123  North Field  main  last download: never"));
  EXPECT_THAT(result.output, HasSubstr("[x] 4C000123  North Field  trial"));

  result = run("disable 4C000123 --server test");
  EXPECT_EQ(result.exitCode, 0);
  // The empty mark shows that a disabled subscription stays in the list; it is delete that removes
  // the line.
  EXPECT_THAT(run("list").output, HasSubstr("[ ] 4C000123  North Field  trial"));
  EXPECT_EQ(run("delete 4C000123 --server test").exitCode, 0);
  // The label trial can only come from the second subscription's line, so its absence proves the
  // deletion.
  EXPECT_THAT(run("list").output, Not(HasSubstr("trial")));
  // A deleted subscription cannot be enabled again: the command finds nothing to act on and exits
  // with 1.
  EXPECT_EQ(run("enable 4C000123 --server test").exitCode, 1);

  // Both passwords were handed to the program above, and neither may stand as readable text in the
  // database or in the log.
  for (const auto& file : {appFolder() / "subscriptions.db", appFolder() / "default.log"}) {
    const std::string bytes = test::readFile(file);
    EXPECT_THAT(bytes, Not(HasSubstr("Dev1ce-Secret-42"))) << file;
    EXPECT_THAT(bytes, Not(HasSubstr("Acc0unt-Secret-77"))) << file;
  }
}

TEST_F(StoreCommandsTest, ServiceVerdictsAndEntryChecksUseTheDialogWords) {
  // Exit code 2 stands for input refused before anything is done, such as a bad email or option
  // value; 1 stands for a well-formed command that could not be carried out.
  struct Case {
    std::string arguments, input, expected;
    int exitCode;
  };
  // The rows run in this order against one profile. The first two need a profile without an
  // account, the three bad registrations must leave none behind, and the sixth row registers the
  // account that the later add rows rely on. A new row has to go on the right side of that one.
  const std::vector<Case> cases = {
      {"add 4C000123 --password-stdin", "Dev1ce-Secret-42",
       "add: Register your account first: lg4c-downloader account --email E --name N --company C", 1},
      {"download", "", "download: Register your account first: lg4c-downloader account", 1},
      {"account --email nobody --name N --company C --password-stdin", "Acc0unt-Secret-77",
       "account: Email must be a valid email address", 2},
      {"account --email a@b.org --name N --company C --password-stdin", "short",
       "account: Password must be at least 8 characters.", 2},
      {"account --email a@b.org --company C --password-stdin", "Acc0unt-Secret-77", "account: Name is required.", 2},
      {"account --email grower@example.org --name N --company C --password-stdin", "Acc0unt-Secret-77", "registered", 0},
      {"add 4C000123 --password-stdin", "Wrong-Password", "add: This Device ID and Password pair are invalid.", 1},
      {"add 4C00012 --password-stdin", "Dev1ce-Secret-42",
       "add: Valid Device ID Needed. Device ID needs to be exactly eight (8) characters long.", 2},
      {"add 4C000123 --password-stdin", "short", "add: Valid Password Needed.", 2},
      {"add 4C000123 --retrieve year --password-stdin", "Dev1ce-Secret-42", "--retrieve takes day, week or all", 2},
      {"list --config other.toml", "", "list: --config is an option of the program: options go before the command "
                                       "(lg4c-downloader --config FILE list ...)", 2},
      {"disable 4C000123 --server test", "", "disable: No subscription 4C000123 on trial; 4C000123 is not subscribed "
                                              "on any server (see list).", 1},
  };
  for (const Case& c : cases) {
    // The arguments are printed with each failure, as they alone tell which row of the table went
    // wrong.
    const auto result = run(c.arguments, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.expected)) << c.arguments;
    EXPECT_THAT(result.output, Not(HasSubstr("Warning:"))) << c.arguments << ": a refusal is no warning";
  }
  // Of the add rows, only the one with Wrong-Password gets past the checks for an account and for
  // valid entries. A higher count would mean that an entry such as the seven-character id 4C00012
  // was sent out.
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), 1) << "no request without an account, nor with a refused entry";
  // The fault is set after the count is read, because this add has valid entries and does reach
  // the service.
  service.setFault("503");
  const auto maintenance = run("add 4C000123 --password-stdin", "Dev1ce-Secret-42");
  EXPECT_THAT(maintenance.output, HasSubstr("add: The server is down for scheduled maintenance."));
}

TEST_F(StoreCommandsTest, ALoggersPasswordIsChangedOnceTheServiceAcceptsIt) {
  ASSERT_EQ(run("account --email grower@example.org --name G --company F --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  ASSERT_EQ(run("add 4C000123 --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  // With fourteen characters this password is long enough, so the refusal is the service's verdict
  // and not a check of the entry.
  auto result = run("passwd 4C000123 --password-stdin", "Wrong-Passw0rd");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_THAT(result.output, HasSubstr("passwd: The service refused this password for the logger; the stored password is unchanged."));
  // The password is right but the server is not. The message then names the server where the
  // logger is subscribed and the option that selects it, unlike the "not subscribed on any server"
  // text for a logger with no subscription at all.
  result = run("passwd 4C000123 --server test --password-stdin", "Dev1ce-Secret-42");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.output, HasSubstr("passwd: No subscription 4C000123 on trial; 4C000123 is subscribed on main "
                                       "(--server default)."));
  // The service knows a single password for this logger, so the accepted "new" password has to be
  // the one already stored.
  result = run("passwd 4C000123 --password-stdin", "Dev1ce-Secret-42");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("The service accepted the new password of 4C000123 on main; it is stored."));
  // A working download shows that the refused password did not replace the stored one and that the
  // rewritten one can still be read back.
  result = run("download");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Checked again here because passwd writes the password by another command than add.
  EXPECT_THAT(test::readFile(appFolder() / "subscriptions.db"), Not(HasSubstr("Dev1ce-Secret-42")));
}

// Registering again with another address: requests carry the newest account, the one the
// account form shows, and expected refusals leave one log line without a stack trace.
TEST_F(StoreCommandsTest, RequestsCarryTheNewestAccount) {
  ASSERT_EQ(run("account --email grower@example.org --name G --company F --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  ASSERT_EQ(run("add 4C000123 --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  // The subscription was made under the first address. Registering a second one must change what
  // its later requests carry, without subscribing again.
  ASSERT_EQ(run("account --email farm@example.org --name G --company F --password-stdin", "N3w-Account-88").exitCode, 0);
  const auto result = run("download");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string requests = service.requestLog();
  // The log also holds requests made with the first address, so only the text from the last
  // request on is examined. Without such a request rfind gives npos and substr throws, which fails
  // the test.
  const std::string lastDownload = requests.substr(requests.rfind("/bin/lgx.cgi"));
  EXPECT_THAT(lastDownload, HasSubstr("email=farm@example.org"));

  // Adding a logger that is already subscribed is an easy way to get an expected refusal, whose
  // log line is then checked.
  const auto again = run("add 4C000123 --password-stdin", "Dev1ce-Secret-42");
  EXPECT_THAT(again.output, HasSubstr("::REFUSED::addSubscription::"));  // a development build logs to standard error
  EXPECT_THAT(again.output, Not(HasSubstr("Stack Trace")));
}

// The refusal concerns the same id on the same server; the same id on the other server is
// accepted, as the first test of this class shows.
TEST_F(StoreCommandsTest, DuplicateSubscriptionIsRefusedWithTheWarning) {
  ASSERT_EQ(run("account --email grower@example.org --name G --company F --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  ASSERT_EQ(run("add 4C000123 --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  const auto again = run("add 4C000123 --password-stdin", "Dev1ce-Secret-42");
  // The entries are valid, so this is exit code 1 and not 2.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_THAT(again.output, HasSubstr("Device ID already exists in subscription listing."));
}

TEST_F(StoreCommandsTest, PasswordsAreNeverTakenFromTheCommandLine) {
  // The command line is spelled out here so that standard input can be /dev/null: a program that
  // went on to ask for a password would find none. --config stands before the command because the
  // program refuses it after.
  const auto result = test::runCommand(std::string(LG4C_PROGRAM) + " --config " + (temp / "lg4c.toml").string() +
                                       " add 4C000123 --password Dev1ce-Secret-42 < /dev/null");
  // Refused as an unknown option, the password is not quietly accepted with a warning.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.output, HasSubstr("unknown option --password"));
}

TEST_F(StoreCommandsTest, PrivateFilesLeftReadableByOthersAreTightenedAtStart) {
  if (!test::system::filesHavePermissionBits()) GTEST_SKIP() << "Windows files have no permission bits to tighten";
  // Registering is what creates the store and the key file that the next steps loosen.
  ASSERT_EQ(run("account --email grower@example.org --name G --company F --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  namespace fs = std::filesystem;
  const fs::path store = appFolder() / "subscriptions.db", key = appFolder() / "password.key";
  // An ASSERT, because fs::permissions below would throw on a missing file and hide the reason.
  ASSERT_TRUE(fs::exists(key)) << "no Secret Service in tests: the key lives in a file";
  // The folder and both files are opened to others, three changes in all, which gives the three
  // log lines counted at the end.
  fs::permissions(appFolder(), fs::perms(0755));
  fs::permissions(store, fs::perms(0666));
  fs::permissions(key, fs::perms(0644));
  // The tightening belongs to the start of the program, so a plain list is enough to set it off.
  const auto result = run("list");  // a development build logs to standard error
  EXPECT_EQ(result.exitCode, 0);
  // The folder keeps its execute bit for the owner, without which the files in it could not be
  // opened; the files themselves need only read and write.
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
  // On Windows a path built from a plain string is read in the system's code page, which would
  // spoil these letters. pathFromUtf8 states the encoding, so the name is the same on each
  // platform.
  const fs::path home = temp / pathFromUtf8("José Łukasz – Поле €");
  useHome(home);
  const fs::path bundle = home / pathFromUtf8("Łódź CA.crt"), config = home / pathFromUtf8("Łódź €.toml");
  fs::copy_file(test::testCertificates() / "ca.crt", bundle);
  // This configuration sets no default_label, so the check of the "Subscribed to" line below stops
  // at "on" and names no server.
  test::writeFile(config, "[service]\ndefault_endpoint = \"" + service.endpoint() + "\"\nca_bundle = \"" +
                              bundle.generic_string() + "\"\n");
  // Hides the fixture's run(), which would use the configuration in temp rather than the one with
  // special letters in its path.
  const auto run = [&](const std::string& arguments, const std::string& input = "") {
    return test::runProgram(LG4C_PROGRAM, config, arguments, input);
  };

  auto result = run("account --email grower@example.org --name \"José Łukasz\" --company Farm --password-stdin",
                    "Acc0unt-Secret-77");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The request log of the service shows the name as it arrived, after the command line and the
  // request have both carried it.
  EXPECT_THAT(service.requestLog(), HasSubstr("José Łukasz"));
  result = run("add 4C000124 --password-stdin", "Dev1ce-Secret-43");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Subscribed to 4C000124 (Prés Été) on"));
  result = run("download");
  ASSERT_EQ(result.exitCode, 0) << result.output;

  const std::string paths = run("paths").output, label = "Auto Import folder:  ";
  // The folder is the rest of the line after the label. The label has 21 characters, so if it
  // starts at 0 the path starts at 21. Should the label be missing, the wrapped value of from is
  // not used, as the ASSERT below leaves the test first.
  const size_t at = paths.find(label), from = at + label.size();
  ASSERT_NE(at, std::string::npos) << paths;
  // If the line were the last one without a line end, find would give npos and substr would simply
  // take the text up to the end.
  const fs::path importFolder = pathFromUtf8(paths.substr(from, paths.find('\n', from) - from));
  // rfind with position 0 tries only the very start, so this asks whether the path begins with the
  // home folder.
  EXPECT_EQ(importFolder.string().rfind(home.string(), 0), 0u) << "the import folder lies in the profile: " << paths;
  std::vector<fs::path> documents;
  for (const auto& entry : fs::directory_iterator(importFolder))
    if (entry.path().extension() == ".lgx") documents.push_back(entry.path());
  // One logger was downloaded once, so there is exactly one document, with its .xls file beside
  // it.
  ASSERT_EQ(documents.size(), 1u) << paths;
  EXPECT_TRUE(fs::is_regular_file(fs::path(documents[0]).replace_extension(".xls")));

  // The copy gets letters outside Latin-1 in its own file name, since process derives the name and
  // place of its output from the document it is given.
  const fs::path renamed = home / pathFromUtf8("Łąka – Północ.lgx");
  fs::copy_file(documents[0], renamed);
  result = run("process \"" + renamed.string() + "\"");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Wrote " + (home / pathFromUtf8("Łąka – Północ.xls")).string()));
  EXPECT_TRUE(fs::is_regular_file(home / pathFromUtf8("Łąka – Północ.xls")));
}

}  // namespace
}  // namespace lg4c

namespace lg4c {
namespace {

// Every way a download fails -> the one line the user reads, and the exit code. The test
// endpoint is a second service that does not know the account; a third configuration trusts
// another authority than the one that signed the service's certificate.
class DownloadFaultsTest : public test::IsolatedTest {
 protected:
  // The two configurations differ only in the certificates they trust. Both use the same profile,
  // so a subscription made with one is there for the other.
  DownloadFaultsTest() {
    writeConfig("lg4c.toml", (test::testCertificates() / "ca.crt").generic_string());
    writeConfig("untrusting.toml", (test::testCertificates() / "otherca-root.crt").generic_string());
  }
  void writeConfig(const std::string& name, const std::string& bundle) {
    test::writeFile(temp / name, "[service]\ndefault_endpoint = \"" + service.endpoint() +
                                     "\"\ndefault_label = \"main\"\ntest_endpoint = \"" + other->endpoint() +
                                     "\"\ntest_label = \"trial\"\nca_bundle = \"" + bundle +
                                     "\"\n[probe]\nendpoint_check_host = \"" + service.siteHost() + "\"\n");
  }
  // The third argument picks the configuration file by name, which is how a test changes trust
  // between two runs.
  test::CommandResult run(const std::string& arguments, const std::string& input = "", const std::string& config = "lg4c.toml") {
    return test::runProgram(LG4C_PROGRAM, temp / config, arguments, input);
  }

  test::StandIn service{{"server", kDevices, {}}};
  // An optional, so that a test can shut this service down with reset() while the fixture lives
  // on; in_place builds it directly inside. It knows the same loggers as the first service, but
  // the account is registered only with the first.
  std::optional<test::StandIn> other{std::in_place, test::StandInOptions{"server", kDevices, {}}};
};

// The steps build on each other: faults with one subscription, then an untrusted certificate, then
// a second subscription that fails beside a good one, and last a service that no longer answers.
TEST_F(DownloadFaultsTest, EachFaultIsOneLineThatNamesItsCause) {
  ASSERT_EQ(run("account --email grower@example.org --name G --company F --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  ASSERT_EQ(run("add 4C000123 --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  // The lines about a failed logger name the bare host, while the maintenance warning names the
  // whole endpoint, so both forms are needed.
  const std::string host = orvakit::endpointHost(service.endpoint());
  const std::string line = "4C000123 on main: not downloaded: ";
  struct Case {
    std::string fault;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"503", {"Warning: " + service.endpoint() + " is down for scheduled maintenance. Please try again later.",
               line + host + " is down for scheduled maintenance; try again later",
               "Nothing was downloaded: the subscription failed (see above)."}},
      {"500", {line + host + " failed to answer the request (status 500); try again later"}},
      {"drop", {line + "the answer of " + host + " was cut off before its end; its records are asked for again next time"}},
      {"redirect-http", {line + host + " redirected the request to an unencrypted (http) address, which was not "
                                       "followed; nothing was sent in clear"}},
  };
  // Each fault replaces the one before, and each must end in exit code 1, as the only subscription
  // fails.
  for (const Case& c : cases) {
    service.setFault(c.fault);
    const auto result = run("download");
    EXPECT_EQ(result.exitCode, 1) << c.fault << "\n" << result.output;
    for (const auto& expected : c.expected) EXPECT_THAT(result.output, HasSubstr(expected)) << c.fault;
  }
  // Without this the last redirect fault would stay in force and mask the certificate and account
  // failures checked next.
  service.setFault("none");

  const auto untrusted = run("download", "", "untrusting.toml");
  EXPECT_EQ(untrusted.exitCode, 1);
  // The expected text stops at the open bracket, so the detailed reason given inside it is left
  // free.
  EXPECT_THAT(untrusted.output, HasSubstr(line + "the certificate of " + host + " is not trusted ("));
  EXPECT_THAT(untrusted.output, HasSubstr("so nothing was sent to it; if your network inspects encrypted connections, name "
                                          "its authority's certificate in the ca_bundle setting"));

  // The second service checks the device but does not know the account.
  ASSERT_EQ(run("add 4C000123 --server test --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  // Main succeeds now and trial fails, and one failed subscription is enough for exit code 1.
  auto result = run("download");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.output, HasSubstr("4C000123 on trial: not downloaded: the service refused the account's e-mail and "
                                       "password or the logger's device id and password (status 401): check the account "
                                       "(lg4c-downloader account ...) and the logger's password (lg4c-downloader passwd "
                                       "4C000123 --server test)"));
  // The match starts after the number of scans, which is left open; only the tally of one failure
  // in two is fixed.
  EXPECT_THAT(result.output, HasSubstr(" new scans in all; 1 of 2 subscriptions failed (see above)."));

  // The host has to be taken now, since the endpoint cannot be asked for once the service is gone.
  const std::string otherHost = orvakit::endpointHost(other->endpoint());
  other.reset();  // the second service is gone: nothing answers on its port
  result = run("download");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.output, HasSubstr("4C000123 on trial: not downloaded: " + otherHost + " refused the connection; try again later"));
  // The probe host still answers, so the warning can put the blame on the service and not on the
  // user's connection.
  EXPECT_THAT(result.output, HasSubstr("Warning: The Internet can be reached, but " + otherHost +
                                       " refused the connection: the service may be down."));
}

}  // namespace
}  // namespace lg4c

namespace lg4c {
namespace {

// A logger named in letters that 8-bit text cannot hold is downloaded like any other: its name
// stands in the document as character references, while a Latin-1 name keeps its 8-bit bytes.
TEST_F(StoreCommandsTest, LoggerNamedOutsideLatin1IsDownloadedAndReadBack) {
  namespace fs = std::filesystem;
  // Two loggers are subscribed so that one download yields a document of each kind: one that needs
  // character references and one that does not.
  ASSERT_EQ(run("account --email grower@example.org --name G --company F --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  auto result = run("add 4C000125 --password-stdin", "Dev1ce-Secret-44");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Subscribed to 4C000125 (Łąka Północ) on main"));
  ASSERT_EQ(run("add 4C000124 --password-stdin", "Dev1ce-Secret-43").exitCode, 0);
  result = run("download");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The list shows the name in its own letters; the references belong to the document alone.
  EXPECT_THAT(run("list").output, HasSubstr("4C000125  Łąka Północ  main"));

  const fs::path importFolder = temp / "home" / "Documents" / "AQVIO Plotwell" / "Auto Import";
  std::map<std::string, fs::path> documents;  // device id -> document
  // The file names begin with the eight-character device id, which serves as the key. Two entries
  // therefore mean that both loggers were downloaded.
  for (const auto& entry : fs::directory_iterator(importFolder))
    if (entry.path().extension() == ".lgx") documents[entry.path().filename().string().substr(0, 8)] = entry.path();
  ASSERT_EQ(documents.size(), 2u) << result.output;
  const std::string polish = test::readFile(documents["4C000125"]);
  // Only letters above 255 become references: Ł is 321, ą is 261 and ł is 322, while ó is 243 and
  // stays the single byte F3.
  EXPECT_THAT(polish, HasSubstr("name=\"&#321;&#261;ka P\xF3&#322;noc\""));
  const std::string latin = test::readFile(documents["4C000124"]);
  // é and É are E9 and C9 in Latin-1, one byte each, where UTF-8 would take two.
  EXPECT_THAT(latin, HasSubstr("name=\"Pr\xE9s \xC9t\xE9\""));
  EXPECT_THAT(latin, Not(HasSubstr("&#"))) << "a document whose text fits stays 8-bit text";
  // The .xls file beside each document shows that the download went on to process it, so both
  // kinds of name were read back.
  for (const auto& [id, document] : documents) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(document).replace_extension(".xls"))) << id << ": read back and processed";
  }
  result = run("process \"" + documents["4C000125"].string() + "\"");
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
}  // namespace lg4c
