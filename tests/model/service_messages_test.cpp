/*
 * Pins the wording users read when an entry is rejected or a request fails, by calling plain
 * functions with values, so no store, server or window takes part. The tests begin with form
 * checks, which return warnings, and go on to texts chosen by status code. Then comes a Failure
 * record, which takes precedence over the status it arrives with. Downloads come last: an answer
 * is first classified into a RequestProblem and then worded for the command line or the window.
 */
#include "model/service_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace lg4c {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(ServiceMessages, SubscriptionEntryChecksThePasswordFirst) {
  const std::string badPassword = "Valid Password Needed.\n\nDevice Password needs to be between eight (8) and sixteen (16) characters.";
  const std::string badId = "Valid Device ID Needed.\n\nDevice ID needs to be exactly eight (8) characters long.";
  struct Case {
    std::string id, password;
    // No value means the entry is accepted.
    std::optional<std::string> warning;
  };
  // The second case has both fields wrong, seven characters in each, and expects the password text
  // alone, which is what proves the order. The other cases sit on the edges of the password range:
  // 8 and 16 characters pass, 7 and 17 do not.
  for (const Case& c : {Case{"4C00012", "12345678", badId}, Case{"4C00012", "1234567", badPassword},
                        Case{"4C000123", "1234567890123456", std::nullopt}, Case{"4C000123", "12345678", std::nullopt},
                        Case{"4C000123", "12345678901234567", badPassword}}) {
    EXPECT_EQ(checkSubscriptionEntry(c.id, c.password), c.warning) << c.id << " " << c.password;
  }
}

TEST(ServiceMessages, AccountEntryWarnings) {
  // A missing e-mail brings two warnings, the required one and the malformed one, with the
  // password warning between them. ElementsAre fixes that order and also shows that a missing name
  // or company brings no warning.
  EXPECT_THAT(checkAccountEntry({}), ElementsAre("Email is required.", "Password must be at least 8 characters.",
                                                 "Email must be a valid email address"));
  // The company name is one character over the limit of 80 and the other fields are valid, so
  // exactly one warning may come back.
  RequestMap record = {{"email", "a@b.org"}, {"password", "12345678"}, {"name", "N"}, {"company", std::string(81, 'c')}};
  EXPECT_THAT(checkAccountEntry(record),
              ElementsAre("Improper length Company Name. Company Name field will be at most 80 characters long."));
  record["company"] = "Farm";
  EXPECT_TRUE(checkAccountEntry(record).empty());
  // With the company corrected, the address is all that is left to warn about: its ending after
  // the last dot has one letter, and two are the fewest accepted.
  record["email"] = "a@b.c";
  EXPECT_THAT(checkAccountEntry(record), ElementsAre("Email must be a valid email address"));
}

TEST(ServiceMessages, EmailForm) {
  RequestMap record = {{"password", "12345678"}, {"name", "N"}, {"company", "Farm"}};
  // An accepted address needs something before the @, something between it and the dot, and an
  // ending of two letters or more. A second @ is tolerated. Line breaks are refused even at the
  // very end, where a pattern's end anchor could otherwise let a trailing newline through.
  const std::pair<std::string, bool> cases[] = {
      {"a@b.org", true}, {"a@b.co", true}, {"a@b@c.de", true}, {"a.b@c.d.ef", true},
      {"@b.org", false}, {"a@.org", false}, {"a@b.c", false}, {"ab.org", false},
      {"a@b.org\n", false}, {"a\r@b.org", false},
  };
  const std::string invalid = "Email must be a valid email address";
  for (const auto& [email, valid] : cases) {
    record["email"] = email;
    const auto warnings = checkAccountEntry(record);
    // Counting this one text keeps the verdict on the form apart from other warnings the same
    // record may earn, and also catches the warning being given twice.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), invalid), valid ? 0 : 1) << email;
  }
  // Entries of any length are judged without running out of stack (the length has its own warning).
  for (size_t length = 1; length <= 1'000'000; length *= 10) {
    // Lengths grow tenfold from 1 to 1,000,000. A matcher that recursed once per character would
    // pass the short rounds and crash in the long ones.
    record["email"] = std::string(length, 'a') + "@b.org";
    const auto warnings = checkAccountEntry(record);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), invalid), 0) << length;
    // Without the @ the same letters must be refused, so the failing path is taken at these
    // lengths as well as the accepting one.
    record["email"] = std::string(length, 'a');
    EXPECT_THAT(checkAccountEntry(record), Contains(invalid)) << length;
  }
}

TEST(ServiceMessages, StatusTexts) {
  EXPECT_THAT(subscriptionFailureMessage(401), StartsWith("This Device ID and Password pair are invalid."));
  EXPECT_THAT(subscriptionFailureMessage(204), StartsWith("There was an error writing to the database."));
  // Maintenance is worded alike for subscriptions and accounts, while status 500 below has a
  // different text in each function.
  EXPECT_EQ(subscriptionFailureMessage(503), accountFailureMessage(503));
  EXPECT_THAT(subscriptionFailureMessage(500), StartsWith("There appears to be a problem with your connection"));
  EXPECT_THAT(accountFailureMessage(500), StartsWith("There was a network error."));
  EXPECT_THAT(accountFailureMessage(418), StartsWith("An unknown error occurred."));
  EXPECT_THAT(accountFailureMessage(500), HasSubstr("have a functioning connection"));
  EXPECT_EQ(subscriptionFailureMessage(503), "The server is down for scheduled maintenance. Please try again later.");
}

// A request that reached no answer is explained by why, whatever status stands for it.
TEST(ServiceMessages, RequestsWithoutAnAnswerNameTheirCause) {
  // The second value is the detail reported by the network layer; it reappears in parentheses in
  // the message.
  const orvakit::net::Failure untrusted{orvakit::net::FailureKind::Certificate, "unable to get local issuer certificate"};
  // Status 500 alone would give the general connection texts checked above. With the certificate
  // failure passed along, both functions must name the certificate instead.
  for (const std::string& text : {subscriptionFailureMessage(500, untrusted, "https://data.example.org"),
                                  accountFailureMessage(500, untrusted, "https://data.example.org")}) {
    // The server is passed as a full address but shown as its bare host name.
    EXPECT_THAT(text, StartsWith("The certificate of data.example.org is not trusted (unable to get local issuer"));
    EXPECT_THAT(text, HasSubstr("ca_bundle"));
    EXPECT_THAT(text, Not(HasSubstr("Internet")));
  }
  EXPECT_THAT(passwordChangeFailureMessage(401), StartsWith("The service refused this password for the logger"));
}

// Every kind of failed download -> the one line the user reads, on the command line and in the window.
TEST(ServiceMessages, DownloadFailuresSayWhatFailedAndWhatToDo) {
  using orvakit::net::Failure;
  using orvakit::net::FailureKind;
  const std::string server = "https://data.example.org";
  struct Case {
    DownloadAnswer answer;
    RequestProblem problem;
    std::string commandLine;  // the line on the command line
    std::string window;       // where the window's differs
  };
  // The failure kind is judged before the status: 500 alone is ServiceFailed, with Refused it is
  // NoAnswer, and with Certificate it is Untrusted. In the same way a 200 that was cut off does
  // not count as a success.
  const std::vector<Case> cases = {
      {{std::nullopt, {}, 503}, RequestProblem::Maintenance, "data.example.org is down for scheduled maintenance; try again later", ""},
      {{std::nullopt, {}, 500}, RequestProblem::ServiceFailed, "data.example.org failed to answer the request (status 500); try again later", ""},
      {{std::nullopt, {}, 500, {FailureKind::Refused, "Connection refused"}}, RequestProblem::NoAnswer,
       "data.example.org refused the connection; try again later", ""},
      {{std::nullopt, {}, 500, {FailureKind::Certificate, "self-signed certificate"}}, RequestProblem::Untrusted,
       "the certificate of data.example.org is not trusted (self-signed certificate), so nothing was sent to it; if your "
       "network inspects encrypted connections, name its authority's certificate in the ca_bundle setting", ""},
      {{std::string(), {}, 307, {FailureKind::InsecureRedirect, "Protocol \"http\" not supported"}}, RequestProblem::InsecureRedirect,
       "data.example.org redirected the request to an unencrypted (http) address, which was not followed; nothing was "
       "sent in clear", ""},
      {{std::string(), {}, 200, {FailureKind::CutOff, "transfer closed with outstanding read data remaining"}},
       RequestProblem::CutOff, "the answer of data.example.org was cut off before its end; its records are asked for again next time", ""},
      {{std::string(), {}, 401}, RequestProblem::Refused,
       "the service refused the account's e-mail and password or the logger's device id and password (status 401): "
       "check the account (lg4c-downloader account ...) and the logger's password (lg4c-downloader passwd 4C000123)",
       "the service refused the account's e-mail and password or the logger's device id and password (status 401): "
       "check the account (Settings > User Configuration) and the logger's password (the row's menu, Change Logger "
       "Password...)"},
      {{std::string(), {}, 404}, RequestProblem::OtherStatus, "the service refused the request (status 404)", ""},
      {{std::string(), {}, 204}, RequestProblem::NothingToSave, "the service sent nothing to save", ""},
      {{std::nullopt, {}, 200}, RequestProblem::Unusable, "the service's answer is not a usable data document", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyAnswer(c.answer), c.problem) << c.commandLine;
    EXPECT_EQ(downloadFailureText(c.answer, "4C000123", server, "default", MessageSurface::CommandLine), c.commandLine);
    // An empty window text stands for the same line on both surfaces; the two differ where the
    // advice names a command or a menu.
    EXPECT_EQ(downloadFailureText(c.answer, "4C000123", server, "default", MessageSurface::Window),
              c.window.empty() ? c.commandLine : c.window);
  }
  // Status 400 leads to the same password advice as 401. A server name other than "default" has to
  // appear in the suggested command, or the user would change the password for the wrong server.
  EXPECT_THAT(downloadFailureText({std::string(), {}, 400}, "4C000123", server, "test", MessageSurface::CommandLine),
              HasSubstr("(lg4c-downloader passwd 4C000123 --server test)"));
  // A document with status 200 and no failure is the one answer here that counts as good.
  EXPECT_EQ(classifyAnswer({std::string("<doc/>"), {}, 200}), RequestProblem::None);
}

}  // namespace
}  // namespace lg4c
