// Unattended use from the command line: `status` and its exit codes, `download --quiet`,
// against the stand-in service on this computer's clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/standin.h"
#include "support/system.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One healthy logger, one with a low battery and one that stopped sending, to bring out the states
// OK, Warning and Critical. Starts are given in days ago because the service runs on the real
// clock; fixed times would age and turn every logger silent.
constexpr const char* kDevices = R"(
[[device]]
id = "4C000201"
password = "Dev1ce-Secret-42"
name = "North Field"
start_days_ago = 1
sensors = [122, 255, 255, 255, 255]

[[device]]
id = "4C000202"
password = "Dev1ce-Secret-43"
name = "Low Battery"
start_days_ago = 1
battery = 15
sensors = [122, 255, 255, 255, 255]

# Sent ten records five days ago and nothing since.
[[device]]
id = "4C000203"
password = "Dev1ce-Secret-44"
name = "Gone Quiet"
start_days_ago = 5
max_records = 10
sensors = [122, 255, 255, 255, 255]
)";

class StatusCommandTest : public test::IsolatedTest {
 protected:
  // The test endpoint is a second service, which fails when told to.
  StatusCommandTest() {
    // The services are members, so they are already running when this body asks for their
    // endpoints. The labels "main" and "trial" are what the output shows for the default and the
    // test endpoint.
    test::writeFile(temp / "lg4c.toml", "[service]\ndefault_endpoint = \"" + service.endpoint() +
                                            "\"\ndefault_label = \"main\"\ntest_endpoint = \"" + failing.endpoint() +
                                            "\"\ntest_label = \"trial\"\nca_bundle = \"" +
                                            (test::testCertificates() / "ca.crt").generic_string() +
                                            "\"\n[probe]\nendpoint_check_host = \"" + service.siteHost() + "\"\n");
  }
  // What the command prints on its standard output (the log goes to standard error here).
  test::CommandResult run(const std::string& arguments, const std::string& input = "") {
    // Leaves standard error out, so that "prints nothing" can be tested by comparing with an empty
    // string.
    return test::runProgram(LG4C_PROGRAM, temp / "lg4c.toml", arguments, input, false);
  }
  // `server` is "default" or "test". A subscription is a logger on an endpoint, so one id can be
  // added once for each. A failed ASSERT leaves only this helper, and the calling test goes on.
  void add(const std::string& id, const std::string& password, const std::string& server = "default") {
    const auto result = run("add " + id + " --server " + server + " --retrieve all --password-stdin", password);
    ASSERT_EQ(result.exitCode, 0) << result.output;
  }

  test::StandIn service{{"server", kDevices, {}}};
  // Holds the same loggers as `service`, so 4C000201 can be subscribed at both and fail at one
  // alone.
  test::StandIn failing{{"server", kDevices, {}}};
};

TEST_F(StatusCommandTest, UnknownWithoutAStoreOrAnAccount) {
  // Must run before any command that makes a store, since the first case is the one without.
  auto result = run("status");
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.output, HasSubstr("UNKNOWN: there is no subscription store at "));
  EXPECT_FALSE(std::filesystem::exists(temp / "home" / ".local" / "share" / "Orvane" / "LG4CDownloader" / "subscriptions.db"))
      << "asking made no store";
  // The JSON form gives the same exit code and reason, so a script may use either.
  result = run("status --json");
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.output, HasSubstr("{\"state\": \"Unknown\", \"reason\": \"there is no subscription store at "));

  // `list` creates the store as a side effect, which moves `status` on to its next reason.
  EXPECT_EQ(run("list").exitCode, 0);  // a store, still without an account
  result = run("status");
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.output, HasSubstr("UNKNOWN: no account is registered"));
  EXPECT_EQ(run("status --verbose").exitCode, 3);
}

// The stages build on each other: every `add` or `disable` changes the set that later exit codes
// are computed from. `status` gives 0 for OK, 1 for a warning and 2 for critical, the worst
// enabled subscription deciding.
TEST_F(StatusCommandTest, ExitCodesFollowTheWorstLoggerAndQuietDownloadsSayOnlyWhatNeedsAttention) {
  // The account comes first, because without one `status` answers Unknown.
  ASSERT_EQ(run("account --email grower@example.org --name G --company Farm --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
  add("4C000201", "Dev1ce-Secret-42");
  auto result = run("status");
  EXPECT_EQ(result.exitCode, 0) << "not downloaded yet is no trouble";
  EXPECT_THAT(result.output, HasSubstr("OK  4C000201  North Field  main | last download: never, newest record: none"));

  result = run("download --quiet");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "") << "a quiet download that went well prints nothing";
  result = run("status");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("OK  4C000201  North Field  main | last download: "));
  // Together with the line above: a time now stands where "never" stood before the download.
  EXPECT_THAT(result.output, Not(HasSubstr("last download: never")));
  EXPECT_THAT(result.output, HasSubstr("battery: 87 %"));

  add("4C000202", "Dev1ce-Secret-43");
  result = run("download --quiet");
  // A low battery is a warning about the logger, not a failed download, so this is 0 while
  // `status` below gives 1.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The whole output: the healthy logger is not mentioned even when another has something to
  // report.
  EXPECT_EQ(result.output, "Warning: 4C000202 (Low Battery) on main: battery 15 %\n");
  result = run("status");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.output, HasSubstr("WARNING  4C000202  Low Battery  main: battery 15 % | last download: "));

  add("4C000203", "Dev1ce-Secret-44");
  result = run("download");
  EXPECT_THAT(result.output, HasSubstr("4C000201 on main: ")) << "a download without --quiet is as before";
  EXPECT_THAT(result.output, HasSubstr(" new scans in all. Files are in "));
  result = run("status --json");
  // The states are now OK, Warning and Critical, and the worst sets the code.
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_THAT(result.output, HasSubstr("{\"state\": \"Critical\", \"subscriptions\": [{\"deviceid\": \"4C000201\""));
  EXPECT_THAT(result.output, HasSubstr("\"deviceid\": \"4C000203\", \"name\": \"Gone Quiet\", \"endpoint\": \"main\", "
                                       "\"enabled\": true, \"state\": \"Critical\", \"reason\": \"no new records since "));
  EXPECT_THAT(result.output, HasSubstr("\"state\": \"Warning\", \"reason\": \"battery 15 %\", \"last_download\": \""));
  // The battery is a plain number, not text. The closing brace pins last_failure as the last field
  // of the entry.
  EXPECT_THAT(result.output, HasSubstr("\"battery\": 15, \"failed_in_a_row\": 0, \"last_failure\": \"\"}"));

  // A disabled logger no longer counts.
  ASSERT_EQ(run("disable 4C000203").exitCode, 0);
  // With the critical logger out of the count, the low battery is the worst left, so 2 becomes 1.
  // Disabling that one too gives 0.
  EXPECT_EQ(run("status").exitCode, 1);
  ASSERT_EQ(run("disable 4C000202").exitCode, 0);
  result = run("status");
  EXPECT_EQ(result.exitCode, 0);
  // A disabled logger is still listed with its reason; only its state word and its weight in the
  // exit code change.
  EXPECT_THAT(result.output, HasSubstr("DISABLED  4C000203  Gone Quiet  main: no new records since "));

  // An endpoint that fails: the failure in quiet, then a warning after the second failed cycle.
  add("4C000201", "Dev1ce-Secret-42", "test");
  // Set after `add`, which has to succeed at this endpoint first.
  failing.setFault("500");
  for (int cycle = 1; cycle <= 2; ++cycle) {
    result = run("download --quiet");
    // One failed subscription is enough for 1, although the other was downloaded.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.output, HasSubstr("4C000201 on trial: not downloaded: "));
    EXPECT_THAT(result.output, Not(HasSubstr("4C000201 on main")));
    // Four subscriptions exist, but two are disabled and are neither tried nor counted.
    EXPECT_THAT(result.output, HasSubstr("1 of 2 subscriptions failed."));
  }
  // `result` holds the second cycle's output, where the count reaches 2.
  EXPECT_THAT(result.output, HasSubstr("Warning: 4C000201 (North Field) on trial: 2 failed downloads in a row\n"));
  result = run("status");
  // Repeated failures rank as a warning, not as critical. The last download reads "never" because
  // this subscription has not succeeded once, whatever the same logger did on main.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.output, HasSubstr("WARNING  4C000201  North Field  trial: 2 failed downloads in a row | "
                                       "last download: never"));
  EXPECT_THAT(result.output, HasSubstr("last failure: "));
}

}  // namespace
}  // namespace lg4c
