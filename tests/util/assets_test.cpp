#include "orvakit/util/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "orvakit/platform/folders.h"
#include "orvakit/platform/process.h"
#include "support/test_support.h"

namespace orvakit {
namespace {

using lg4c::test::readFile;

class AssetsTest : public lg4c::test::IsolatedTest {};

TEST_F(AssetsTest, TableHoldsEveryAssetOfTheProgram) {
  for (const char* name : {"LG4CDownloader.ico", "AQLogo.png", "OrvaLogo.png", "Vertical.png", "gd_bundle.crt",
                           "schema.sql", "PlantWater.bmp", "AQLogo.bmp", "OrvaLogo.bmp"}) {
    EXPECT_TRUE(assetTable().count(name)) << name;
  }
}

TEST_F(AssetsTest, EveryRequestGivesANewCopyWithTheSameContent) {
  const auto first = assets::getResource("gd_bundle.crt");
  const auto second = assets::getResource("gd_bundle.crt");
  EXPECT_NE(first, second);
  EXPECT_EQ(readFile(first), readFile(second));
  EXPECT_EQ(readFile(first), std::string(assets::bytes("gd_bundle.crt")));
  EXPECT_THAT(readFile(first), ::testing::StartsWith("-----BEGIN CERTIFICATE-----"));
  EXPECT_EQ(first.extension(), ".crt");
  EXPECT_EQ(assets::getResource("LG4CDownloader.ico").extension(), ".ico");
  EXPECT_TRUE(first.string().find((temp / "tmp").string()) == 0) << first;
}

TEST_F(AssetsTest, CleanupRemovesThisRunsCopies) {
  const auto copy = assets::getResource("schema.sql");
  lg4c::test::captureConsole();
  assets::cleanup();
  EXPECT_EQ(lg4c::test::capturedConsole(), "removing our temp files...\n");
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(AssetsTest, WithAFolderTheJoinedPathIsReturnedUnchecked) {
  EXPECT_EQ(assets::getResource(std::filesystem::path("/no/such/folder"), "AQLogo.png"),
            std::filesystem::path("/no/such/folder/AQLogo.png"));
}

TEST_F(AssetsTest, UnknownNameFailsTheCaller) {
  EXPECT_THROW(assets::getResource("missing.png"), UtilError);
}

TEST_F(AssetsTest, LeftoversOfEndedRunsAreSweptOthersKept) {
  const auto root = temp / "tmp";
  const auto dead = root / "lg4c-assets-999999999";     // no such process
  const auto alive = root / ("lg4c-assets-" + std::to_string(platform::currentProcessId()));
  const auto unrelated = root / "lg4c-assets-notanumber";
  for (const auto& folder : {dead, alive, unrelated}) lg4c::test::writeFile(folder / "x.crt", "x");
  assets::sweepLeftovers();
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(alive));
  EXPECT_TRUE(std::filesystem::exists(unrelated));
}

// Folders named like ours that someone made beforehand (another user, who could then read and
// replace the copies) are never used.
TEST_F(AssetsTest, CopiesGoToANewFolderOfTheUsersOwn) {
  namespace fs = std::filesystem;
  const auto root = temp / "tmp";
  const std::string ownName = "lg4c-assets-" + std::to_string(platform::currentProcessId());
  for (const auto& planted : {root / ownName, root / (ownName + "-"), root / (ownName + "-aaaaaa")}) {
    fs::create_directories(planted);
    fs::permissions(planted, fs::perms::all);
  }
  assets::cleanup();  // an earlier test's folder is not this one's
  const auto copy = assets::getResource("gd_bundle.crt");
  const auto folder = copy.parent_path();
  EXPECT_EQ(folder.parent_path(), root);
  EXPECT_TRUE(folder.filename().string().starts_with(ownName + "-")) << folder;
  EXPECT_EQ(folder.filename().string().size(), ownName.size() + 7) << folder;
  for (const char* planted : {"", "-", "-aaaaaa"}) EXPECT_TRUE(fs::is_empty(root / (ownName + planted))) << planted;
  EXPECT_EQ(assets::getResource("schema.sql").parent_path(), folder) << "one folder for the run";
  if (!platform::isWindows()) EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

#ifndef _WIN32
// Folders of another user's runs are theirs, even when named after a process that has ended.
TEST_F(AssetsTest, SweepLeavesFoldersOfOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const auto root = temp / "tmp";
  const auto foreign = root / "lg4c-assets-999999998-abcdef";
  const auto own = root / "lg4c-assets-999999999-abcdef";
  for (const auto& folder : {foreign, own}) lg4c::test::writeFile(folder / "x.crt", "x");
  ASSERT_EQ(::lchown(foreign.c_str(), 61234, 61234), 0);
  assets::sweepLeftovers();
  EXPECT_TRUE(std::filesystem::exists(foreign / "x.crt"));
  EXPECT_FALSE(std::filesystem::exists(own));
}
#endif

TEST(SchemaAsset, HasTheTwentyThreeTablesWithWindowsLineEnds) {
  const std::string schema(assets::bytes("schema.sql"));
  size_t tables = 0;
  for (size_t at = schema.find("CREATE TABLE IF NOT EXISTS"); at != std::string::npos;
       at = schema.find("CREATE TABLE IF NOT EXISTS", at + 1))
    ++tables;
  EXPECT_EQ(tables, 23u);
  EXPECT_EQ(schema.find('\n'), schema.find("\r\n") + 1);
  EXPECT_EQ(schema.find("\n\n"), std::string::npos) << "every line feed follows a carriage return";
}

}  // namespace
}  // namespace orvakit
