/*
 * Checks how a converted document reaches the auto-import folder and what stays there when a step
 * fails. saveData converts the text, picks a free file name and saves through saveLGX, which
 * creates the folder if needed, encodes the text and puts the finished file under its final name.
 * convertLgxFile does the conversion between two given paths instead. The save functions report
 * failure by printing it and returning false, so the tests capture the console and then list the
 * folder to catch leftover temporary files.
 */
#include "orvakit/lgx/lgx_save.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "lgx/lgx_fixtures.h"
#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/platform/files.h"

namespace orvakit::lgx {
namespace {

namespace fs = std::filesystem;
using lg4c::test::readFile;
using orvakit::platform::withSystemLineEnds;
using lg4c::test::writeFile;

// Works below the test's own temp folder, where the auto-import path lies under "home".
class LgxSave : public lg4c::test::IsolatedTest {
 protected:
  fs::path autoImport() const { return temp / "home" / "Documents" / "AQVIO Plotwell" / "Auto Import"; }

  // Sorted, because directory_iterator gives entries in no fixed order and the tests compare whole
  // lists.
  std::vector<std::string> filesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `action` and returns what it printed.
  template <class F>
  std::string printedBy(F&& action) {
    lg4c::test::captureConsole();
    action();
    return lg4c::test::capturedConsole();
  }
};

TEST_F(LgxSave, SaveDataWritesTheConvertedDocumentIntoANewAutoImportFolder) {
  ASSERT_EQ(GetAutoImportDirectory(), autoImport());
  // The folder must be absent beforehand, or the test would not show that saving creates it.
  ASSERT_FALSE(fs::exists(temp / "home" / "Documents"));

  const auto [saved, name] = saveData(test::fixture("typical_20.lgx"), "LG4C-0042", "127.0.0.1:8443", 322054260);
  EXPECT_TRUE(saved);
  EXPECT_EQ(name, "LG4C-0042-322054260-127.0.0.1_8443.lgx");
  EXPECT_EQ(filesIn(autoImport()), std::vector<std::string>{name});  // no temporary file left
  EXPECT_EQ(readFile(autoImport() / name), withSystemLineEnds(test::fixture("typical_10.lgx")));
}

TEST_F(LgxSave, FileNamesCannotLeaveTheFolderOrBreakOnWindows) {
  // Separators, reserved characters and control characters each become an underscore, and so does
  // a leading dot. In "../up" the first dot and the slash are replaced and the second dot stays,
  // giving "_._up"; dots further inside are harmless to the path once no separator is left.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"data.orvane.com", "data.orvane.com"},
      {"127.0.0.1:8443", "127.0.0.1_8443"},
      {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"../up", "_._up"},
      {".hidden", "_hidden"},
      {"tab\there\x01", "tab_here_"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safeFileName(name), safe) << name;
  EXPECT_EQ(lgxFileName("../LG4C", 5, "h/../x"), "_._LG4C-5-h_.._x.lgx");
}

// Latin-1 text is written byte for byte as 8-bit text; a character outside it (a logger named
// in Polish) becomes a character reference, which every XML reader turns back into the letter.
TEST_F(LgxSave, TextIsWrittenAsEightBitAndOtherLettersAsCharacterReferences) {
  // The literal is split before "C" because a hex escape takes in every hex digit that follows,
  // and C is one. U+00B0 is two bytes in UTF-8 and the single byte B0 in the file.
  EXPECT_TRUE(saveLGX(std::string("<a b=\"20\xC2\xB0" "C Pr\xC3\xA9s \xC3\x89t\xC3\xA9\"/>\n"), "latin.lgx"));
  EXPECT_EQ(readFile(autoImport() / "latin.lgx"), withSystemLineEnds("<a b=\"20\xB0" "C Pr\xE9s \xC9t\xE9\"/>\n"));

  const std::string polish = "\xC5\x81\xC4\x85ka P\xC3\xB3\xC5\x82noc";  // Łąka Północ
  EXPECT_TRUE(saveLGX("<Device name=\"" + polish + "\">5 \xE2\x82\xAC, \xF0\x9F\x8C\xB1</Device>", "polish.lgx"));
  const std::string bytes = readFile(autoImport() / "polish.lgx");
  // The letter U+00F3 fits in Latin-1 and stays one byte, while U+0141 lies above 255 and is
  // written as its decimal code, 321. Markup and quotes of the document pass through untouched.
  EXPECT_EQ(bytes, "<Device name=\"&#321;&#261;ka P\xF3&#322;noc\">5 &#8364;, &#127793;</Device>");
  pugi::xml_document document;
  // The encoding is passed explicitly: the text has no XML declaration to name it, and a lone F3
  // byte would not be valid UTF-8.
  ASSERT_TRUE(document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_latin1));
  EXPECT_EQ(std::string(document.child("Device").attribute("name").value()), polish);
  EXPECT_EQ(std::string(document.child("Device").text().get()), "5 \xE2\x82\xAC, \xF0\x9F\x8C\xB1");

  writeFile(autoImport() / "broken.lgx", "previous");
  bool saved = true;
  // The text ends after two of the three bytes of a euro sign. The save has to fail before the
  // existing file is touched, which the check for "previous" below proves.
  const std::string printed = printedBy([&] { saved = saveLGX(std::string("<a b=\"5 \xE2\x82\"/>"), "broken.lgx"); });
  EXPECT_FALSE(saved) << "half a character is no text";
  EXPECT_NE(printed.find("not valid UTF-8"), std::string::npos) << printed;
  EXPECT_EQ(readFile(autoImport() / "broken.lgx"), "previous");
  EXPECT_EQ(filesIn(autoImport()), (std::vector<std::string>{"broken.lgx", "latin.lgx", "polish.lgx"}));
}

TEST_F(LgxSave, ADownloadNeverReplacesAnEarlierDocumentOrItsWorkbook) {
  // Three downloads of one device within one second, the second second's name taken by a
  // workbook whose document the companion program has already imported.
  const std::string first = "LG4C-0042-500-h.lgx", second = "LG4C-0042-501-h.lgx", third = "LG4C-0042-502-h.lgx";
  // Only the workbook exists under this name, so looking for a free document name alone would
  // wrongly accept it and the later workbook would overwrite this one.
  writeFile(autoImport() / "LG4C-0042-501-h.xls", "workbook");
  std::vector<std::string> names;
  for (const char* fixture : {"typical_20.lgx", "tricky_20.lgx"}) {
    // Both calls pass the time 500. The first gets 500; the second finds 500 taken by a document
    // and 501 by a workbook, and moves on to 502.
    const auto [saved, name] = saveData(test::fixture(fixture), "LG4C-0042", "h", 500);
    EXPECT_TRUE(saved);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{first, third}));
  EXPECT_EQ(workbookPathFor(autoImport() / first), autoImport() / "LG4C-0042-500-h.xls");
  EXPECT_EQ(readFile(autoImport() / "LG4C-0042-501-h.xls"), "workbook");
  EXPECT_EQ(readFile(autoImport() / first), withSystemLineEnds(test::fixture("typical_10.lgx")));
  writeFile(temp / "tricky_20.lgx", test::fixture("tricky_20.lgx"));
  ASSERT_EQ(convertLgxFile(temp / "tricky_20.lgx", temp / "expected.lgx", "LG4C-0042"), "");
  EXPECT_EQ(readFile(autoImport() / third), readFile(temp / "expected.lgx"));
  EXPECT_EQ(filesIn(autoImport()), (std::vector<std::string>{first, "LG4C-0042-501-h.xls", third}));
}

TEST_F(LgxSave, ReplacesAFileOfTheSameName) {
  // The old content is longer than the new, so writing over it without truncation would leave a
  // visible tail of x characters.
  writeFile(autoImport() / "out.lgx", std::string(10000, 'x'));
  EXPECT_TRUE(saveLGX(std::string("new")));
  EXPECT_EQ(readFile(autoImport() / "out.lgx"), "new");
  EXPECT_EQ(filesIn(autoImport()), std::vector<std::string>{"out.lgx"});
}

TEST_F(LgxSave, FailuresArePrintedAndReturnFalse) {
  bool saved = true;
  // This is also the end of a failed conversion: saveData below prints the XML error and then this
  // message.
  EXPECT_EQ(printedBy([&] { saved = saveLGX(std::nullopt); }), "Error: No LGX Passed\n");
  EXPECT_FALSE(saved);

  // A conversion that fails saves nothing.
  std::string printed = printedBy([&] { saved = saveData("<broken", "D", "h", 1).first; });
  EXPECT_FALSE(saved);
  EXPECT_NE(printed.find("XML Error"), std::string::npos);
  EXPECT_NE(printed.find("Error: No LGX Passed"), std::string::npos);
  EXPECT_FALSE(fs::exists(autoImport()));

  // The target name is taken by a folder: the rename fails and the temporary file goes away.
  fs::create_directories(autoImport() / "busy.lgx" / "inside");
  printed = printedBy([&] { saved = saveLGX(std::string("text"), "busy.lgx"); });
  EXPECT_FALSE(saved);
  EXPECT_NE(printed.find("exists and is not a regular file"), std::string::npos) << printed;
  // The listing includes hidden files, so a forgotten temporary file would show up beside the
  // folder.
  EXPECT_EQ(filesIn(autoImport()), std::vector<std::string>{"busy.lgx"});

  // The folder cannot be made: a file stands where a parent folder should be.
  fs::remove_all(temp / "home" / "Documents");
  writeFile(temp / "home" / "Documents" / "AQVIO Plotwell", "a file");
  printed = printedBy([&] { saved = saveLGX(std::string("text")); });
  EXPECT_FALSE(saved);
  // rfind with position 0 matches at the start alone, so this means "begins with Error".
  EXPECT_EQ(printed.rfind("Error", 0), 0u) << printed;
}

TEST_F(LgxSave, ConvertsASavedDocumentFile) {
  writeFile(temp / "in.lgx", test::fixture("tricky_20.lgx"));
  EXPECT_EQ(convertLgxFile(temp / "in.lgx", temp / "out.lgx", "LG4C-7"), "");
  EXPECT_EQ(readFile(temp / "out.lgx"), withSystemLineEnds(test::fixture("tricky_10.lgx")));

  // An empty string means success; otherwise the result is the message, which names the input
  // file, and no output file is created.
  const std::string failure = convertLgxFile(temp / "missing.lgx", temp / "x.lgx", "D");
  EXPECT_NE(failure.find("missing.lgx"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp / "x.lgx"));
}

}  // namespace
}  // namespace orvakit::lgx
