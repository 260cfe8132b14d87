#pragma once
// The words the program uses to explain the service's answers and to check what the user
// entered; the dialogs and the command line say the same things.
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"

namespace lg4c {

// Why an enrollment test did not store the subscription, by the service's status.
std::string subscriptionFailureMessage(int status);
// Why the account was not stored, by the service's status.
std::string accountFailureMessage(int status);

// The device id must have exactly 8 characters and the password 8 to 16; the warning otherwise.
std::optional<std::string> checkSubscriptionEntry(const std::string& deviceId, const std::string& password);
// Every warning the account form gives, in order (lengths, required fields, password, e-mail).
std::vector<std::string> checkAccountEntry(const RequestMap& account);

inline const std::vector<std::string> kRetrieveChoices = {"Last Day", "Last Week", "All Data Points"};

}  // namespace lg4c
