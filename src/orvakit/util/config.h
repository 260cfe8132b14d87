#pragma once
// The program's configuration: built-in defaults, overridden by a TOML file in the application
// folder ("lg4c-downloader.toml") or by the file given with --config.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvakit/util/errors.h"

namespace orvakit {

struct Endpoint {
  std::string url;    // "https://" and a host (and port), no path
  std::string label;  // the host as the user sees it
};

// The host (and port) of an endpoint's URL: the URL without its scheme ("https://", or another
// that a stored subscription may name, which requests then refuse). Saved documents are named
// after it.
std::string endpointHost(const std::string& url);

// When a logger's health turns to a warning or a critical state (see the model's health).
struct HealthLimits {
  int batteryWarningPercent = 20;   // battery at or below
  int batteryCriticalPercent = 10;
  int silentSpacings = 3;           // no new record for this many of the logger's spacings...
  double silentWarningHours = 6;    // ...and at least this long: a warning
  double silentCriticalHours = 48;  // no new record for this long: critical
  int failedCyclesWarning = 2;      // failed downloads in a row
  int failedCyclesCritical = 5;
  bool operator==(const HealthLimits&) const = default;
};

struct Config {
  Endpoint defaultEndpoint{"https://data.orvane.com", "data.orvane.com"};
  Endpoint testEndpoint{"https://test.orvane.com", "test.orvane.com"};
  std::string supportEmail = "support@orvane.com";
  // The maker's contact block and rights notice, as the about boxes show them.
  std::vector<std::string> makerAddress{"Orvane Devices, 1450 NE Orchard Way", "Pullman, WA 99163 USA"};
  std::string makerTelephone = "Tel: +1 509 555 0142   Fax: +1 509 555 0143";
  std::string rightsNotice = "Copyright (c) Orvane Devices.\nAll rights reserved.";
  std::string makerSite = "www.orvane.com";  // host of the maker's web site
  std::string makerSiteScheme = "https";
  std::string feedbackHost = "www.orvane.com";       // host of the feedback script
  std::string versionFinderHost = "www.orvane.com";  // version-finder files, plain HTTP
  std::string supportPage = "https://www.orvane.com/support";
  std::string downloadPage = "https://www.orvane.com/downloads";
  // Reachability probe: the maker's site, then well-known public hosts.
  std::vector<std::string> probeHosts{"www.orvane.com", "www.debian.org", "www.wikipedia.org", "www.gnu.org"};
  // Host probed when an endpoint fails, to tell "endpoint down" from "no internet".
  std::string endpointProbeHost = "www.debian.org";
  // How long a download waits for the service to connect or to send more (seconds).
  double requestTimeoutSeconds = 60;
  // Certificate authorities trusted for the data service; empty means the embedded bundle.
  std::filesystem::path caBundle;
  // The companion program on systems without a registry; empty when not installed.
  std::filesystem::path companionProgram;
  // The single-instance lock: the loopback port, and how long a later start waits for the running
  // one to answer before it says that the program is already running.
  unsigned short instancePort = 45667;
  double handOverTimeoutSeconds = 30;
  // The log's level: 0 writes what happened and what failed; 1 (kDebugLogLevel) adds the
  // diagnostic dumps of requests, documents and cooking.
  int logLevel = 0;
  // The configuration's [health] table; the store's settings (the Preferences) override it.
  HealthLimits health;

  std::string makerSiteUrl() const { return makerSiteScheme + "://" + makerSite; }
};

// A setting that cannot be used. The message names the file, the line and the key.
class ConfigError : public UtilError {
 public:
  using UtilError::UtilError;
};

inline constexpr const char* kConfigFileName = "lg4c-downloader.toml";

// Reads `file` over the defaults. Fails with ConfigError for a missing file, a malformed
// file, an unknown key or a value of the wrong kind.
Config loadConfigFile(const std::filesystem::path& file);
// The configuration of this run: `explicitFile` when given (it must exist), else the file in
// `applicationFolder` when there is one, else the defaults.
Config loadConfig(const std::optional<std::filesystem::path>& explicitFile,
                  const std::filesystem::path& applicationFolder);

}  // namespace orvakit
