/*
 * Turns a TOML file into a Config by looking up each section and key in a table of setters. A
 * setter reads its node, checks it and stores the value in the Config; a Reader supplies the text
 * and endpoint conversions and raises the errors with file, line and key. Loading starts from the
 * defaults, so a setting absent from the file keeps its built-in value. The first bad entry ends
 * the load with an exception, and no partly filled Config reaches the caller.
 */
#include "orvakit/platform/files.h"
#include "orvakit/util/config.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <functional>
#include <map>
#include <string_view>

namespace orvakit {
namespace fs = std::filesystem;

namespace {

// Compares against ASCII ranges rather than calling isalnum, whose answer depends on the locale
// and which must not be given a negative char.
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A scan of its own rather than a regular expression: the library's matcher recurses once per
// character and a long setting would end the program with a stack overflow.
bool isEndpointForm(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme)) return false;
  url.remove_prefix(scheme.size());
  const size_t colon = url.find(':');
  const std::string_view host = url.substr(0, colon);
  // The emptiness test has to come first, as front() and back() need at least one character. A
  // host such as "-data" or "data." is refused here.
  if (host.empty() || !isAsciiAlnum(host.front()) || !isAsciiAlnum(host.back())) return false;
  for (const char c : host) {
    // Refusing other characters is what keeps out "user@host", a path after a slash, a query and
    // blanks.
    if (!isAsciiAlnum(c) && c != '.' && c != '-') return false;
  }
  if (colon == std::string_view::npos) return true;
  const std::string_view port = url.substr(colon + 1);
  // At most five digits keeps the value at 99999 or less, so the sum below cannot overflow; the
  // last comparison then refuses 65536 to 99999. A colon with nothing after it is refused too.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

class Reader {
 public:
  explicit Reader(fs::path file) : file_(std::move(file)) {}

  // Does not return, so callers can use the checked value right after the call without a branch of
  // their own.
  [[noreturn]] void fail(const toml::node& node, const std::string& key, const std::string& problem) const {
    throw ConfigError(fmt::format("{}:{}: setting '{}': {}", file_.string(), node.source().begin.line, key, problem));
  }

  std::string text(const toml::node& node, const std::string& key) const {
    // value_exact makes no conversions: a number or a boolean written without quotes is refused
    // rather than turned into text.
    auto value = node.value_exact<std::string>();
    if (!value) fail(node, key, "must be a text in double quotes");
    return *value;
  }

  std::vector<std::string> texts(const toml::node& node, const std::string& key) const {
    const toml::array* array = node.as_array();
    if (!array) fail(node, key, "must be a list of texts");
    std::vector<std::string> values;
    // An element that is not a text fails with the list's key but with the element's own line. An
    // empty list is accepted and gives an empty vector, which replaces the default entries.
    for (const auto& element : *array) values.push_back(text(element, key));
    return values;
  }

  // "https://", a host name or IPv4 address, and optionally ":" and a port: nothing else (no
  // user name, password, path, blank or other character that would change where requests go).
  std::string endpointUrl(const toml::node& node, const std::string& key) const {
    std::string url = text(node, key);
    if (!isEndpointForm(url))
      fail(node, key, "must be \"https://\" followed by a host and optionally \":\" and a port, nothing else");
    return url;
  }

 private:
  fs::path file_;
};

using Setter = std::function<void(Config&, const Reader&, const toml::node&, const std::string&)>;

// Makes a setter for a plain text field. The member pointer is captured by value, since the setter
// lives on in the table after this call returns.
Setter textOf(std::string Config::*field) {
  return [field](Config& c, const Reader& r, const toml::node& n, const std::string& k) { c.*field = r.text(n, k); };
}

Setter wholeNumberOf(int HealthLimits::*field, int low, int high) {
  return [=](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
    auto value = n.value<int64_t>();
    // The range is checked on the 64-bit value, before the cast to int, so a huge number is
    // refused instead of being cut down to one that fits.
    if (!value || *value < low || *value > high) r.fail(n, k, fmt::format("must be a whole number from {} to {}", low, high));
    c.health.*field = static_cast<int>(*value);
  };
}

Setter hoursOf(double HealthLimits::*field) {
  return [=](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
    // value() converts where nothing is lost, so 6 is accepted as well as 6.0.
    auto hours = n.value<double>();
    // Written as a negated range so that TOML's nan fails as well: its comparisons are false, and
    // a test for below 1 or above 8760 would let it through.
    if (!hours || !(*hours >= 1 && *hours <= 24 * 365)) r.fail(n, k, "must be a number of hours from 1 to 8760");
    c.health.*field = *hours;
  };
}

// Section name to key to setter, built on the first call and kept for the rest of the run. A key
// that is not listed here makes the load fail, so a new Config field can be set from the file only
// after it gets an entry.
const std::map<std::string, std::map<std::string, Setter>>& settings() {
  static const std::map<std::string, std::map<std::string, Setter>> table = {
      {"service",
       {{"default_endpoint", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.defaultEndpoint.url = r.endpointUrl(n, k);
         }},
        {"default_label", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.defaultEndpoint.label = r.text(n, k);
         }},
        {"test_endpoint", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.testEndpoint.url = r.endpointUrl(n, k);
         }},
        {"test_label", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.testEndpoint.label = r.text(n, k);
         }},
        {"request_timeout", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           auto seconds = n.value<double>();
           // As with the hours, the negated range also refuses nan.
           if (!seconds || !(*seconds >= 1 && *seconds <= 3600)) r.fail(n, k, "must be a number of seconds from 1 to 3600");
           c.requestTimeoutSeconds = *seconds;
         }},
        {"ca_bundle", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.caBundle = platform::pathFromUtf8(r.text(n, k));
           // An empty text is let through before the file test, because it selects the embedded
           // bundle. A relative path is looked up from the current directory, not from the folder
           // of the configuration file.
           if (!c.caBundle.empty() && !fs::is_regular_file(c.caBundle)) r.fail(n, k, "no such file: " + c.caBundle.string());
         }}}},
      {"maker",
       {{"site", textOf(&Config::makerSite)},
        {"site_scheme", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.makerSiteScheme = r.text(n, k);
           // The value is stored before it is checked; that does no harm, as fail() throws and
           // loadConfigFile's Config is dropped with it.
           if (c.makerSiteScheme != "https" && c.makerSiteScheme != "http") r.fail(n, k, "must be \"https\" or \"http\"");
         }},
        {"feedback_host", textOf(&Config::feedbackHost)},
        {"version_finder_host", textOf(&Config::versionFinderHost)},
        {"support_email", textOf(&Config::supportEmail)},
        {"address", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.makerAddress = r.texts(n, k);
         }},
        {"telephone", textOf(&Config::makerTelephone)},
        {"rights_notice", textOf(&Config::rightsNotice)},
        {"support_page", textOf(&Config::supportPage)},
        {"download_page", textOf(&Config::downloadPage)}}},
      {"probe",
       {{"hosts", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           c.probeHosts = r.texts(n, k);
         }},
        {"endpoint_check_host", textOf(&Config::endpointProbeHost)}}},
      {"companion",
       {{"program", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           // The path is taken as it is: unlike the certificate bundle, a missing program does not
           // fail the load.
           c.companionProgram = platform::pathFromUtf8(r.text(n, k));
         }}}},
      {"instance",
       {{"port", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           auto port = n.value<int64_t>();
           // Ports below 1024 usually need special rights on Unix systems. The upper limit also
           // makes the cast to unsigned short lossless.
           if (!port || *port < 1024 || *port > 65535) r.fail(n, k, "must be a port number from 1024 to 65535");
           c.instancePort = static_cast<unsigned short>(*port);
         }},
        {"handover_timeout", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           auto seconds = n.value<double>();
           if (!seconds || !(*seconds >= 1 && *seconds <= 300)) r.fail(n, k, "must be a number of seconds from 1 to 300");
           c.handOverTimeoutSeconds = *seconds;
         }}}},
      {"health",
       {{"battery_warning", wholeNumberOf(&HealthLimits::batteryWarningPercent, 0, 100)},
        {"battery_critical", wholeNumberOf(&HealthLimits::batteryCriticalPercent, 0, 100)},
        {"silent_spacings", wholeNumberOf(&HealthLimits::silentSpacings, 1, 1000)},
        {"silent_warning_hours", hoursOf(&HealthLimits::silentWarningHours)},
        {"silent_critical_hours", hoursOf(&HealthLimits::silentCriticalHours)},
        {"failed_cycles_warning", wholeNumberOf(&HealthLimits::failedCyclesWarning, 1, 1000)},
        {"failed_cycles_critical", wholeNumberOf(&HealthLimits::failedCyclesCritical, 1, 1000)}}},
      {"log",
       {{"level", [](Config& c, const Reader& r, const toml::node& n, const std::string& k) {
           auto level = n.value<int64_t>();
           if (!level || *level < 0 || *level > 9) r.fail(n, k, "must be a whole number from 0 to 9");
           c.logLevel = static_cast<int>(*level);
         }}}},
  };
  return table;
}

}  // namespace

std::string endpointHost(const std::string& url) {
  const size_t scheme = url.find("://");
  return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

Config loadConfigFile(const fs::path& file) {
  // Also refuses a folder of that name, before the parser is asked to open it.
  if (!fs::is_regular_file(file)) throw ConfigError(fmt::format("{}: no such configuration file", file.string()));
  toml::table document;
  try {
    document = toml::parse_file(file.string());
  } catch (const toml::parse_error& error) {
    // Turned into ConfigError so that callers meet one type for syntax errors and bad settings
    // alike.
    throw ConfigError(fmt::format("{}:{}: {}", file.string(), error.source().begin.line, error.description()));
  }
  Config config;
  Reader reader(file);
  // The table is walked in key order, not in the order of the file, so of several bad settings the
  // one reported need not be the topmost.
  for (const auto& [sectionKey, sectionNode] : document) {
    const std::string section(sectionKey.str());
    auto known = settings().find(section);
    const toml::table* entries = sectionNode.as_table();
    // A key written outside a section lands here as well, since its node is not a table. Past this
    // line both `known` and `entries` can be used.
    if (known == settings().end() || !entries) reader.fail(sectionNode, section, "unknown section");
    for (const auto& [key, node] : *entries) {
      // The full name, such as "log.level", is for messages only; the lookup uses the bare key.
      const std::string name = section + "." + std::string(key.str());
      auto setter = known->second.find(std::string(key.str()));
      if (setter == known->second.end()) reader.fail(node, name, "unknown setting");
      setter->second(config, reader, node, name);
    }
  }
  return config;
}

Config loadConfig(const std::optional<fs::path>& explicitFile, const fs::path& applicationFolder) {
  if (explicitFile) return loadConfigFile(*explicitFile);
  const fs::path inFolder = applicationFolder / kConfigFileName;
  // Tests for existence only, so a folder of that name leads to an error from loadConfigFile
  // instead of being passed over in favour of the defaults.
  if (fs::exists(inFolder)) return loadConfigFile(inFolder);
  return Config{};
}

}  // namespace orvakit
