#pragma once
// The words the program uses to explain the service's answers and to check what the user
// entered. The command line, the window's boxes and the log all take their texts from here, so
// they say the same things; what differs is only how a remedy is named (a command on the
// command line, a menu item in the window).
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"

namespace lg4c {

// Why a request to the service brought nothing to save, told apart by the net layer's failure
// kind and the service's status, never by the wording of a message.
enum class RequestProblem {
  None,
  Maintenance,       // 503
  ServiceFailed,     // the service answered 500
  NoAnswer,          // refused, timed out, name not found, connection broken
  Untrusted,         // the certificate does not chain to the trusted authorities or names another host
  InsecureRedirect,  // redirected to plain http: not followed
  CutOff,            // the answer broke off before its end
  Refused,           // 400 or 401: the account's or the logger's credentials
  OtherStatus,       // any other status outside 2xx
  NothingToSave,     // 2xx without content
  Unusable,          // the document cannot be read
};
RequestProblem classifyRequest(int status, const orvakit::net::Failure& failure, bool unusableDocument);
RequestProblem classifyAnswer(const DownloadAnswer& answer);

// What the user should do to fix the account or a logger's password, in the surface's terms.
std::string registerAccountFirst(MessageSurface surface);
std::string accountRemedy(MessageSurface surface);
std::string devicePasswordRemedy(MessageSurface surface, const std::string& deviceid, const std::string& serverChoice);

// The one line that says why a subscription was not downloaded ("not downloaded: ..."), e.g.
// "the service refused the account's or the logger's password (status 401): ...".
// `serverChoice` is "default" or "test", as the command line's --server takes it.
std::string downloadFailureText(const DownloadAnswer& answer, const std::string& deviceid, const std::string& server,
                                const std::string& serverChoice, MessageSurface surface);

// The box shown once per cycle for an endpoint that failed as a whole (503, 500, no answer,
// an untrusted certificate). `internetReachable` is the probe's verdict, asked only for
// failures where the connection itself may be at fault (see needsInternetProbe).
bool needsInternetProbe(RequestProblem problem);
std::string endpointFailureMessage(RequestProblem problem, const std::string& endpoint,
                                   const orvakit::net::Failure& failure, bool internetReachable,
                                   const orvakit::Config& config);

// Why an enrollment test did not store the subscription, by the failure and the service's status.
std::string subscriptionFailureMessage(int status, const orvakit::net::Failure& failure = {},
                                       const std::string& server = "");
// Why the account was not stored, by the failure and the service's status.
std::string accountFailureMessage(int status, const orvakit::net::Failure& failure = {}, const std::string& server = "");
// Why a logger's new password was not stored.
std::string passwordChangeFailureMessage(int status, const orvakit::net::Failure& failure = {},
                                         const std::string& server = "");

// The device id must have exactly 8 characters and the password 8 to 16; the warning otherwise.
std::optional<std::string> checkSubscriptionEntry(const std::string& deviceId, const std::string& password);
// Every warning the account form gives, in order (lengths, required fields, password, e-mail).
std::vector<std::string> checkAccountEntry(const RequestMap& account);

inline const std::vector<std::string> kRetrieveChoices = {"Last Day", "Last Week", "All Data Points"};

}  // namespace lg4c
