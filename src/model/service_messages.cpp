#include "model/service_messages.h"

#include "orvakit/util/text.h"

namespace lg4c {
namespace {

const char* kMaintenance = "The server is down for scheduled maintainence. Please try again later.";

struct AccountField {
  const char* key;
  const char* label;
  size_t maximum;
};
const std::vector<AccountField> kAccountFields = {
    {"email", "Email", 38},        {"password", "Password", 38}, {"name", "Name", 38},
    {"company", "Company Name", 80}, {"add1", "Address 1", 38},  {"add2", "Address 2", 38},
    {"city", "City", 20},          {"state", "State", 20},      {"zip", "Zip/Area Code", 10},
    {"country", "Country", 80},    {"phone", "Phone", 20},      {"mobile", "Mobile", 20}};

std::string valueOf(const RequestMap& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? "" : found->second;
}

// Something, "@", something, ".", and two characters or more, on one line. Scanned rather than
// matched with a regular expression: the library's matcher recurses once per character and a long
// entry would end the program with a stack overflow.
bool looksLikeEmail(std::string_view email) {
  if (email.find_first_of("\r\n") != std::string_view::npos) return false;
  const size_t at = email.find('@', 1);
  const size_t dot = email.size() < 3 ? std::string_view::npos : email.rfind('.', email.size() - 3);
  return at != std::string_view::npos && dot != std::string_view::npos && dot >= at + 2;
}

}  // namespace

std::string subscriptionFailureMessage(int status) {
  switch (status) {
    case 200:
    case 204:
      return "There was an error writing to the database. Please try again.\nIf the error persists, please contact "
             "Orvane Devices.";
    case 400:
    case 401:
      return "This Device ID and Password pair are invalid. Please double check your values and try again.\n\nIf this "
             "error persists, contact the LG4C owner.\nIf you are the device owner, please contact Orvane Devices for "
             "assistance.";
    case 503: return kMaintenance;
    default:
      return "There appears to be a problem with your connection to the server.\n\nDouble check your connection to the "
             "Internet, then try again later.\n\nIf the error persists, please contact Orvane Devices.";
  }
}

std::string accountFailureMessage(int status) {
  switch (status) {
    case 400: return "Password must be at least 8 characters.";
    case 401: return "Invalid Password.\nPlease double check your input. Contact Orvane Devices if error persists.";
    case 500:
      return "There was a network error. Double check that you\nhave an functioning connection to the "
             "Internet.\n\nPlease try again.\n\nIf this error persists, please contact Orvane Devices.";
    case 503: return kMaintenance;
    default:
      return "An unknown error occured. Double check your connection to the Internet.\n\nPlease try again.\n\nIf this "
             "error persists, please contact Orvane Devices.";
  }
}

std::optional<std::string> checkSubscriptionEntry(const std::string& deviceId, const std::string& password) {
  const size_t passwordLength = orvakit::utf8Length(password);
  if (passwordLength < 8 || passwordLength > 16)
    return "Valid Password Needed.\n\nDevice Password needs to be between eight(8) and sixteen (16) characters";
  if (orvakit::utf8Length(deviceId) != 8) return "Valid Device ID Needed.\n\nDevice ID needs to be exactly eight(8) characters long.";
  return std::nullopt;
}

std::vector<std::string> checkAccountEntry(const RequestMap& account) {
  std::vector<std::string> warnings;
  for (const auto& field : kAccountFields) {
    if (orvakit::utf8Length(valueOf(account, field.key)) > field.maximum) {
      warnings.push_back(std::string("Improper length ") + field.label + ". " + field.label + " field will be at most " +
                         std::to_string(field.maximum) + " characters long.");
      break;
    }
  }
  for (const char* key : {"email", "password", "name", "company"}) {
    if (valueOf(account, key).empty()) {
      const auto& field = *std::find_if(kAccountFields.begin(), kAccountFields.end(),
                                        [&](const AccountField& f) { return std::string(f.key) == key; });
      warnings.push_back(std::string(field.label) + " is required.");
      break;
    }
  }
  if (orvakit::utf8Length(valueOf(account, "password")) < 8) warnings.push_back("Password must be at least 8 characters.");
  if (!looksLikeEmail(valueOf(account, "email"))) warnings.push_back("Email must be a valid email address");
  return warnings;
}

}  // namespace lg4c
