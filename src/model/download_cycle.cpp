// The download cycle: one request per enabled subscription, each answer converted and saved
// into the Auto Import folder, processed into a workbook when it brought scans, and only then
// recorded as progress.
#include <pugixml.hpp>

#include <charconv>

#include "model/model.h"
#include "model/processing.h"
#include "model/service_messages.h"
#include "orvakit/lgx/lgx_save.h"
#include "orvakit/util/console.h"
#include "orvakit/util/log.h"

namespace lg4c {

using orvakit::log0;

namespace {

// A decimal integer attribute; false when it is missing or not a whole number.
bool readWhole(const pugi::xml_node& node, const char* name, long long& value) {
  // A missing attribute reads as empty text and fails here. The whole text must be consumed, so
  // "12 " and "12a" are refused, as is a number too large for the type. `value` may already hold
  // the leading digits then (12 for "12a"), so callers may use it only after true.
  const std::string text = node.attribute(name).value();
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The first element of that name below `node`, at any depth.
pugi::xml_node firstDescendant(const pugi::xml_node& node, std::string_view name) {
  // The search goes depth first and never tests `node` itself. Without a match it gives a null
  // node, which tests as false.
  return node.find_node([name](const pugi::xml_node& n) { return n.type() == pugi::node_element && name == n.name(); });
}


}  // namespace

// Fills `progress` from the answer's XML. False means malformed XML, no Status element, or a Data
// element whose rid or scans is not a whole number; some fields may already be set by then, so the
// caller must not record them.
bool Model::readAnswer(const std::string& body, const StoreRow& subscription, ProgressRecord& progress) {
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype)) return false;
  const pugi::xml_node root = firstDescendant(document, "AQVIO_Devices");
  const pugi::xml_node device = root ? firstDescendant(root, "Device") : pugi::xml_node();
  const pugi::xml_node status = device ? firstDescendant(device, "Status") : pugi::xml_node();
  if (!status) return false;
  progress.name = device.attribute("name").value();
  progress.battery = status.attribute("batt").value();
  // An answer without a Data element keeps the stored position, so recording it later does not
  // move the next request.
  progress.lastrid = subscription.integer("lastrid", -1);
  progress.scans = 0;
  if (const pugi::xml_node data = firstDescendant(device, "Data")) {
    long long rid = 0;
    if (!readWhole(data, "rid", rid) || !readWhole(data, "scans", progress.scans)) return false;
    // The stored position is one past the rid received: a rid of 500 stores 501, which the next
    // request sends as mrid.
    progress.lastrid = rid + 1;
    long long start = 0, stop = 0;
    // start and stop are optional: without them the answer is still accepted, and only the newest
    // record and the spacing stay unset.
    if (readWhole(data, "start", start) && readWhole(data, "stop", stop) && progress.scans > 0) {
      progress.newestRecord = stop;
      // n scans have n - 1 gaps: 13 scans over 3600 seconds give 3600 / 12 = 300. A single scan
      // has no gap, and the check also keeps the divisor above zero.
      if (progress.scans > 1 && stop > start) progress.spacingSeconds = (stop - start) / (progress.scans - 1);
    }
  }
  return true;
}

// The body of the result tells three cases apart: absent for status 500 or 503 and for an answer
// that cannot be read, present but empty when nothing was sent back, and otherwise the document's
// text.
DownloadAnswer Model::downloadSubscription(const StoreRow& subscription) {
  // Cleared for each request, because downloadAndSave reads it afterwards and would otherwise take
  // an earlier subscription's 500 or 503 for this one's.
  HTTPCode = 0;
  ProgressRecord progress;
  progress.deviceid = subscription.text("deviceid");
  progress.server = subscription.text("server");
  progress.form = accountFields();
  progress.form.insert({{"deviceid", progress.deviceid}, {"devicepass", subscription.text("password")}, {"report", "1"}});
  // -1 marks a subscription that has not recorded a position yet, as enrollment stores it. It asks
  // by start time; later requests continue from the record position instead.
  const long long lastrid = subscription.integer("lastrid", -1);
  if (lastrid == -1)
    progress.form["time"] = std::to_string(subscription.integer("lasttime", 0));
  else
    progress.form["mrid"] = std::to_string(lastrid);

  const orvakit::ServiceResult result = orvakit::callScriptSSL(progress.server, kDataScript, progress.form,
                                                               {.timeout = config().requestTimeoutSeconds});
  if (result.status == 503 || result.status == 500) {
    HTTPCode = result.status;
    return {std::nullopt, {}, result.status, result.failure};
  }
  if (result.body.empty()) return {std::string(), progress, result.status, result.failure};
  if (!readAnswer(result.body, subscription, progress)) return {std::nullopt, progress, result.status};
  return {result.body, progress, result.status};
}

// A cycle with an observer leaves showing the message to it; without one the model displays it
// itself.
void Model::cycleMessage(const Cycle& cycle, const std::string& message) {
  if (cycle.observer)
    cycle.observer->cycleMessage(message, "Warning", kWarningStyle);
  else
    displayMessage(message, "Warning", kWarningStyle);
}

void Model::reportFailedEndpoint(const std::string& endpoint, const DownloadAnswer& answer, const Cycle& cycle) {
  const RequestProblem problem = classifyAnswer(answer);
  // The probe runs only for problems that call for it, since `||` stops at the first true operand.
  // For the others the internet counts as reachable, which also picks the log entry below.
  const bool reachable =
      !needsInternetProbe(problem) || orvakit::probeHost(config().endpointProbeHost, orvakit::defaultConnectionTimeout());
  const std::string message = endpointFailureMessage(problem, endpoint, answer.failure, reachable, config());
  if (problem == RequestProblem::Maintenance)
    log0({"CONNECTION ERROR", "SCHEDULED MAINTENANCE", endpoint, message});
  else if (!reachable)
    log0({"CONNECTION ERROR", "No internet access", "Cannot reach " + endpoint, message});
  else
    log0({"CONNECTION ERROR", "UNKNOWN ERROR", endpoint, message});
  cycleMessage(cycle, message);
}

std::string Model::serverChoiceOf(const std::string& server) const {
  return server == config().testEndpoint.url ? "test" : "default";
}

// Every outcome of a cycle ends here, good or bad. It is logged and recorded before the callback
// and the observer hear of it, and an exception while recording keeps neither of them from being
// told.
void Model::report(const SubscriptionOutcome& outcome, const Cycle& cycle) {
  if (!outcome.failure.empty()) log0({"DOWNLOAD FAILED", outcome.deviceid, outcome.server, outcome.failure});
  try {
    recordAttempt(outcome, cycle.retry);
  } catch (const std::exception&) {
    storeFailed("recordAttempt");  // the health of this logger lags one cycle; the download stands
  }
  if (services_.onOutcome) services_.onOutcome(outcome);
  if (cycle.observer) cycle.observer->subscriptionDone(outcome);
}

namespace {

// The first line of a printed failure.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

// Runs the steps for one subscription in an order that matters: the progress is recorded last, so
// a failure in an earlier step leaves the stored position where it was. `outcome.failure` is set
// before each risky step, and downloadOne appends the exception's text to it.
void Model::downloadAndSave(const StoreRow& subscription, Cycle& cycle, SubscriptionOutcome& outcome) {
  outcome.failure = "the request failed";  // what a failure raised from here on means
  const DownloadAnswer answer = downloadSubscription(subscription);
  const RequestProblem problem = classifyAnswer(answer);
  outcome.passing = problem == RequestProblem::Maintenance || problem == RequestProblem::ServiceFailed ||
                    problem == RequestProblem::NoAnswer || problem == RequestProblem::CutOff;
  outcome.refused = problem == RequestProblem::Refused;
  outcome.battery = answer.progress.battery;
  if (!answer.body && (HTTPCode == 503 || HTTPCode == 500)) {
    // downloadOne skips the remaining subscriptions of a server listed here, so a failing endpoint
    // is asked, and reported to the user, once per cycle.
    cycle.failedEndpoints.push_back(outcome.server);
    reportFailedEndpoint(outcome.server, answer, cycle);
  }
  // An empty answer is a failure too: nothing is saved and no progress is recorded.
  if (!answer.body || answer.body->empty()) {
    outcome.failure = downloadFailureText(answer, outcome.deviceid, outcome.server,
                                          serverChoiceOf(outcome.server),
                                          services_.surface);
    cycle.flag = false;
    return;
  }
  saveName(answer.progress);
  outcome.failure = "the document is unusable";  // what a failure raised from here on means
  const orvakit::lgx::SavedDocument saved = orvakit::lgx::saveDocument(
      *answer.body, outcome.deviceid, orvakit::endpointHost(outcome.server), orvakit::getOrvaSec());
  if (!saved.failure.empty()) orvakit::consoleLine(saved.failure);
  orvakit::console("saved:", saved.saved);
  orvakit::console("filename:", saved.fileName);
  if (!saved.saved) {
    // A document that was converted but not written is told apart from one that could not be
    // converted. Only the first line goes into the outcome; the full text went to the console
    // above.
    outcome.failure = (saved.converted ? "the document could not be saved: " : "the document is unusable: ") +
                      firstLine(saved.failure);
    cycle.flag = false;
    return;
  }
  outcome.document = saved.fileName;
  outcome.scans = answer.progress.scans;
  outcome.newestRecord = answer.progress.newestRecord;
  outcome.spacingSeconds = answer.progress.spacingSeconds;
  outcome.failure = "processing failed";
  // An answer with zero scans is still saved and its progress recorded, but it gets no workbook.
  if (answer.progress.scans != 0) outcome.workbook = processNewScans(saved.fileName);
  outcome.failure = "its progress could not be recorded";
  updateSubscription(answer.progress);
  // An empty failure text is what marks the outcome as successful, so it is cleared only after the
  // progress is recorded.
  outcome.failure.clear();
  cycle.flag = true;
  cycle.amount += answer.progress.scans;
}

// Each path through this method reports exactly once, whether the subscription is skipped,
// refused, failed or downloaded.
void Model::downloadOne(const StoreRow& subscription, Cycle& cycle) {
  SubscriptionOutcome outcome{subscription.text("deviceid"), subscription.text("server")};
  if (std::find(cycle.failedEndpoints.begin(), cycle.failedEndpoints.end(), outcome.server) != cycle.failedEndpoints.end()) {
    outcome.failure = "skipped: " + orvakit::endpointHost(outcome.server) + " failed earlier in this cycle";
    outcome.passing = true;
    return report(outcome, cycle);
  }
  if (!subscription.problem("password").empty()) {
    // Never send a password we cannot read back exactly.
    outcome.failure = "its stored password cannot be read (" + subscription.problem("password") + "); set it again: " +
                      devicePasswordRemedy(services_.surface, outcome.deviceid,
                                           serverChoiceOf(outcome.server));
    cycle.flag = false;
    return report(outcome, cycle);
  }
  try {
    orvakit::gLog("downloadSubscription", [&] { downloadAndSave(subscription, cycle, outcome); });
  } catch (...) {
    // This subscription fails: its saved document stays, its progress is not recorded (the next
    // cycle asks for the same records again), and the other subscriptions are still downloaded.
    outcome.failure += ": " + orvakit::describeCurrentException().second;
    // The workbook may already exist when recording the progress fails; a failed outcome does not
    // announce it.
    outcome.workbook.clear();
    cycle.flag = false;
  }
  report(outcome, cycle);
}

// Leftovers are removed only on this path; a caller that passes its own list, such as one for a
// retry, goes straight to the overload below.
std::pair<bool, long long> Model::downloadSubscriptions(CycleObserver* observer, std::stop_token stop) {
  removeLeftoversOfDeadRuns();
  return downloadSubscriptions(getSubscriptions(true), observer, std::move(stop));
}

std::pair<bool, long long> Model::downloadSubscriptions(const std::vector<StoreRow>& subscriptions,
                                                        CycleObserver* observer, std::stop_token stop, bool retry) {
  Cycle cycle;
  cycle.retry = retry;
  cycle.observer = observer;
  cycle.stop = std::move(stop);
  if (observer) observer->cycleStarted(subscriptions);
  try {
    // Called only for its exceptions: an unusable account is found once, before any subscription
    // is tried. The fields themselves are built again for each request.
    accountFields();
  } catch (const ModelRefusal& refusal) {
    // No account, or its password cannot be read: one message for the cycle, and no request.
    const bool noAccount = dynamic_cast<const NoAccount*>(&refusal) != nullptr;
    log0({"ERROR", "account", refusal.what()});
    // With nothing to download, an unusable account is logged but not shown, and the result counts
    // as a success with amount 0.
    if (!subscriptions.empty()) cycleMessage(cycle, refusal.what());
    for (const StoreRow& subscription : subscriptions)
      report({subscription.text("deviceid"), subscription.text("server"), 0, "", "",
              noAccount ? "no account is registered" : "the account password cannot be read"},
             cycle);
    return {subscriptions.empty(), 0};
  }
  for (size_t i = 0; i < subscriptions.size(); ++i) {
    // Stopping never cuts a subscription short: its document and progress are complete or absent.
    if (cycle.stop.stop_requested()) {
      // Subscription `i` has not been started, so it counts among those left: stopping at i = 2 of
      // 5 leaves 3.
      log0({"Download cycle stopped", std::to_string(subscriptions.size() - i) + " subscriptions left for the next one"});
      break;
    }
    if (observer) observer->subscriptionStarted(i);
    downloadOne(subscriptions[i], cycle);
  }
  return {cycle.flag, cycle.amount};
}

}  // namespace lg4c
