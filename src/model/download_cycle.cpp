// The download cycle: one request per enabled subscription, each answer converted and saved
// into the Auto Import folder, processed into a workbook when it brought scans, and only then
// recorded as progress.
#include <pugixml.hpp>

#include <charconv>
#include <iostream>

#include "model/model.h"
#include "orvakit/lgx/lgx_save.h"
#include "orvakit/util/log.h"

namespace lg4c {

using orvakit::log0;

namespace {

// A decimal integer attribute; false when it is missing or not a whole number.
bool readWhole(const pugi::xml_node& node, const char* name, long long& value) {
  const std::string text = node.attribute(name).value();
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The first element of that name below `node`, at any depth.
pugi::xml_node firstDescendant(const pugi::xml_node& node, std::string_view name) {
  return node.find_node([name](const pugi::xml_node& n) { return n.type() == pugi::node_element && name == n.name(); });
}

// The endpoint's host: the URL without its "https://" prefix.
std::string hostOf(const std::string& server) { return server.size() > 8 ? server.substr(8) : ""; }

}  // namespace

bool Model::readAnswer(const std::string& body, const StoreRow& subscription, ProgressRecord& progress) {
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype)) return false;
  const pugi::xml_node root = firstDescendant(document, "AQVIO_Devices");
  const pugi::xml_node device = root ? firstDescendant(root, "Device") : pugi::xml_node();
  const pugi::xml_node status = device ? firstDescendant(device, "Status") : pugi::xml_node();
  if (!status) return false;
  progress.name = device.attribute("name").value();
  progress.battery = status.attribute("batt").value();
  progress.lastrid = subscription.integer("lastrid", -1);
  progress.scans = 0;
  if (const pugi::xml_node data = firstDescendant(device, "Data")) {
    long long rid = 0;
    if (!readWhole(data, "rid", rid) || !readWhole(data, "scans", progress.scans)) return false;
    progress.lastrid = rid + 1;
  }
  return true;
}

DownloadAnswer Model::downloadSubscription(const StoreRow& subscription) {
  HTTPCode = 0;
  ProgressRecord progress;
  progress.deviceid = subscription.text("deviceid");
  progress.server = subscription.text("server");
  progress.form = {{"email", getUserEmail().value_or("")},
                   {"userpass", getUserPass().value_or("")},
                   {"deviceid", progress.deviceid},
                   {"devicepass", subscription.text("password")},
                   {"report", "1"}};
  const long long lastrid = subscription.integer("lastrid", -1);
  if (lastrid == -1)
    progress.form["time"] = std::to_string(subscription.integer("lasttime", 0));
  else
    progress.form["mrid"] = std::to_string(lastrid);

  const orvakit::ServiceResult result = orvakit::callScriptSSL(progress.server, kDataScript, progress.form, "POST", false,
                                                               false, config().requestTimeoutSeconds);
  if (result.status == 503 || result.status == 500) {
    HTTPCode = result.status;
    return {std::nullopt, {}};
  }
  if (result.body.empty()) return {std::string(), progress};
  if (!readAnswer(result.body, subscription, progress)) return {std::nullopt, progress};
  return {result.body, progress};
}

void Model::reportFailedEndpoint(const std::string& endpoint) {
  if (HTTPCode == 503) {
    log0({"CONNECTION ERROR", "SCHEDULED MAINTENANCE", endpoint});
    displayMessage(endpoint + " is down for scheduled maintainence. Please try again later.", "Warning", kWarningStyle);
  } else if (!orvakit::probeHost(config().endpointProbeHost, orvakit::defaultConnectionTimeout())) {
    log0({"CONNECTION ERROR", "No internet access", "Cannot reach " + endpoint});
    displayMessage("Your system's Internet connection appear to be malfunctioning. Please investigate this and try again.",
                   "Warning", kWarningStyle);
  } else {
    log0({"CONNECTION ERROR", "UNKNOWN ERROR", endpoint});
    displayMessage(endpoint + " is down unexpectedly. Please contact Orvane at " + config().supportEmail + ".", "Warning",
                   kWarningStyle);
  }
}

void Model::report(const SubscriptionOutcome& outcome) const {
  if (services_.onOutcome) services_.onOutcome(outcome);
}

void Model::downloadOne(const StoreRow& subscription, std::vector<std::string>& failedEndpoints, bool& flag, long long& amount) {
  SubscriptionOutcome outcome{subscription.text("deviceid"), subscription.text("server")};
  if (!subscription.problem("password").empty()) {
    // Never send a password we cannot read back exactly.
    outcome.failure = "its stored password cannot be read (" + subscription.problem("password") +
                      "); delete the subscription and add it again";
    log0({"ERROR", outcome.deviceid, outcome.failure});
    flag = false;
    return report(outcome);
  }
  const DownloadAnswer answer = downloadSubscription(subscription);
  if (!answer.body && (HTTPCode == 503 || HTTPCode == 500)) {
    failedEndpoints.push_back(outcome.server);
    reportFailedEndpoint(outcome.server);
    outcome.failure = HTTPCode == 503 ? "the endpoint is down for scheduled maintenance" : "the endpoint did not answer";
    flag = false;
    return report(outcome);
  }
  if (!answer.body || answer.body->empty()) {
    outcome.failure = answer.body ? "the service sent nothing to save" : "the service's answer could not be used";
    flag = false;
    return report(outcome);
  }
  saveName(answer.progress);
  const auto [saved, fileName] = orvakit::lgx::saveData(*answer.body, outcome.deviceid, hostOf(outcome.server));
  std::cout << "saved: " << (saved ? "True" : "False") << std::endl;
  std::cout << "filename: " << fileName << std::endl;
  if (!saved) {
    outcome.failure = "the document could not be saved";
    flag = false;
    return report(outcome);
  }
  outcome.document = fileName;
  outcome.scans = answer.progress.scans;
  if (answer.progress.scans != 0) outcome.workbook = processNewScans(fileName);
  updateSubscription(answer.progress);
  flag = true;
  amount += answer.progress.scans;
  report(outcome);
}

std::pair<bool, long long> Model::downloadSubscriptions() {
  std::vector<std::string> failedEndpoints;
  bool flag = true;
  long long amount = 0;
  for (const StoreRow& subscription : getSubscriptions(true)) {
    if (std::find(failedEndpoints.begin(), failedEndpoints.end(), subscription.text("server")) != failedEndpoints.end())
      continue;
    downloadOne(subscription, failedEndpoints, flag, amount);
  }
  return {flag, amount};
}

}  // namespace lg4c
