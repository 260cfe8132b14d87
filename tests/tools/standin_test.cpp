// The stand-in data service answers as the real one does; the program's tests rely on it.
#include <pugixml.hpp>

#include "../net/net_test_fixture.h"

namespace orvakit {
namespace {

using lg4c::test::StandIn;
using ::testing::HasSubstr;

class StandInTest : public NetTest {
 protected:
  StandIn service{{"server", kTestDevices, {"--now", "3600"}}};

  pugi::xml_document download(const FormFields& changes) {
    FormFields form = downloadForm();
    for (const auto& [key, value] : changes) form[key] = value;
    if (!changes.count("time")) form.erase("time");
    pugi::xml_document document;
    const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", form);
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(document.load_string(result.body.c_str(), pugi::parse_default | pugi::parse_doctype));
    return document;
  }
};

TEST_F(StandInTest, DownloadsFromATimeOrARecordId) {
  struct Case {
    FormFields form;
    const char* scans;  // nullptr: no Data element
    const char* rid;
  };
  const std::vector<Case> cases = {
      {{{"time", "946684800"}}, "12", "12"},  // from the first record on
      {{{"time", "946686300"}}, "7", "12"},   // from 00:25, the sixth record
      {{{"mrid", "10"}}, "3", "12"},
      {{{"mrid", "13"}}, nullptr, nullptr},  // nothing new
  };
  for (const Case& c : cases) {
    const auto document = download(c.form);
    const auto device = document.child("AQVIO_Devices").child("Device");
    EXPECT_STREQ(device.attribute("id").value(), "4C000123");
    EXPECT_FALSE(device.child("Status").attribute("batt").empty());
    const auto data = device.child("Data");
    if (!c.scans) {
      EXPECT_TRUE(data.empty());
      continue;
    }
    EXPECT_STREQ(data.attribute("scans").value(), c.scans);
    EXPECT_STREQ(data.attribute("rid").value(), c.rid);
  }
}

TEST_F(StandInTest, WrongAccountOrDeviceIsRefused) {
  EXPECT_EQ(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm("Dev1ce-Secret-42", "4C000000")).status, 400);
  FormFields form = downloadForm();
  form["userpass"] = "not-the-password";
  EXPECT_EQ(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", form).status, 401);
}

TEST_F(StandInTest, AccountRegistration) {
  struct Case {
    std::string email, password;
    int status;
  };
  for (const Case& c : {Case{"new@example.org", "abc", 400}, Case{"new@example.org", "has blank", 401},
                        Case{"new@example.org", "Good-Pass-1", 201}, Case{"new@example.org", "Good-Pass-1", 202},
                        Case{"new@example.org", "Other-Pass-2", 401}, Case{"grower@example.org", "Acc0unt-Secret-77", 202}}) {
    const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/userid.cgi",
                                               {{"email", c.email}, {"userpass", c.password}, {"name", "A Grower"}});
    EXPECT_EQ(result.status, c.status) << c.email << " " << c.password;
  }
  // A registered account may download.
  FormFields form = downloadForm();
  form["email"] = "new@example.org";
  form["userpass"] = "Good-Pass-1";
  EXPECT_EQ(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", form).status, 200);
  EXPECT_THAT(lg4c::test::readFile(service.stateFolder() / "accounts.tsv"), ::testing::Not(HasSubstr("Good-Pass-1")));
}

TEST_F(StandInTest, BrokenDocuments) {
  service.setFault("malformed");
  pugi::xml_document document;
  ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
  EXPECT_EQ(result.status, 200);
  EXPECT_FALSE(document.load_string(result.body.c_str()));
  service.setFault("no-device");
  result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
  ASSERT_TRUE(document.load_string(result.body.c_str(), pugi::parse_default | pugi::parse_doctype));
  EXPECT_TRUE(document.child("AQVIO_Devices").child("Device").empty());
}

TEST_F(StandInTest, WebSiteServesVersionsAndKeepsFeedback) {
  EXPECT_THAT(lg4c::test::httpGet(service.httpPort, "/versionfinder/LG4CDownloaderUtility.txt"),
              ::testing::StartsWith("1.4.617 http://"));
  lg4c::test::writeFile(temp / "note.txt", "attached text");
  const auto posted = lg4c::test::runCommand("curl -s -F Name=Grower -F Comments='It works' -F note.txt=@" +
                                             (temp / "note.txt").string() + " http://" + service.siteHost() +
                                             "/php-bin/app_feedback.php");
  EXPECT_EQ(posted.output, "Script Completed");
  const std::string kept = lg4c::test::readFile(service.stateFolder() / "feedback" / "1" / "fields.txt");
  EXPECT_THAT(kept, HasSubstr("Name: Grower\n"));
  EXPECT_THAT(kept, HasSubstr("Comments: It works\n"));
  EXPECT_EQ(lg4c::test::readFile(service.stateFolder() / "feedback" / "1" / "file-note.txt"), "attached text");
}

TEST(StandInProgram, HelpListsEveryOption) {
  const auto help = lg4c::test::runCommand(std::string(LG4C_STANDIN) + " --help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--cert", "--key", "--https-port", "--http-port", "--devices", "--state", "--now", "--fault",
                             "--slow-seconds", "--lifetime", "redirect-http", "no-device"})
    EXPECT_THAT(help.output, HasSubstr(option));
}

TEST(StandInProgram, StopsWhenItsLifetimeEnds) {
  const auto certificates = lg4c::test::testCertificates();
  const auto run = lg4c::test::runCommand(std::string(LG4C_STANDIN) + " --cert " + (certificates / "server.crt").string() +
                                          " --key " + (certificates / "server.key").string() +
                                          " --https-port 0 --http-port 0 --lifetime 0.2");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.output, HasSubstr("ready https="));
}

}  // namespace
}  // namespace orvakit
