#include "orvakit/util/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
