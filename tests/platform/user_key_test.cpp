/*
 * Checks where the user's key is kept: in the Secret Service when one answers, otherwise in a file
 * inside the given folder. Both paths use the same store and load calls, and the result carries
 * either a key or an error.
 */
#include "orvakit/platform/user_key.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace orvakit::platform {
namespace {

class UserKeyTest : public lg4c::test::IsolatedTest {};

TEST_F(UserKeyTest, WithoutASecretServiceTheKeyFileIsPrivateAndNeverReplaced) {
  // Without the session bus address no Secret Service is found, which forces the key file.
  environment.unset("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(loadUserKey(temp.path()).key);
  // The explicit length and the byte 0xff check that a key is treated as raw bytes, not as text.
  const auto stored = storeUserKey(temp.path(), std::string("\x01\x02\xff", 3));
  ASSERT_TRUE(stored.key) << stored.error;
  struct stat info {};
  ASSERT_EQ(::stat((temp / kUserKeyFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(loadUserKey(temp.path()).key, std::string("\x01\x02\xff", 3));
  EXPECT_FALSE(storeUserKey(temp.path(), "other").key) << "an existing key is never overwritten";

  // A damaged file must give an error and no key, so that it is not mistaken for a usable one.
  lg4c::test::writeFile(temp / kUserKeyFileName, "not hex\n");
  const auto damaged = loadUserKey(temp.path());
  EXPECT_FALSE(damaged.key);
  EXPECT_NE(damaged.error.find("damaged"), std::string::npos);
}

// Runs inside a private session bus with an unlocked keyring (the CTest entry
// secret_service_key starts one); elsewhere there is no Secret Service to test.
TEST_F(UserKeyTest, SecretServiceKeepsTheKeyWhenOneAnswers) {
  if (!std::getenv("LG4C_TEST_SECRET_SERVICE")) GTEST_SKIP() << "runs under dbus-run-session (ctest -R secret_service_key)";
  const auto stored = storeUserKey(temp.path(), "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(stored.key) << stored.error;
  EXPECT_EQ(stored.location, "the Secret Service");
  EXPECT_FALSE(std::filesystem::exists(temp / kUserKeyFileName)) << "no key file when the Secret Service keeps it";
  const auto loaded = loadUserKey(temp.path());
  EXPECT_EQ(loaded.key, std::string("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(loaded.location, "the Secret Service");
}

}  // namespace
}  // namespace orvakit::platform
