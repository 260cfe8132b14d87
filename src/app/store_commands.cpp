/*
 * Runs the account and subscription commands without a window. The words after the command are
 * sorted into options and positionals, then checked, and the values go to the Model, whose answer
 * is printed as one line. Wrong usage and refused entries leave as std::invalid_argument for the
 * caller to report, while a refusal by the store or the service is printed to the error stream and
 * gives exit code 1. Registering and subscribing learn their outcome from a message on the bus,
 * the other commands from the return value of the model call. No state is kept here between two
 * commands.
 */
#include "app/store_commands.h"

#include <any>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "model/service_messages.h"
#include "orvakit/platform/console.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/util/text.h"
#include "orvakit/util/timefmt.h"
#include "orvakit/platform/clock.h"

namespace lg4c {

// Any server other than the default endpoint's URL gets the test label, an empty or unknown one
// included.
std::string endpointLabel(const Model& model, const std::string& server) {
  return server == model.config().defaultEndpoint.url ? model.config().defaultEndpoint.label
                                                      : model.config().testEndpoint.label;
}

// Zero and negative times count as no time, so an unset field does not print as a date in 1970.
std::string localTimeText(long long unixSeconds) {
  if (unixSeconds <= 0) return "never";
  return orvakit::formatTime(orvakit::platform::localTime(static_cast<std::time_t>(unixSeconds)), "%d %b %Y %I:%M %p");
}

namespace {

// The options of one command: "--name value" pairs, "--flag" switches and plain words.
class Arguments {
 public:
  // Option names are matched with their dashes. With --server as a value option, the words "17
  // --server test" give the positional "17" and the value "test" under "--server". A value option
  // given twice keeps its last value.
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
            const std::set<std::string>& flagOptions) {
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      // Position 0 limits the search to the start of the word, so this tests for a prefix: "a--b"
      // and "-x" are positionals.
      if (word.rfind("--", 0) != 0) {
        positionals_.push_back(word);
      } else if (flagOptions.count(word)) {
        flags_.insert(word);
      } else if (valueOptions.count(word)) {
        // This check must precede the ++i below, which would otherwise read past the last word.
        // The word after the option is taken as its value whatever it looks like, even if it
        // begins with dashes.
        if (i + 1 == words.size()) throw std::invalid_argument(word + " needs a value");
        values_[word] = words[++i];
      } else {
        throw std::invalid_argument("unknown option " + word);
      }
    }
  }
  // An option left out and one given an empty value both come back as "", which callers treat as
  // the default choice or an empty field.
  std::string value(const std::string& option) const {
    auto found = values_.find(option);
    return found == values_.end() ? "" : found->second;
  }
  bool has(const std::string& option) const { return values_.count(option) || flags_.count(option); }
  const std::vector<std::string>& positionals() const { return positionals_; }

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
  std::vector<std::string> positionals_;
};

// A name added here also needs its own branch in runStoreCommand. Without one it falls through to
// change(), which handles whatever is neither "delete" nor "enable" as a disable.
const std::set<std::string> kCommands = {"account", "add", "passwd", "list", "enable", "disable", "delete"};

// With --password-stdin one line is read and the terminal is not touched. Input that has already
// ended gives an empty password, which is left to the entry checks of the callers. Without a
// terminal to ask on, the command ends as a usage error.
std::string readPassword(const Arguments& arguments, CommandStreams& streams, const std::string& prompt) {
  if (arguments.has("--password-stdin")) {
    std::string line;
    std::getline(streams.in, line);
    // getline removes the '\n' only. Input with Windows line ends would otherwise carry the '\r'
    // into the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (auto typed = orvakit::platform::readSecretFromTerminal(prompt)) return *typed;
  throw std::invalid_argument("no terminal to ask for the password: give it on standard input with --password-stdin");
}

// "default" or "test" to the endpoint URL.
const orvakit::Endpoint& endpointOf(const Model& model, const std::string& choice) {
  // Empty means that --server was not given.
  if (choice == "default" || choice.empty()) return model.config().defaultEndpoint;
  if (choice == "test") return model.config().testEndpoint;
  throw std::invalid_argument("--server takes default or test, not " + choice);
}

// The subscription of that device id on that endpoint, if there is one.
std::optional<StoreRow> findSubscription(Model& model, const std::string& deviceId, const orvakit::Endpoint& endpoint) {
  // Both the id and the server must match, since the same device id may be subscribed on each
  // endpoint. The row is returned as a copy, independent of the list it came from.
  for (const StoreRow& row : model.getSubscriptions())
    if (row.text("deviceid") == deviceId && row.text("server") == endpoint.url) return row;
  return std::nullopt;
}

// "No subscription X on main", and where X is subscribed instead.
std::string notSubscribed(Model& model, const std::string& deviceId, const orvakit::Endpoint& endpoint) {
  // Collects the other places with the option that reaches them, so the user can repeat the
  // command with the right --server.
  std::string elsewhere;
  for (const StoreRow& row : model.getSubscriptions()) {
    if (row.text("deviceid") != deviceId) continue;
    const bool test = row.text("server") == model.config().testEndpoint.url;
    elsewhere += std::string(elsewhere.empty() ? "" : ", ") + endpointLabel(model, row.text("server")) +
                 (test ? " (--server test)" : " (--server default)");
  }
  return "No subscription " + deviceId + " on " + endpoint.label + "; " +
         (elsewhere.empty() ? deviceId + " is not subscribed on any server (see list)."
                            : deviceId + " is subscribed on " + elsewhere + ".");
}

// The text's lines joined by single blanks: a message box's paragraphs as one printed line.
std::string oneLine(std::string_view text) {
  std::string line;
  bool atBreak = false;
  for (char c : orvakit::trimmed(text)) {
    if (c == '\n' || c == '\r') {
      atBreak = true;
      continue;
    }
    // The blank is added when the next character arrives, not at the break itself. A run of breaks
    // therefore gives one blank, and a line already ending in a blank gets no second: "A\r\n\r\nB"
    // and "A \nB" both become "A B".
    if (atBreak && !line.empty() && line.back() != ' ') line += ' ';
    atBreak = false;
    line += c;
  }
  return line;
}

// A refusal of the entered values: a usage error, in one line.
[[noreturn]] void refuseEntry(const std::vector<std::string>& warnings) {
  std::string line;
  for (const auto& warning : warnings) line += (line.empty() ? "" : " ") + oneLine(warning);
  throw std::invalid_argument(line);
}

// The returned text goes into the request's "retrieve" field and is also printed in add's success
// line, so a change of wording here alters both.
std::string retrieveChoice(const std::string& word) {
  if (word == "day") return "Last Day";
  if (word == "week") return "Last Week";
  if (word == "all" || word.empty()) return "All Data Points";
  throw std::invalid_argument("--retrieve takes day, week or all, not " + word);
}

// Runs `operation` and returns the verdict it publishes on `topic` (none when it publishes none).
template <class F>
std::optional<ServiceVerdict> verdictOf(const std::string& topic, F operation) {
  // The listener writes into this local by reference, so it is declared after it and destroyed
  // before it. Only what is published before operation() returns is seen, and the last of several
  // verdicts wins. An exception from the operation passes through to the caller.
  std::optional<ServiceVerdict> verdict;
  auto listener = orvakit::bus().subscribe(topic, [&](const std::any& payload) {
    verdict = std::any_cast<ServiceVerdict>(payload);
  });
  operation();
  return verdict;
}

int account(Model& model, const Arguments& arguments, CommandStreams& streams) {
  RequestMap record;
  // The keys are the option names without their dashes. An option left out becomes an empty field,
  // which checkAccountEntry then judges.
  for (const char* key : {"email", "name", "add1", "add2", "city", "state", "zip", "country", "phone", "company"})
    record[key] = arguments.value(std::string("--") + key);
  record["mobile"] = "";
  record["password"] = readPassword(arguments, streams, "Account password: ");
  if (const auto warnings = checkAccountEntry(record); !warnings.empty()) refuseEntry(warnings);
  const auto verdict = verdictOf("SaveUserConfigResult", [&] { model.saveUserConfig(record); });
  if (verdict && verdict->success) {
    streams.out << "The account " << record["email"] << " is registered with the Orvane Data Service.\n";
    return 0;
  }
  // When no verdict was published there is no status to explain, so the message for status 0 is
  // used.
  streams.err << "account: "
              << oneLine(verdict ? accountFailureMessage(verdict->status, verdict->failure, model.config().defaultEndpoint.url)
                                          : accountFailureMessage(0))
              << "\n";
  return 1;
}

int add(Model& model, const Arguments& arguments, CommandStreams& streams) {
  if (arguments.positionals().size() != 1) throw std::invalid_argument("add needs one device id");
  const std::string deviceId = arguments.positionals().front();
  const orvakit::Endpoint& endpoint = endpointOf(model, arguments.value("--server"));
  // The server and retrieve choices are checked before the password is asked for, so a mistyped
  // option fails without a prompt.
  const std::string retrieve = retrieveChoice(arguments.value("--retrieve"));
  const std::string password = readPassword(arguments, streams, "Device password: ");
  if (auto warning = checkSubscriptionEntry(deviceId, password)) refuseEntry({*warning});
  const RequestMap request = {
      {"deviceid", deviceId}, {"name", ""}, {"password", password}, {"server", endpoint.url}, {"retrieve", retrieve}};
  std::optional<ServiceVerdict> verdict;
  try {
    // Two kinds of failure are told apart: a ModelRefusal is thrown and caught below, while the
    // service's answer arrives as a verdict on the bus.
    verdict = verdictOf("AddLG4CSubscriptionResult", [&] { model.addSubscription(request); });
  } catch (const ModelRefusal& refused) {  // no account, already subscribed, an unreadable account password
    streams.err << "add: " << refused.what() << "\n";
    return 1;
  }
  if (verdict && verdict->success) {
    // The name is sent empty and comes back in the answer's headers. It is looked up before at(),
    // which would throw on a missing key.
    const std::string name = verdict->headers.count("name") ? verdict->headers.at("name") : "";
    streams.out << "Subscribed to " << deviceId << (name.empty() ? "" : " (" + name + ")") << " on " << endpoint.label
                << ", from " << retrieve << ".\n";
    return 0;
  }
  streams.err << "add: "
              << oneLine(verdict ? subscriptionFailureMessage(verdict->status, verdict->failure, endpoint.url)
                                          : subscriptionFailureMessage(0))
              << "\n";
  return 1;
}

int passwd(Model& model, const Arguments& arguments, CommandStreams& streams) {
  if (arguments.positionals().size() != 1) throw std::invalid_argument("passwd needs one device id");
  const std::string deviceId = arguments.positionals().front();
  const orvakit::Endpoint& endpoint = endpointOf(model, arguments.value("--server"));
  // Looked up before the prompt, so nobody types a password for a subscription that does not
  // exist.
  if (!findSubscription(model, deviceId, endpoint)) {
    streams.err << "passwd: " << notSubscribed(model, deviceId, endpoint) << "\n";
    return 1;
  }
  const std::string password = readPassword(arguments, streams, "New device password: ");
  if (auto warning = checkSubscriptionEntry(deviceId, password)) refuseEntry({*warning});
  ServiceVerdict verdict;
  try {
    // The verdict is returned directly here, so no bus listener is needed as in add.
    verdict = model.changeDevicePassword(deviceId, endpoint.url, password);
  } catch (const ModelRefusal& refused) {
    streams.err << "passwd: " << refused.what() << "\n";
    return 1;
  }
  if (verdict.success) {
    streams.out << "The service accepted the new password of " << deviceId << " on " << endpoint.label
                << "; it is stored.\n";
    return 0;
  }
  streams.err << "passwd: " << oneLine(passwordChangeFailureMessage(verdict.status, verdict.failure, endpoint.url))
              << "\n";
  return 1;
}

int list(Model& model, const Arguments&, CommandStreams& streams) {
  const auto rows = model.getSubscriptions();
  if (rows.empty()) {
    streams.out << "No subscriptions.\n";
    return 0;
  }
  for (const StoreRow& row : rows) {
    // A missing lastrid reads as -1, the mark for nothing downloaded yet. The line then says
    // "never" whatever lasttime holds.
    const bool downloaded = row.integer("lastrid", -1) != -1;
    streams.out << (row.integer("enabled") ? "[x] " : "[ ] ") << row.text("deviceid") << "  "
                << (row.text("name").empty() ? "(no name yet)" : row.text("name")) << "  "
                << endpointLabel(model, row.text("server")) << "  last download: "
                << (downloaded ? localTimeText(row.integer("lasttime")) : "never") << ", "
                << row.integer("lastamount") << " scans, battery " << row.text("battery", "N/A");
    // Shows why a stored password cannot be read, not the password itself.
    if (!row.problem("password").empty()) streams.out << "  (password cannot be read: " << row.problem("password") << ")";
    streams.out << "\n";
  }
  return 0;
}

// Serves enable, disable and delete. The row found first supplies the name for a deletion and is
// passed whole to subscribe(), whose flag is true for enable and false for disable.
int change(Model& model, const std::string& command, const Arguments& arguments, CommandStreams& streams) {
  if (arguments.positionals().size() != 1) throw std::invalid_argument(command + " needs one device id");
  const std::string deviceId = arguments.positionals().front();
  const orvakit::Endpoint& endpoint = endpointOf(model, arguments.value("--server"));
  const std::optional<StoreRow> row = findSubscription(model, deviceId, endpoint);
  if (!row) {
    streams.err << command << ": " << notSubscribed(model, deviceId, endpoint) << "\n";
    return 1;
  }
  const bool done = command == "delete" ? model.deleteSubscription(deviceId, row->text("name"), endpoint.url)
                                        : model.subscribe(command == "enable", *row);
  if (!done) {
    streams.err << command << ": could not " << command << " " << deviceId << ": the store refused the change.\n";
    return 1;
  }
  // The command word plus "d" makes the past tense: "enable" prints "enabled". A command that does
  // not end in "e" would need its own wording.
  streams.out << deviceId << " on " << endpoint.label << ": " << command << "d.\n";
  return 0;
}

}  // namespace

bool isStoreCommand(const std::string& command) { return kCommands.count(command) > 0; }

// Written by hand apart from the option sets in runStoreCommand, so a new option has to be added
// in both places.
void printStoreCommandUsage(std::ostream& out) {
  out << "  account --email E --name N --company C [--add1 A] [--add2 A] [--city C] [--state S]\n"
         "          [--zip Z] [--country C] [--phone P] [--password-stdin]\n"
         "               register the account with the Orvane Data Service\n"
         "  add DEVICEID [--server default|test] [--retrieve day|week|all] [--password-stdin]\n"
         "               subscribe to a logger (the service checks the device id and password)\n"
         "  passwd DEVICEID [--server default|test] [--password-stdin]\n"
         "               change a logger's stored password (the service checks it first)\n"
         "  list         show the subscriptions (never their passwords)\n"
         "  enable DEVICEID [--server default|test]     take part in downloads again\n"
         "  disable DEVICEID [--server default|test]    leave out of downloads\n"
         "  delete DEVICEID [--server default|test]     remove the subscription\n"
         "  Passwords are read from standard input with --password-stdin, otherwise asked for\n"
         "  without echo; they are never taken from the command line.\n";
}

// The words must not include the command itself, which would count as a positional and break the
// one-device-id checks. Each command gets its own option sets, so an option that belongs to
// another is refused: "list --server test" throws "unknown option --server".
int runStoreCommand(Model& model, const std::string& command, const std::vector<std::string>& words,
                    CommandStreams streams) {
  if (command == "account") {
    return account(model, Arguments(words, {"--email", "--name", "--company", "--add1", "--add2", "--city", "--state",
                                            "--zip", "--country", "--phone"},
                                    {"--password-stdin"}),
                   streams);
  }
  if (command == "add") return add(model, Arguments(words, {"--server", "--retrieve"}, {"--password-stdin"}), streams);
  if (command == "passwd") return passwd(model, Arguments(words, {"--server"}, {"--password-stdin"}), streams);
  if (command == "list") return list(model, Arguments(words, {}, {}), streams);
  // Reached by enable, disable and delete, provided the caller has asked isStoreCommand first.
  return change(model, command, Arguments(words, {"--server"}, {}), streams);
}

}  // namespace lg4c
