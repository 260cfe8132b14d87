// The Win32 side of the platform layer, run under Windows or Wine.
#include <gtest/gtest.h>

#include <ctime>

#include "orvakit/platform/clock.h"
#include "orvakit/platform/folders.h"
#include "orvakit/platform/user_key.h"
#include "support/system.h"
#include "support/test_support.h"

namespace orvakit::platform {
namespace {

// The base fixture supplies the temp folder and the environment object that the tests below use.
class Win32PlatformTest : public lg4c::test::IsolatedTest {};

TEST_F(Win32PlatformTest, KeyFileIsSealedForTheUserAndNeverReplaced) {
  // The length is 3 control and high bytes plus 17 characters of text, 20 in all, so the key also
  // proves that bytes outside ASCII survive the round trip.
  const std::string key("\x01\x02\xff secret key bytes", 20);
  EXPECT_FALSE(loadUserKey(temp.path()).key);
  const auto stored = storeUserKey(temp.path(), key);
  ASSERT_TRUE(stored.key) << stored.error;
  // The file is read as raw bytes, since loadUserKey would hand back the opened key and could not
  // show how it is stored.
  const std::string sealed = lg4c::test::readFile(temp / kUserKeyFileName);
  EXPECT_EQ(sealed.find("secret key bytes"), std::string::npos) << "the key is on disk in clear";
  EXPECT_EQ(loadUserKey(temp.path()).key, key);
  EXPECT_FALSE(storeUserKey(temp.path(), "other").key) << "an existing key is never overwritten";
  EXPECT_EQ(loadUserKey(temp.path()).key, key);

  // Cut short, the sealed key cannot be opened.
  lg4c::test::writeFile(temp / kUserKeyFileName, sealed.substr(0, sealed.size() / 2));
  // This must stay the last step, because the halved file replaces the sealed key that the earlier
  // loads depend on.
  const auto refused = loadUserKey(temp.path());
  EXPECT_FALSE(refused.key);
  EXPECT_NE(refused.error.find("damaged"), std::string::npos) << refused.error;
}

TEST_F(Win32PlatformTest, ShellFoldersAreTheUsersOwn) {
  EXPECT_TRUE(isWindows());
  for (const auto& folder : {documentsFolder(), roamingAppDataFolder(), localAppDataFolder(), temporaryFolder()})
    EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_NE(documentsFolder(), roamingAppDataFolder());
  EXPECT_TRUE(std::filesystem::is_directory(temporaryFolder()));
  std::string error;
  // Neither level is made beforehand, so createPrivateFolder has to create the parent as well as
  // the leaf.
  const auto nested = temp / "a" / "b";
  EXPECT_TRUE(createPrivateFolder(nested, error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(nested));
}

// Local time follows the C runtime's zone, standard offset and daylight saving alike.
TEST_F(Win32PlatformTest, ClockFollowsTheTimeZone) {
  const std::time_t winter = 1705320000;  // 2024-01-15 12:00 UTC
  const std::time_t summer = 1721044800;  // 2024-07-15 12:00 UTC
  // EST5EDT is five hours behind UTC in winter and four in summer, so 12:00 UTC reads as 7 and 8.
  // The standard offset leaves daylight saving out and stays at -18000 seconds.
  environment.set("TZ", "EST5EDT");
  EXPECT_EQ(standardUtcOffsetSeconds(), -5 * 3600);
  EXPECT_EQ(localTime(winter).tm_hour, 7);
  EXPECT_EQ(localTime(summer).tm_hour, 8);
  EXPECT_EQ(utcTime(summer).tm_hour, 12);
  // The zone changes within the same process, so an offset remembered from the first half would
  // fail here.
  lg4c::test::system::useUtcTimeZone();
  EXPECT_EQ(standardUtcOffsetSeconds(), 0);
  EXPECT_EQ(localTime(summer).tm_hour, 12);
}

}  // namespace
}  // namespace orvakit::platform
