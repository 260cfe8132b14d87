/*
 * Checks the conversion of 2.0 documents to 1.0, which can end in three ways: the converted text,
 * nothing with "XML Error" printed, or an LgxConversionError. Stored files fix the exact layout,
 * and edited copies of them reach the variants and failures. Most tests go through a helper that
 * keeps the console output out of the test's own and hands it over on request.
 */
#include "orvakit/lgx/lgx_convert.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "lgx/lgx_fixtures.h"

namespace orvakit::lgx {
namespace {

using test::fixture;

// The fixture with every occurrence of a piece of text replaced.
std::string edited(const std::string& name, const std::string& from, const std::string& to) {
  // A text that is not found fails the test but still returns the fixture unchanged, so a case
  // can't pass by testing nothing.
  std::string text = fixture(name);
  EXPECT_NE(text.find(from), std::string::npos) << from;
  // The search goes on behind the inserted text, so a replacement that holds the searched text is
  // not replaced again. An empty replacement ends too, since the text gets shorter each time.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
  return text;
}

std::optional<std::string> convertQuietly(const std::string& text, std::string* printed = nullptr) {
  lg4c::test::captureConsole();
  std::optional<std::string> result;
  try {
    result = lgx20tolgx10(text, "LG4C-0042");
  } catch (...) {
    // The capture must end on this path as well, or it would still be running when the caller
    // handles the exception.
    lg4c::test::capturedConsole();
    throw;
  }
  std::string output = lg4c::test::capturedConsole();
  if (printed) *printed = output;
  return result;
}

TEST(Lgx20To10, ReproducesTheServiceLayoutByteForByte) {
  EXPECT_EQ(lgx20tolgx10(fixture("typical_20.lgx"), "LG4C-0042"), fixture("typical_10.lgx"));
  // Names holding "Port", "Status", "Measurement", markup characters and quotes; no radio.
  EXPECT_EQ(lgx20tolgx10(fixture("tricky_20.lgx"), "LG4C-7"), fixture("tricky_10.lgx"));
  // The writer's documents are what the conversion is made for.
  EXPECT_EQ(lgx20tolgx10(writeLgx20(test::typicalDocument()), "LG4C-0042"), fixture("typical_10.lgx"));
}

TEST(Lgx20To10, DataStartTagVariants) {
  const std::string tag = "\t\t<Data datatype=\"SI 3.0\" scans=\"2\" start=\"322050660\" stop=\"322054260\" rid=\"5012\">\n";
  struct Case {
    std::string serviceTag;
    std::string expectedLine;
  };
  // In each case the record id becomes 1 and moves to just behind the datatype, and the line gets
  // a space before its end. So scans="2" rid="5012" turns into rid="1" scans="2".
  const std::vector<Case> cases = {
      // The first record on the tag's line stays there.
      {"\t\t<Data datatype=\"SI 3.0\" scans=\"2\" rid=\"5012\">322050660,1,0,0,0,0\n",
       "\t\t<Data datatype=\"SI 3.0\" rid=\"1\" scans=\"2\">322050660,1,0,0,0,0 "},
      // The record id as the last attribute keeps the tag closed.
      {"\t\t<Data datatype=\"SI 3.0\" rid=\"5012\">\n", "\t\t<Data datatype=\"SI 3.0\" rid=\"1\"> "},
      // Only the record id changes, not a value that happens to contain "rid".
      {"\t\t<Data datatype=\"grid\" scans=\"2\" rid=\"5 012\">\n", "\t\t<Data datatype=\"grid\" rid=\"1\" scans=\"2\"> "},
  };
  for (const Case& c : cases) {
    const auto converted = convertQuietly(edited("typical_20.lgx", tag, c.serviceTag));
    ASSERT_TRUE(converted) << c.serviceTag;
    // The line breaks on both sides make this a match of the whole line, the space at its end
    // included.
    EXPECT_NE(converted->find("\n" + c.expectedLine + "\n"), std::string::npos) << *converted;
    EXPECT_TRUE(pugi::xml_document().load_string(converted->c_str())) << *converted;
  }
}

TEST(Lgx20To10, DocumentWithoutRecordsConverts) {
  Lgx20Document doc = test::typicalDocument();
  doc.data.reset();
  const auto withoutData = lgx20tolgx10(writeLgx20(doc), "D");
  ASSERT_TRUE(withoutData);
  EXPECT_EQ(withoutData->find("<Data"), std::string::npos);

  doc.data = makeLgx20Data("SI 3.0", {}, 0);
  const auto emptyData = lgx20tolgx10(writeLgx20(doc), "D");
  ASSERT_TRUE(emptyData);
  // The id given as 0 is written as 1 here too, and the element stays closed in itself.
  EXPECT_NE(emptyData->find("\n\t\t<Data datatype=\"SI 3.0\" rid=\"1\" scans=\"0\" start=\"0\" stop=\"0\"/> \n"),
            std::string::npos);
}

TEST(Lgx20To10, TextThatCannotBeConvertedPrintsXmlErrorAndGivesNothing) {
  // The first three are not complete XML documents. The others stay well-formed and lack one
  // element the conversion needs: "Ports>" and "Status" are replaced in start and end tags alike,
  // so the failure comes from the missing element and not from a broken tag.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"malformed", "<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"2.0\">\n\t<Device>\n"},
      {"empty", ""},
      {"not XML", "Service temporarily unavailable"},
      {"no Telemetry", edited("tricky_20.lgx", "\t\t\t<Telemetry>\n\t\t\t\t<CellRadio ReportMode=\"0\"/>\n\t\t\t</Telemetry>\n", "")},
      {"no CellRadio", edited("typical_20.lgx", "<CellRadio ReportMode=\"16852032\"/>", "")},
      {"no GPRS", edited("typical_20.lgx", "<GPRS eInit=\"0\" eNW=\"2\" eIP=\"0\" eXfer=\"0\" eReboot=\"0\"/>", "")},
      {"no Ports", edited("tricky_20.lgx", "Ports>", "Sockets>")},
      {"no Status", edited("tricky_20.lgx", "Status", "Statut")},
  };
  for (const auto& [label, text] : cases) {
    std::string printed;
    EXPECT_EQ(convertQuietly(text, &printed), std::nullopt) << label;
    // rfind from position 0 can match only at the start, so the message must come first in the
    // output.
    EXPECT_EQ(printed.rfind("XML Error", 0), 0u) << label << ": " << printed;
  }
}

TEST(Lgx20To10, MissingAttributeThatIsRemovedFailsTheConversion) {
  // A missing attribute throws where a missing element gives nothing. The space before each name
  // goes with it, and it keeps " id=" from matching the end of a longer name.
  const std::vector<std::pair<std::string, std::string>> removals = {
      {" id=\"LG4C-0042\"", "id"},
      {" depth=\"0\"", "depth"},
      {" eClock=\"0\"", "eClock"},
      {" eMemory=\"0\"", "eMemory"},
  };
  for (const auto& [from, attribute] : removals) {
    try {
      convertQuietly(edited("typical_20.lgx", from, ""));
      ADD_FAILURE() << attribute << " missing was converted";
    } catch (const LgxConversionError& error) {
      EXPECT_NE(std::string(error.what()).find(attribute), std::string::npos) << error.what();
    }
  }
}

TEST(Lgx20To10, DocumentOutsideTheServiceLayoutStaysWellFormedAndLosesNothingElse) {
  // Everything on one line: no white space between elements, and a radio after CellRadio.
  const std::string oneLine =
      "<!DOCTYPE Plotwell_XML_Data><AQVIO_Devices format=\"2.0\"><Device id=\"x\" name=\"n\"><Configuration>"
      "<Measurement padc=\"1\" wake=\"2\"><Ports><Port depth=\"1\" number=\"1\" sensor=\"S\" value=\"9\"/></Ports>"
      "</Measurement><Telemetry><CellRadio ReportMode=\"1\"/><MSradio rmode=\"1\"/></Telemetry></Configuration>"
      "<Status batt=\"5\" eClock=\"0\" eMemory=\"0\" eReset=\"0\" eSensor=\"0\"><GPRS/><Note>kept</Note></Status>"
      "</Device></AQVIO_Devices>";
  const auto converted = convertQuietly(oneLine);
  ASSERT_TRUE(converted);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(converted->c_str(), pugi::parse_default | pugi::parse_doctype)) << *converted;
  pugi::xml_node root = doc.first_child().next_sibling();
  EXPECT_STREQ(root.attribute("format").value(), "1.0");
  pugi::xml_node device = root.child("Device");
  // The old name is the one passed to the conversion, not the document's own id "x", which is
  // dropped.
  EXPECT_STREQ(device.attribute("old_name").value(), "LG4C-0042");
  EXPECT_FALSE(device.attribute("id"));
  EXPECT_TRUE(device.child("Configuration").child("Telemetry").child("MSradio"));
  EXPECT_FALSE(device.child("Configuration").child("Telemetry").child("CellRadio"));
  EXPECT_STREQ(device.child("Status").child("Note").text().get(), "kept");
  EXPECT_FALSE(device.child("Status").child("GPRS"));
}

TEST(Lgx20To10, LargeAndDeepDocumentsConvert) {
  // A million records, a megabyte attribute and ten thousand nested elements.
  const std::string records = [] {
    std::string text;
    // 16 bytes a record, so about 16 MB in all.
    for (int i = 0; i < 1'000'000; ++i) text += "86400,1,2,3,4,5\n";
    return text;
  }();
  std::string nested;
  for (int i = 0; i < 10'000; ++i) nested += "<n\xC3\xA4>";
  for (int i = 0; i < 10'000; ++i) nested += "</n\xC3\xA4>";
  std::string text = edited("typical_20.lgx", "322050660,1234,0,0,0,0\n", records);
  // Goes in behind the indentation of the first Session, which then gets a new line and
  // indentation of its own.
  text = text.replace(text.find("<Session"), 0, nested + "\n\t\t");
  text = text.replace(text.find("Block 7"), 7, std::string(1 << 20, 'x'));

  const auto converted = convertQuietly(text);
  ASSERT_TRUE(converted);
  // The conversion takes out four line ends in this document, and the added records, nesting and
  // long name must not change that number.
  EXPECT_EQ(std::count(converted->begin(), converted->end(), '\n'), std::count(text.begin(), text.end(), '\n') - 4);
  std::string written;  // the innermost element is empty
  // 9,999 pairs of tags around one self-closed element, because the empty innermost pair is
  // written in the short form. The two-byte letter in the name must come through whole.
  for (int i = 1; i < 10'000; ++i) written += "<n\xC3\xA4>";
  written += "<n\xC3\xA4/>";
  for (int i = 1; i < 10'000; ++i) written += "</n\xC3\xA4>";
  EXPECT_NE(converted->find("\t\t" + written + "\n\t\t<Session"), std::string::npos);
}

}  // namespace
}  // namespace orvakit::lgx
