#include "model/service_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace lg4c {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(ServiceMessages, SubscriptionEntryChecksThePasswordFirst) {
  const std::string badPassword = "Valid Password Needed.\n\nDevice Password needs to be between eight(8) and sixteen (16) characters";
  const std::string badId = "Valid Device ID Needed.\n\nDevice ID needs to be exactly eight(8) characters long.";
  struct Case {
    std::string id, password;
    std::optional<std::string> warning;
  };
  for (const Case& c : {Case{"4C00012", "12345678", badId}, Case{"4C00012", "1234567", badPassword},
                        Case{"4C000123", "1234567890123456", std::nullopt}, Case{"4C000123", "12345678", std::nullopt},
                        Case{"4C000123", "12345678901234567", badPassword}}) {
    EXPECT_EQ(checkSubscriptionEntry(c.id, c.password), c.warning) << c.id << " " << c.password;
  }
}

TEST(ServiceMessages, AccountEntryWarnings) {
  EXPECT_THAT(checkAccountEntry({}), ElementsAre("Email is required.", "Password must be at least 8 characters.",
                                                 "Email must be a valid email address"));
  RequestMap record = {{"email", "a@b.org"}, {"password", "12345678"}, {"name", "N"}, {"company", std::string(81, 'c')}};
  EXPECT_THAT(checkAccountEntry(record),
              ElementsAre("Improper length Company Name. Company Name field will be at most 80 characters long."));
  record["company"] = "Farm";
  EXPECT_TRUE(checkAccountEntry(record).empty());
  record["email"] = "a@b.c";
  EXPECT_THAT(checkAccountEntry(record), ElementsAre("Email must be a valid email address"));
}

TEST(ServiceMessages, EmailForm) {
  RequestMap record = {{"password", "12345678"}, {"name", "N"}, {"company", "Farm"}};
  const std::pair<std::string, bool> cases[] = {
      {"a@b.org", true}, {"a@b.co", true}, {"a@b@c.de", true}, {"a.b@c.d.ef", true},
      {"@b.org", false}, {"a@.org", false}, {"a@b.c", false}, {"ab.org", false},
      {"a@b.org\n", false}, {"a\r@b.org", false},
  };
  const std::string invalid = "Email must be a valid email address";
  for (const auto& [email, valid] : cases) {
    record["email"] = email;
    const auto warnings = checkAccountEntry(record);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), invalid), valid ? 0 : 1) << email;
  }
  // Entries of any length are judged without running out of stack (the length has its own warning).
  for (size_t length = 1; length <= 1'000'000; length *= 10) {
    record["email"] = std::string(length, 'a') + "@b.org";
    const auto warnings = checkAccountEntry(record);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), invalid), 0) << length;
    record["email"] = std::string(length, 'a');
    EXPECT_THAT(checkAccountEntry(record), Contains(invalid)) << length;
  }
}

TEST(ServiceMessages, StatusTexts) {
  EXPECT_THAT(subscriptionFailureMessage(401), StartsWith("This Device ID and Password pair are invalid."));
  EXPECT_THAT(subscriptionFailureMessage(204), StartsWith("There was an error writing to the database."));
  EXPECT_EQ(subscriptionFailureMessage(503), accountFailureMessage(503));
  EXPECT_THAT(subscriptionFailureMessage(500), StartsWith("There appears to be a problem with your connection"));
  EXPECT_THAT(accountFailureMessage(500), StartsWith("There was a network error."));
  EXPECT_THAT(accountFailureMessage(418), StartsWith("An unknown error occured."));
}

}  // namespace
}  // namespace lg4c
