/*
 * Turns the outcome of a request to the service, a transport failure or an HTTP status, into the
 * sentence the user reads, and checks what was typed into the forms. Downloads pass through
 * classifyAnswer and classifyRequest to a RequestProblem, which downloadFailureText puts into
 * words; enrollment, account and password requests are worded from the raw status instead. Both
 * ways look at the transport failure before the status, which means something only once an answer
 * has arrived. They share connectionClause, whose bare clause each caller capitalises, extends or
 * closes as its text needs. No state is kept between calls.
 */
#include "model/service_messages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "orvakit/util/text.h"

namespace lg4c {
namespace {

using orvakit::net::FailureKind;

const char* kMaintenance = "The server is down for scheduled maintenance. Please try again later.";

// `key` finds the entry in the request map and `label` is what the warnings call it. `maximum` is
// compared with utf8Length, not with the string's size in bytes.
struct AccountField {
  const char* key;
  const char* label;
  size_t maximum;
};
// The order matters: checkAccountEntry reports only the first field that is over its limit. The
// keys it requires must stay in this table, because it takes their labels from here and counts on
// finding them.
const std::vector<AccountField> kAccountFields = {
    {"email", "Email", 38},        {"password", "Password", 38}, {"name", "Name", 38},
    {"company", "Company Name", 80}, {"add1", "Address 1", 38},  {"add2", "Address 2", 38},
    {"city", "City", 20},          {"state", "State", 20},      {"zip", "Zip/Area Code", 10},
    {"country", "Country", 80},    {"phone", "Phone", 20},      {"mobile", "Mobile", 20}};

// A missing key reads as empty, so the checks treat a field that was left out like one left blank.
std::string valueOf(const RequestMap& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? "" : found->second;
}

// Something, "@", something, ".", and two characters or more, on one line. Scanned rather than
// matched with a regular expression: the library's matcher recurses once per character and a long
// entry would end the program with a stack overflow.
bool looksLikeEmail(std::string_view email) {
  if (email.find_first_of("\r\n") != std::string_view::npos) return false;
  // Searching from index 1 demands at least one character before the "@".
  const size_t at = email.find('@', 1);
  const size_t dot = email.size() < 3 ? std::string_view::npos : email.rfind('.', email.size() - 3);
  return at != std::string_view::npos && dot != std::string_view::npos && dot >= at + 2;
}

std::string capitalised(std::string text) {
  // std::toupper takes only unsigned char values and EOF, so a byte of UTF-8 text must not reach
  // it as a negative char.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// A request that reached no answer, as a clause: "localhost refused the connection".
std::string connectionClause(const orvakit::net::Failure& failure, const std::string& host) {
  // Certificate and redirect failures add that nothing was sent, and the certificate text also
  // names the setting that can cure it. The other kinds keep the wording of describe().
  if (failure.kind == FailureKind::Certificate)
    return fmt::format("the certificate of {} is not trusted ({}), so nothing was sent to it; if your network "
                       "inspects encrypted connections, name its authority's certificate in the ca_bundle setting",
                       host, failure.message);
  if (failure.kind == FailureKind::InsecureRedirect) return failure.describe(host) + "; nothing was sent in clear";
  return failure.describe(host);
}

}  // namespace

// The failure kind decides first, and the status counts only when there was no failure. A new kind
// needs its own case, or it would be judged by its status. 503 and 500 are picked out before the
// range test, so 404 or 502 ends as OtherStatus. `unusableDocument` matters only for a 2xx answer.
RequestProblem classifyRequest(int status, const orvakit::net::Failure& failure, bool unusableDocument) {
  switch (failure.kind) {
    case FailureKind::Certificate: return RequestProblem::Untrusted;
    case FailureKind::InsecureRedirect: return RequestProblem::InsecureRedirect;
    case FailureKind::CutOff: return RequestProblem::CutOff;
    case FailureKind::Timeout:
    case FailureKind::NameResolution:
    case FailureKind::Refused:
    case FailureKind::Connection: return RequestProblem::NoAnswer;
    case FailureKind::None: break;
  }
  if (status == 503) return RequestProblem::Maintenance;
  if (status == 500) return RequestProblem::ServiceFailed;
  if (status == 400 || status == 401) return RequestProblem::Refused;
  if (status < 200 || status > 299) return RequestProblem::OtherStatus;
  return unusableDocument ? RequestProblem::Unusable : RequestProblem::NothingToSave;
}

// A body with content counts as success whatever the status says. An absent body and an empty one
// differ: with status 200 and no failure, the first gives Unusable and the second NothingToSave.
RequestProblem classifyAnswer(const DownloadAnswer& answer) {
  if (answer.body && !answer.body->empty()) return RequestProblem::None;
  return classifyRequest(answer.status, answer.failure, !answer.body.has_value());
}

std::string registerAccountFirst(MessageSurface surface) {
  return surface == MessageSurface::CommandLine
             ? "Register your account first: lg4c-downloader account --email E --name N --company C"
             : "Register your account first: Settings > User Configuration.";
}

std::string accountRemedy(MessageSurface surface) {
  return surface == MessageSurface::CommandLine ? "lg4c-downloader account ..." : "Settings > User Configuration";
}

// The command line names the server only for "test"; any other choice gives the command without
// the option. The window's remedy needs neither the device id nor the server.
std::string devicePasswordRemedy(MessageSurface surface, const std::string& deviceid, const std::string& serverChoice) {
  if (surface == MessageSurface::Window) return "the row's menu, Change Logger Password...";
  return "lg4c-downloader passwd " + deviceid + (serverChoice == "test" ? " --server test" : "");
}

// Returns a line without a closing full stop, or "" when the download succeeded. Advice to try
// later is added only where waiting may help: maintenance, status 500 and no answer. An untrusted
// certificate or a refused redirect gets none.
std::string downloadFailureText(const DownloadAnswer& answer, const std::string& deviceid, const std::string& server,
                                const std::string& serverChoice, MessageSurface surface) {
  const std::string host = orvakit::endpointHost(server);
  switch (classifyAnswer(answer)) {
    case RequestProblem::None: return "";
    case RequestProblem::Maintenance: return host + " is down for scheduled maintenance; try again later";
    case RequestProblem::ServiceFailed: return host + " failed to answer the request (status 500); try again later";
    case RequestProblem::NoAnswer: return connectionClause(answer.failure, host) + "; try again later";
    case RequestProblem::Untrusted:
    case RequestProblem::InsecureRedirect: return connectionClause(answer.failure, host);
    case RequestProblem::CutOff: return connectionClause(answer.failure, host) + "; its records are asked for again next time";
    case RequestProblem::Refused:
      // The service answers alike for the account's and the logger's credentials.
      return fmt::format("the service refused the account's e-mail and password or the logger's device id and password "
                         "(status {}): check the account ({}) and the logger's password ({})",
                         answer.status, accountRemedy(surface), devicePasswordRemedy(surface, deviceid, serverChoice));
    case RequestProblem::OtherStatus: return fmt::format("the service refused the request (status {})", answer.status);
    case RequestProblem::NothingToSave: return "the service sent nothing to save";
    case RequestProblem::Unusable: return "the service's answer is not a usable data document";
  }
  // Each enumerator returns above. Leaving out a default label lets the compiler warn when a new
  // RequestProblem has no text.
  return "";
}

bool needsInternetProbe(RequestProblem problem) { return problem == RequestProblem::NoAnswer; }

// `internetReachable` is read only for NoAnswer, so its value does not matter for other problems.
// The default text states status 500 and so fits ServiceFailed alone.
std::string endpointFailureMessage(RequestProblem problem, const std::string& endpoint,
                                   const orvakit::net::Failure& failure, bool internetReachable,
                                   const orvakit::Config& config) {
  const std::string host = orvakit::endpointHost(endpoint);
  switch (problem) {
    case RequestProblem::Maintenance: return endpoint + " is down for scheduled maintenance. Please try again later.";
    case RequestProblem::NoAnswer:
      // When the probe host is out of reach too, the user's own connection is the likelier cause,
      // so the text points there instead of at the service.
      if (!internetReachable)
        return capitalised(connectionClause(failure, host)) + ", and " + config.endpointProbeHost +
               " cannot be reached either: this computer's Internet connection appears to be down. Please check it "
               "and try again.";
      return "The Internet can be reached, but " + connectionClause(failure, host) +
             ": the service may be down. Please try again later; if this persists, contact Orvane at " +
             config.supportEmail + ".";
    case RequestProblem::Untrusted:
    case RequestProblem::InsecureRedirect:
    case RequestProblem::CutOff: return capitalised(connectionClause(failure, host)) + ".";
    default:
      return endpoint + " is down unexpectedly (status 500). Please try again later; if this persists, contact Orvane at " +
             config.supportEmail + ".";
  }
}

namespace {

// An enrollment test, account registration or password check that reached no answer; absent
// when the service answered (the status then tells).
std::optional<std::string> unansweredRequest(const orvakit::net::Failure& failure, const std::string& server) {
  // An absent result sends the caller on to its switch over the status. An empty server name, the
  // default of the public functions, is worded as "the service".
  if (!failure) return std::nullopt;
  const std::string host = server.empty() ? std::string("the service") : orvakit::endpointHost(server);
  return capitalised(connectionClause(failure, host)) + ".\n\nPlease try again.";
}

}  // namespace

// Gives a text for any status, so call it only once the enrollment is known to have failed: even
// 200 and 204 yield a message, that of an error in storing.
std::string subscriptionFailureMessage(int status, const orvakit::net::Failure& failure, const std::string& server) {
  if (auto unanswered = unansweredRequest(failure, server)) return *unanswered;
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

std::string passwordChangeFailureMessage(int status, const orvakit::net::Failure& failure, const std::string& server) {
  // The failure is tested as well, so that a request without an answer is not told as a refused
  // password. Other outcomes share the enrollment texts.
  if (!failure && (status == 400 || status == 401))
    return "The service refused this password for the logger; the stored password is unchanged. Please double check "
           "it and try again.";
  return subscriptionFailureMessage(status, failure, server);
}

// Here 400 is told as a password that is too short, while enrollment tells it as an invalid pair.
// A 2xx status has no case and gives the unknown error.
std::string accountFailureMessage(int status, const orvakit::net::Failure& failure, const std::string& server) {
  if (auto unanswered = unansweredRequest(failure, server)) return *unanswered;
  switch (status) {
    case 400: return "Password must be at least 8 characters.";
    case 401: return "Invalid Password.\nPlease double check your input. Contact Orvane Devices if error persists.";
    case 500:
      return "There was a network error. Double check that you\nhave a functioning connection to the "
             "Internet.\n\nPlease try again.\n\nIf this error persists, please contact Orvane Devices.";
    case 503: return kMaintenance;
    default:
      return "An unknown error occurred. Double check your connection to the Internet.\n\nPlease try again.\n\nIf this "
             "error persists, please contact Orvane Devices.";
  }
}

// The password is checked first and one warning ends the check, so when both entries are wrong
// only the password is mentioned. Both length limits are inclusive.
std::optional<std::string> checkSubscriptionEntry(const std::string& deviceId, const std::string& password) {
  const size_t passwordLength = orvakit::utf8Length(password);
  if (passwordLength < 8 || passwordLength > 16)
    return "Valid Password Needed.\n\nDevice Password needs to be between eight (8) and sixteen (16) characters.";
  if (orvakit::utf8Length(deviceId) != 8) return "Valid Device ID Needed.\n\nDevice ID needs to be exactly eight (8) characters long.";
  return std::nullopt;
}

// Gives at most four warnings: one for length, one for a required field, then the password and
// e-mail checks, which run regardless. An empty account gives three: "Email is required.", the
// password minimum and the invalid address.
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
