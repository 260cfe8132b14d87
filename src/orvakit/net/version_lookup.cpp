/*
 * Fetches short text answers over plain http and parses them into a version or revision with an
 * address to get it from. Each lookup passes the result of fetch to a parser, and both report
 * trouble by throwing. The lookup catches that, prints the reason to the console and returns zeros
 * with a fallback page, so its caller recognises a failure by the zeros and not by an exception.
 */
#include "orvakit/net/version_lookup.h"

#include <charconv>
#include <sstream>
#include <stdexcept>

#include "orvakit/net/http.h"
#include "orvakit/net/service_client.h"
#include "orvakit/util/console.h"
#include "orvakit/util/text.h"

namespace orvakit {
namespace {

// Keeps empty pieces: "1..2" gives "1", "" and "2", and a text without the separator gives itself,
// so the result has at least one element.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

int wholeNumber(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12a" is caught by the end check; a
  // number too large for int sets `error`. A leading minus is accepted.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw net::NetError("not a whole number: " + text);
  return value;
}

// Only web addresses are offered to the user as a download location.
std::string webAddress(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    throw net::NetError("not a web address: " + url);
  return url;
}

std::string fetch(const std::string& host, const std::string& path) {
  net::HttpRequest request;
  request.url = "http://" + host + path;
  request.userAgent = userAgent();
  request.timeoutSeconds = defaultConnectionTimeout();
  const net::HttpResponse response = net::perform(request);
  // Checked before the status, which is 0 without an answer and would otherwise be reported as
  // "HTTP Error 0".
  if (!response.responded)
    throw net::NetError(std::string(net::failureKindName(response.failure.kind)) + ": " + response.failure.message);
  if (response.status < 200 || response.status > 299)
    throw net::NetError("HTTP Error " + std::to_string(response.status));
  // A body cut short could still parse, with a shortened address, so it is refused here.
  if (!response.bodyComplete) throw net::NetError(response.failure.message);
  return response.body;
}

}  // namespace

std::pair<Version, std::string> parseVersionLine(const std::string& text) {
  const auto parts = split(trim(text), ' ');
  // Exactly one blank must separate the two: a second one makes an empty third part and fails.
  // "1.4.620" before the blank becomes {1, 4, 620}, with no fixed count of numbers.
  if (parts.size() != 2) throw net::NetError("expected a version and an address: " + text);
  Version version;
  for (const auto& number : split(parts[0], '.')) version.push_back(wholeNumber(number));
  return {version, webAddress(parts[1])};
}

std::pair<int, std::string> parseRevisionLine(const std::string& text) {
  std::istringstream words(trim(text));
  std::string revision, url, extra;
  // Reads by words, so unlike parseVersionLine it takes any run of blanks or line breaks between
  // the two; a third word fails.
  if (!(words >> revision >> url) || (words >> extra))
    throw net::NetError("expected a revision and an address: " + text);
  return {wholeNumber(revision), webAddress(url)};
}

VersionLookup::VersionLookup(VersionFinderSite site) : site_(std::move(site)) {}

std::pair<Version, std::string> VersionLookup::getLatestUtilityVersion(const std::string& shortName) const {
  try {
    return parseVersionLine(fetch(site_.host, "/versionfinder/" + shortName + "Utility.txt"));
  } catch (const std::exception& error) {
    console("Could not find latest utility version:", error.what());
    return {{0, 0, 0}, site_.supportPage};
  }
}

std::pair<Version, std::string> VersionLookup::getLatestFirmwareVersion(const std::string& shortName) const {
  try {
    return parseVersionLine(fetch(site_.host, "/versionfinder/" + shortName + "Firmware.txt"));
  } catch (const std::exception& error) {
    console("Could not find latest firmware version:", error.what());
    return {{0, 0, 0}, site_.downloadPage};
  }
}

std::pair<int, std::string> VersionLookup::getLatestFirmwareVersionAqvio(const std::string& shortName) const {
  try {
    return parseRevisionLine(fetch(site_.host, "/versionfinder/" + shortName + "-Firmware.html"));
  } catch (const std::exception& error) {
    console("Could not find latest firmware version:", error.what());
    return {0, site_.downloadPage};
  }
}

}  // namespace orvakit
