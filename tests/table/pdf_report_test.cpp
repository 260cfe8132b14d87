// The PDF report, checked with poppler's tools.
#include "orvakit/table/pdf_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "orvakit/table/table_data.h"
#include "support/test_support.h"

namespace orvakit {
namespace {

using lg4c::test::countOf;
using lg4c::test::readFile;
using lg4c::test::runCommand;

// Each test checks the PDF in two layers. The raw byte checks run on any build, and only after
// them does a test skip when poppler cannot start, so a Windows build still proves page count and
// fonts before it gives up on the text.
class PdfReportTest : public lg4c::test::IsolatedTest {
 protected:
  // What the file itself shows, without poppler's tools: a PDF of so many landscape Letter pages
  // that carries its fonts.
  static void expectLetterPagesWithFonts(const std::filesystem::path& pdf, int pages) {
    const std::string bytes = readFile(pdf);
    // rfind with start 0 can match at offset 0 only, which makes this a prefix test that does not
    // scan the whole document.
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    // The match is on exact text, spacing included, so it counts pages only while the writer
    // leaves its page objects uncompressed and spells the box this way. 792 by 612 points is 11 by
    // 8.5 inches at 72 points an inch.
    EXPECT_EQ(countOf(bytes, "/MediaBox [ 0 0 792 612 ]"), pages);
    EXPECT_GT(countOf(bytes, "/FontFile"), 0) << "no embedded font";
  }
  // A Windows build run under Wine cannot start the Linux tools that read the text back.
  static bool popplerToolsRun() { return runCommand("pdfinfo -v").exitCode == 0; }

  std::string text(const std::filesystem::path& pdf, int page) {
    // Pages count from 1, and equal -f and -l values cut the output to a single page. -layout
    // keeps words that share a line together, which the multi-word searches need, and the final
    // dash sends the text to standard output.
    const auto result = runCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                   pdf.string() + "' -");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }
  std::string info(const std::filesystem::path& pdf) {
    const auto result = runCommand("pdfinfo '" + pdf.string() + "'");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }
};

TEST_F(PdfReportTest, LongTableRunsOverTwoPagesWithTheHeaderRepeated) {
  std::vector<Row> rows;
  // Minutes run from 10 to 59, so they stay two digits wide: record 49 gets 10:59 and record 50
  // gets 10:10. Every seventh record shows asterisks instead of a temperature.
  for (int i = 1; i <= 50; ++i)
    rows.push_back({"0" + std::to_string(i % 9 + 1) + " Jan 2024 10:" + std::to_string(10 + i % 50) + " AM",
                    static_cast<long long>(i), 0.5 * i, std::string(i % 7 ? "21.5 °C" : "***")});
  TableData table(rows);
  table.colLabels = {"Measurement Time", "Record", "Value", "Temperature"};
  ReportMetadata metadata{"05 Jan 2024 02:03 PM", "Ann Field", "afield", "Greenhouse", "01 Jan - 05 Jan 2024",
                          {"Port 1 only", "Hidden rows left out"}};
  const auto pdf = temp / "report.pdf";
  table.genPdf(pdf, metadata);
  expectLetterPagesWithFonts(pdf, 2);
  if (!popplerToolsRun()) GTEST_SKIP() << "poppler's tools do not run here: the text is read back on Linux";

  const std::string about = info(pdf);
  EXPECT_NE(about.find("Pages:           2"), std::string::npos) << about;
  EXPECT_NE(about.find("792 x 612 pts (letter)"), std::string::npos) << about;
  const std::string first = text(pdf, 1), second = text(pdf, 2);
  for (const char* heading : {"Time Created: 05 Jan 2024 02:03 PM", "Created By: Ann Field (afield)",
                              "Source date time range: 01 Jan - 05 Jan 2024", "Template Name: Greenhouse",
                              "Port 1 only", "Hidden rows left out"})
    EXPECT_NE(first.find(heading), std::string::npos) << heading << "\n" << first;
  // The metadata block belongs to the first page alone, while the column headings come back on
  // both.
  EXPECT_EQ(second.find("Time Created:"), std::string::npos);
  for (const std::string& page : {first, second}) EXPECT_NE(page.find("Measurement Time"), std::string::npos);
  EXPECT_NE(first.find("Page 1 of 2"), std::string::npos);
  EXPECT_NE(second.find("Page 2 of 2"), std::string::npos);
  EXPECT_NE(first.find("21.5 °C"), std::string::npos);
  // Every record appears once, in order, across the two pages.
  const std::string both = first + second;
  size_t at = 0;
  for (int i = 1; i <= 50; ++i) {
    // to_string gives six decimals, and the cut keeps one: record 25 turns 12.500000 into 12.5.
    // The leading blank stops 2.5 from being found inside 12.5.
    const std::string value = " " + std::to_string(0.5 * i).substr(0, std::to_string(0.5 * i).find('.') + 2);
    // Searching on from the previous hit is what proves the order; a value printed too early would
    // not be found again.
    at = both.find(value, at);
    ASSERT_NE(at, std::string::npos) << "value of record " << i;
  }

  // At 40 dots an inch a page is only 440 by 340 pixels, enough to show that it renders. The
  // second path is a prefix to which pdftoppm adds the page number.
  const auto png = runCommand("pdftoppm -png -r 40 '" + pdf.string() + "' '" + (temp / "page").string() + "'");
  ASSERT_EQ(png.exitCode, 0) << png.output;
  EXPECT_TRUE(std::filesystem::exists(temp / "page-1.png"));
  EXPECT_TRUE(std::filesystem::exists(temp / "page-2.png"));
  EXPECT_FALSE(std::filesystem::exists(temp / "page-3.png"));
}

TEST_F(PdfReportTest, HeaderOnlyTableWithoutMetadataIsOnePage) {
  const auto pdf = temp / "empty.pdf";
  // The first row is the heading row, so this table has no records. The markup characters in the
  // label must reach the page as plain text.
  create_pdf(pdf, {{"Measurement Time", "Value <&>"}}, ReportMetadata{});
  EXPECT_THROW(create_pdf(temp / "missing" / "x.pdf", {{"a"}}, ReportMetadata{}), TableError);
  expectLetterPagesWithFonts(pdf, 1);
  if (!popplerToolsRun()) GTEST_SKIP() << "poppler's tools do not run here: the text is read back on Linux";
  EXPECT_NE(info(pdf).find("Pages:           1"), std::string::npos);
  const std::string page = text(pdf, 1);
  // With empty metadata the line keeps its label and an empty pair of brackets. The pattern
  // accepts any run of blanks because -layout pads with them.
  EXPECT_TRUE(std::regex_search(page, std::regex("Created By: +\\(\\)"))) << page;
  EXPECT_NE(page.find("Value <&>"), std::string::npos) << page;
  EXPECT_NE(page.find("Page 1 of 1"), std::string::npos);
}

}  // namespace
}  // namespace orvakit
