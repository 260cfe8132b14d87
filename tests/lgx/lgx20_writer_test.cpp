/*
 * Checks the text that the 2.0 writer makes from a document in memory, first byte for byte against
 * stored files, then by parsing it back with pugixml. The parsed form shows that values survive
 * the escaping, which a comparison of text alone would not prove.
 */
#include "orvakit/lgx/lgx20_writer.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "lgx/lgx_fixtures.h"

namespace orvakit::lgx {
namespace {

TEST(Lgx20Writer, WritesTheServiceLayout) {
  EXPECT_EQ(writeLgx20(test::typicalDocument()), test::fixture("typical_20.lgx"));
  EXPECT_EQ(writeLgx20(test::trickyDocument()), test::fixture("tricky_20.lgx"));
}

TEST(Lgx20Writer, DocumentParsesBackWithTheDeclarationBeforeTheRoot) {
  Lgx20Document doc = test::trickyDocument();
  // A parser turns a literal tab or line break in an attribute into a space, so this name comes
  // back unchanged only if the writer puts them as character references.
  doc.device.name = "tab\there\nnew line \"q\" & <x> 'a'";
  doc.data.reset();
  doc.sessions = {{1, 2, 3}, {4, 5, 6}};
  const std::string text = writeLgx20(doc);

  pugi::xml_document parsed;
  // By default pugixml drops the document type; without parse_doctype the first child would be the
  // root.
  ASSERT_TRUE(parsed.load_string(text.c_str(), pugi::parse_default | pugi::parse_doctype));
  pugi::xml_node first = parsed.first_child();
  EXPECT_EQ(first.type(), pugi::node_doctype);
  EXPECT_STREQ(first.value(), "Plotwell_XML_Data");
  pugi::xml_node root = first.next_sibling();
  EXPECT_STREQ(root.name(), "AQVIO_Devices");
  EXPECT_STREQ(root.attribute("format").value(), "2.0");

  pugi::xml_node device = root.child("Device");
  EXPECT_EQ(std::string(device.attribute("name").value()), doc.device.name);
  EXPECT_EQ(std::string(device.attribute("id").value()), "A&B");
  EXPECT_FALSE(device.child("Data"));
  EXPECT_EQ(std::distance(device.children("Session").begin(), device.children("Session").end()), 2);
  EXPECT_STREQ(device.child("Status").child("GPRS").attribute("eXfer").value(), "1");
  EXPECT_STREQ(device.child("Configuration").child("Measurement").child("Ports").child("Port").attribute("depth").value(),
               "2.5");
}

TEST(Lgx20Writer, DataWithoutRecordsIsAnEmptyElementAndScansMayBeGiven) {
  Lgx20Document doc = test::typicalDocument();
  doc.data = makeLgx20Data("SI 3.0", {}, 9);
  doc.data->scans = 0;
  const std::string text = writeLgx20(doc);
  EXPECT_NE(text.find("\t\t<Data datatype=\"SI 3.0\" scans=\"0\" start=\"0\" stop=\"0\" rid=\"9\"/>\n"), std::string::npos);
  // With this datatype a record that has no values is refused.
  EXPECT_THROW(makeLgx20Data("IM 1.0", {{0, {}}}, 1), LgxError);
}

}  // namespace
}  // namespace orvakit::lgx
