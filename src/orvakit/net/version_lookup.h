#pragma once
// Which program or firmware version the maker's site publishes as the newest, and where to get it.
#include <string>
#include <utility>
#include <vector>

namespace orvakit {

using Version = std::vector<int>;

// Where the version-finder files live and what to answer when a lookup fails.
struct VersionFinderSite {
  std::string host;          // fetched as http://<host>/versionfinder/...
  std::string supportPage;   // default URL of the program lookup
  std::string downloadPage;  // default URL of the firmware lookups
};

class VersionLookup {
 public:
  explicit VersionLookup(VersionFinderSite site);

  // "/versionfinder/<short name>Utility.txt": ([1, 4, 620], URL), or ([0, 0, 0], support page).
  std::pair<Version, std::string> getLatestUtilityVersion(const std::string& shortName) const;
  // "/versionfinder/<short name>Firmware.txt": the same form; default: the download page.
  std::pair<Version, std::string> getLatestFirmwareVersion(const std::string& shortName) const;
  // "/versionfinder/<short name>-Firmware.html": (revision, URL); default (0, download page).
  std::pair<int, std::string> getLatestFirmwareVersionAqvio(const std::string& shortName = "LG4") const;

 private:
  VersionFinderSite site_;
};

// Parsing of the version-finder lines; each fails with std::invalid_argument.
std::pair<Version, std::string> parseVersionLine(const std::string& text);
std::pair<int, std::string> parseRevisionLine(const std::string& text);

}  // namespace orvakit
