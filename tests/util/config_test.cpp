#include "orvakit/util/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace orvakit {
namespace {

using ::testing::HasSubstr;

class ConfigTest : public lg4c::test::IsolatedTest {
 protected:
  std::filesystem::path write(const std::string& content) {
    const auto file = temp / "settings.toml";
    lg4c::test::writeFile(file, content);
    return file;
  }
};

TEST_F(ConfigTest, DefaultsWhenNoFileExists) {
  const Config config = loadConfig(std::nullopt, temp / "app");
  EXPECT_EQ(config.defaultEndpoint.url, "https://data.orvane.com");
  EXPECT_EQ(config.probeHosts.size(), 4u);
  EXPECT_EQ(config.probeHosts.front(), config.makerSite);
  EXPECT_EQ(config.makerSiteUrl(), "https://www.orvane.com");
  EXPECT_TRUE(config.caBundle.empty());
}

TEST_F(ConfigTest, FileInTheApplicationFolderOverridesDefaults) {
  lg4c::test::writeFile(temp / "app" / kConfigFileName,
                        "[service]\ndefault_endpoint = \"https://127.0.0.1:8443\"\ndefault_label = \"local\"\n"
                        "[probe]\nhosts = [\"127.0.0.1:8080\"]\n[maker]\nsite_scheme = \"http\"\n"
                        "address = [\"1 Field Road\", \"Farmville\"]\ntelephone = \"Tel: 1\"\nrights_notice = \"(c) us\"\n");
  const Config config = loadConfig(std::nullopt, temp / "app");
  EXPECT_EQ(config.defaultEndpoint.url, "https://127.0.0.1:8443");
  EXPECT_EQ(config.defaultEndpoint.label, "local");
  EXPECT_EQ(config.testEndpoint.url, "https://test.orvane.com");
  EXPECT_EQ(config.probeHosts, std::vector<std::string>{"127.0.0.1:8080"});
  EXPECT_EQ(config.makerSiteUrl(), "http://www.orvane.com");
  EXPECT_EQ(config.makerAddress, (std::vector<std::string>{"1 Field Road", "Farmville"}));
  EXPECT_EQ(config.makerTelephone, "Tel: 1");
  EXPECT_EQ(config.rightsNotice, "(c) us");
  lg4c::test::writeFile(temp / "app" / kConfigFileName, "[service]\nrequest_timeout = 5\n");
  EXPECT_EQ(loadConfig(std::nullopt, temp / "app").requestTimeoutSeconds, 5.0);
  lg4c::test::writeFile(temp / "app" / kConfigFileName, "[instance]\nport = 50123\nhandover_timeout = 2.5\n");
  const Config instance = loadConfig(std::nullopt, temp / "app");
  EXPECT_EQ(instance.instancePort, 50123);
  EXPECT_EQ(instance.handOverTimeoutSeconds, 2.5);
}

TEST_F(ConfigTest, ExplicitFileWinsAndMustExist) {
  const auto file = write("[maker]\nsupport_email = \"help@example.org\"\n");
  lg4c::test::writeFile(temp / "app" / kConfigFileName, "[maker]\nsupport_email = \"other@example.org\"\n");
  EXPECT_EQ(loadConfig(file, temp / "app").supportEmail, "help@example.org");
  try {
    loadConfig(temp / "absent.toml", temp / "app");
    FAIL() << "a missing --config file was accepted";
  } catch (const ConfigError& error) {
    EXPECT_THAT(error.what(), HasSubstr("absent.toml"));
  }
}

TEST_F(ConfigTest, BadSettingsNameFileLineAndKey) {
  struct Case {
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"[service]\n\ndefault_endpoint = \"http://data.example\"\n", ":3: setting 'service.default_endpoint'"},
      {"[service]\ntest_endpoint = \"https://host/path\"\n", ":2: setting 'service.test_endpoint'"},
      {"[maker]\nsite = \"x\"\nsupport_mail = \"typo\"\n", ":3: setting 'maker.support_mail': unknown setting"},
      {"[probes]\nhosts = []\n", "setting 'probes': unknown section"},
      {"[probe]\nhosts = \"one host\"\n", ":2: setting 'probe.hosts': must be a list of texts"},
      {"[probe]\nendpoint_check_host = 5\n", ":2: setting 'probe.endpoint_check_host': must be a text"},
      {"[maker]\nsite_scheme = \"ftp\"\n", ":2: setting 'maker.site_scheme'"},
      {"[service]\nca_bundle = \"/no/such/bundle.crt\"\n", "setting 'service.ca_bundle': no such file"},
      {"[service\n", "settings.toml:1:"},
      {"[service]\nrequest_timeout = 0\n", ":2: setting 'service.request_timeout': must be a number of seconds"},
      {"[service]\nrequest_timeout = nan\n", ":2: setting 'service.request_timeout': must be a number of seconds"},
      {"[service]\nrequest_timeout = 0.001\n", ":2: setting 'service.request_timeout': must be a number of seconds"},
      {"[service]\nrequest_timeout = 3601\n", ":2: setting 'service.request_timeout': must be a number of seconds"},
      {"[service]\ndefault_endpoint = \"https://data example.com\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://user:secret@data.example\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://data.example:99999\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://data.example?x=1\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://-data.example\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://data.example:\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://data.example:8a\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://data.example:65536\"\n", ":2: setting 'service.default_endpoint'"},
      {"[service]\ndefault_endpoint = \"https://\"\n", ":2: setting 'service.default_endpoint'"},
      {"[instance]\nport = 80\n", ":2: setting 'instance.port': must be a port number"},
      {"[instance]\nport = 70000\n", ":2: setting 'instance.port': must be a port number"},
      {"[instance]\nhandover_timeout = 0\n", ":2: setting 'instance.handover_timeout': must be a number of seconds"},
  };
  for (const Case& c : cases) {
    const auto file = write(c.content);
    try {
      loadConfigFile(file);
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const ConfigError& error) {
      EXPECT_THAT(error.what(), HasSubstr(file.string())) << c.content;
      EXPECT_THAT(error.what(), HasSubstr(c.expected)) << c.content;
    }
  }
}

TEST(EndpointHost, IsTheUrlWithoutItsScheme) {
  EXPECT_EQ(endpointHost("https://data.orvane.com"), "data.orvane.com");
  EXPECT_EQ(endpointHost("https://127.0.0.1:8443"), "127.0.0.1:8443");
  EXPECT_EQ(endpointHost("http://127.0.0.1:8080"), "127.0.0.1:8080");  // refused by requests, named whole
  EXPECT_EQ(endpointHost("https://"), "");
}

// Endpoints of any length are judged without running out of stack: a host of any length has the
// form, a port of more than five digits has not.
TEST_F(ConfigTest, EndpointsOfAnyLengthAreJudged) {
  for (size_t length = 1; length <= 1'000'000; length *= 10) {
    SCOPED_TRACE(length);
    const std::string host(length, 'a');
    Config config = loadConfigFile(write("[service]\ndefault_endpoint = \"https://" + host + "\"\n"));
    EXPECT_EQ(config.defaultEndpoint.url.size(), length + 8);
    const std::string port = "https://data.example:" + std::string(length, '1');
    if (length <= 5) {
      EXPECT_EQ(loadConfigFile(write("[service]\ntest_endpoint = \"" + port + "\"\n")).testEndpoint.url, port);
    } else {
      EXPECT_THROW(loadConfigFile(write("[service]\ntest_endpoint = \"" + port + "\"\n")), ConfigError);
    }
    EXPECT_THROW(loadConfigFile(write("[service]\ntest_endpoint = \"https://" + host + "/\"\n")), ConfigError);
  }
}

}  // namespace
}  // namespace orvakit
