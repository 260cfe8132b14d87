#pragma once
// Headless commands on the account and the subscriptions: account, add, list, enable, disable,
// delete. Each prints what happened in the words the dialogs use and returns the exit code.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "model/model.h"

namespace lg4c {

struct CommandStreams {
  std::istream& in;    // --password-stdin reads here
  std::ostream& out;   // the command's report
  std::ostream& err;   // warnings and errors
};

// True when `command` is one of the store commands.
bool isStoreCommand(const std::string& command);
int runStoreCommand(Model& model, const std::string& command, const std::vector<std::string>& arguments,
                    CommandStreams streams);
void printStoreCommandUsage(std::ostream& out);

// The endpoint's label as the user knows it ("data.orvane.com").
std::string endpointLabel(const Model& model, const std::string& server);
// A store time in the local time zone ("15 Dec 2026 11:55 AM"); "never" for none.
std::string localTimeText(long long unixSeconds);

}  // namespace lg4c
