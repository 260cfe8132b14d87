// lg4c-downloader --screenshot FILE: the real program opens its window on its store, draws it
// into a PNG once its list is shown and exits; run under the tests' X server against the stand-in.
#include <wx/image.h>

#include <set>

#include "gui_fixture.h"
#include "program_fixture.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ScreenshotOptionTest : public test::ProgramTest {
 protected:
  ScreenshotOptionTest() : ProgramTest(test::kTwoLoggers) {}
  // The window's image, checked for the frame's size and for more than a plain fill.
  wxImage screenshot(const fs::path& file) {
    const auto result = run("--screenshot " + file.string());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    wxImage image;
    EXPECT_TRUE(fs::exists(file) && image.LoadFile(wxString(file.string()), wxBITMAP_TYPE_PNG)) << result.output;
    if (!image.IsOk()) return image;
    // The frame at its first start's 640 x 480; under a window manager without the manager's
    // own frame, which the toolkit does not draw.
    EXPECT_TRUE(image.GetWidth() <= 640 && image.GetWidth() > 600 && image.GetHeight() <= 480 && image.GetHeight() > 420)
        << file << " " << image.GetWidth() << " x " << image.GetHeight();
    std::set<unsigned long> colours;
    const unsigned char* pixels = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
      colours.insert((pixels[3 * i] << 16) | (pixels[3 * i + 1] << 8) | pixels[3 * i + 2]);
    EXPECT_GT(colours.size(), 10u) << file << " is blank";
    return image;
  }
};

TEST_F(ScreenshotOptionTest, DrawsTheWindowOnAFirstStartAndWithItsSubscriptions) {
  // A first start: the account form opens over the window; the picture is taken all the same
  // and the form is closed with the program.
  const wxImage empty = screenshot(temp / "first-start.png");

  ASSERT_EQ(run("account --email grower@example.org --name \"A Grower\" --company Farm --password-stdin", "Acc0unt-7").exitCode, 0);
  ASSERT_EQ(run("add 4C000101 --server default --retrieve all --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  ASSERT_EQ(run("add 4C000102 --server test --retrieve all --password-stdin", "Dev1ce-Secret-43").exitCode, 0);
  ASSERT_EQ(run("download").exitCode, 0);
  const wxImage listed = screenshot(temp / "subscriptions.png");
  ASSERT_TRUE(empty.IsOk() && listed.IsOk());

  // The rows are in the picture: it differs from the empty list by whole lines of text.
  int differing = 0;
  ASSERT_EQ(empty.GetSize(), listed.GetSize());
  for (int i = 0; i < 3 * empty.GetWidth() * empty.GetHeight(); ++i) differing += empty.GetData()[i] != listed.GetData()[i];
  EXPECT_GT(differing, 1000);
}

TEST_F(ScreenshotOptionTest, RefusalsSayWhyInOneLine) {
  struct Case {
    std::string arguments, says;
    int exitCode;
  } cases[] = {{"--screenshot " + (temp / "missing" / "w.png").string(), "--screenshot: cannot write the window's image into", 1},
               {"--screenshot " + (temp / "w.png").string() + " list", "--screenshot draws the window: give it no command", 2},
               {"--screenshot", "--screenshot needs a file name", 2}};
  for (const Case& c : cases) {
    const auto result = run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.says)) << c.arguments;
  }
  EXPECT_FALSE(fs::exists(temp / "w.png"));
}

}  // namespace
}  // namespace lg4c
