/*
 * Checks where the program's folders lie on Linux and how private folders are created. The
 * isolated fixture supplies a temporary home and environment, and single tests remove or change
 * variables to reach the fallbacks. Folder creation reports failure by its return value and an
 * error text.
 */
#include "orvakit/platform/folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "orvakit/util/paths.h"
#include "support/test_support.h"

namespace orvakit::platform {
namespace {

using lg4c::test::writeFile;

class FoldersTest : public lg4c::test::IsolatedTest {};

TEST_F(FoldersTest, XdgVariablesNameTheFolders) {
  EXPECT_EQ(homeFolder(), temp / "home");
  EXPECT_EQ(localAppDataFolder(), temp / "home" / ".local" / "share");
  EXPECT_EQ(documentsFolder(), temp / "home" / "Documents");
  EXPECT_EQ(temporaryFolder(), temp / "tmp");
  EXPECT_EQ(applicationFolder(), temp / "home" / ".local" / "share" / "Orvane" / "LG4CDownloader");
  EXPECT_EQ(autoImportFolder(), temp / "home" / "Documents" / "AQVIO Plotwell" / "Auto Import");
}

TEST_F(FoldersTest, FallbacksWhenVariablesAreMissingOrRelative) {
  environment.unset("XDG_DOCUMENTS_DIR");
  // A relative path is ignored as if the variable were not set, so the folder does not depend on
  // the working directory.
  environment.set("XDG_DATA_HOME", "relative/path");
  EXPECT_EQ(localAppDataFolder(), temp / "home" / ".local" / "share");
  EXPECT_EQ(documentsFolder(), temp / "home" / "Documents");
}

TEST_F(FoldersTest, DocumentsFolderFromUserDirsFile) {
  environment.unset("XDG_DOCUMENTS_DIR");
  // The lines before the wanted one check that a comment and another folder's entry are skipped,
  // and $HOME must be expanded.
  writeFile(temp / "home" / ".config" / "user-dirs.dirs",
            "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(documentsFolder(), temp / "home" / "Dokumente");
  writeFile(temp / "home" / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(documentsFolder(), std::filesystem::path("/srv/docs"));
}

TEST_F(FoldersTest, PrivateFolderIsCreatedWithParentsForTheOwnerOnly) {
  std::string error;
  const auto folder = temp / "a" / "b" / "c";
  ASSERT_TRUE(createPrivateFolder(folder, error)) << error;
  // The parents are checked too: creating them with default rights would leave them open to other
  // users. The mask keeps the permission bits and drops the file type.
  for (const auto& made : {temp / "a", temp / "a" / "b", folder}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_TRUE(createPrivateFolder(folder, error)) << "an existing folder is fine";
}

TEST_F(FoldersTest, PrivateFolderFailureIsExplained) {
  // A regular file stands where a parent folder is needed, so creation must fail, whoever runs the
  // test.
  writeFile(temp / "file", "not a folder");
  std::string error;
  EXPECT_FALSE(createPrivateFolder(temp / "file" / "below", error));
  EXPECT_NE(error.find("file"), std::string::npos) << error;
}

TEST(Platform, DescriptionNamesTheSystem) {
  EXPECT_FALSE(isWindows());
  EXPECT_EQ(platformDescription().rfind("Linux-", 0), 0u) << platformDescription();
}

}  // namespace
}  // namespace orvakit::platform
