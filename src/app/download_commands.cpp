/*
 * Runs one download cycle, or makes the workbook of one saved document, and turns the result into
 * text and an exit code: 0 done, 1 failed, 2 wrong usage. runDownload checks the arguments, the
 * account and the enabled subscriptions in that order, and only then lets the model download. It
 * just reads the tally, so the caller must count the outcomes into that same object while the
 * cycle runs. printOutcome words one such outcome, and printAttention names the unhealthy loggers
 * after a quiet cycle.
 */
#include "app/download_commands.h"

#include "app/store_commands.h"
#include "model/processing.h"
#include "model/service_messages.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/log.h"
#include "orvakit/util/orvasec.h"
#include "orvakit/util/paths.h"

namespace lg4c {

// The filled fields decide the wording: document and failure together mean the file was kept
// although something failed, failure alone means nothing was saved, and no failure means success.
// The combined case must be tested first, or a saved document would be reported as not downloaded.
void printOutcome(const SubscriptionOutcome& outcome, const orvakit::Config& config, std::ostream& out) {
  // A server that is not the default endpoint's gets the test endpoint's label.
  const std::string label =
      outcome.server == config.defaultEndpoint.url ? config.defaultEndpoint.label : config.testEndpoint.label;
  out << outcome.deviceid << " on " << label << ": ";
  if (!outcome.failure.empty() && !outcome.document.empty()) {
    out << "saved " << outcome.document << ", but " << outcome.failure << "; its records are asked for again next time\n";
    return;
  }
  if (!outcome.failure.empty()) {
    out << "not downloaded: " << outcome.failure << "\n";
    return;
  }
  out << outcome.scans << " new scans, saved " << outcome.document;
  if (!outcome.workbook.empty()) out << " and " << outcome.workbook;
  out << "\n";
}

namespace {

// The enabled loggers whose health is not OK, one line each.
void printAttention(Model& model, std::ostream& out) {
  for (const SubscriptionHealth& entry : model.subscriptionHealth(orvakit::getOrvaSec())) {
    if (!entry.enabled || entry.health.state == HealthState::OK) continue;
    out << healthStateName(entry.health.state) << ": " << entry.deviceid
        << (entry.name.empty() ? "" : " (" + entry.name + ")") << " on " << endpointLabel(model, entry.server) << ": "
        << entry.health.reason << "\n";
  }
}

}  // namespace

int runDownload(Model& model, const std::vector<std::string>& arguments, const DownloadTally& tally, std::ostream& out,
                std::ostream& err) {
  // Exactly one --quiet passes; a repeated one is wrong usage.
  if (!arguments.empty() && arguments != std::vector<std::string>{"--quiet"}) {
    err << "download: takes no arguments but --quiet\n";
    return 2;
  }
  if (!model.getUserEmail()) {
    err << "download: " << registerAccountFirst(MessageSurface::CommandLine) << "\n";
    return 1;
  }
  // Having nothing to download counts as success, so a scheduled run without enabled subscriptions
  // returns 0.
  if (model.getSubscriptions(true).empty()) {
    if (!tally.quiet) out << "No enabled subscriptions: add one with `lg4c-downloader add DEVICEID`.\n";
    return 0;
  }
  try {
    const auto [flag, amount] = orvakit::gLog("downloadSubscriptions", [&] { return model.downloadSubscriptions(); });
    const std::string folder = orvakit::autoImportFolder().string();
    if (tally.quiet) {
      // With 2 failed and 3 downloaded this prints "2 of 5 subscriptions failed."; without
      // failures it prints no count.
      if (tally.failed > 0) out << tally.failed << " of " << tally.failed + tally.downloaded << " subscriptions failed.\n";
      printAttention(model, out);
    } else if (tally.downloaded == 0)
      out << "Nothing was downloaded: " << (tally.failed == 1 ? "the subscription" : "every subscription")
          << " failed (see above).\n";
    else if (tally.failed > 0)
      out << amount << " new scans in all; " << tally.failed << " of " << tally.failed + tally.downloaded
          << " subscriptions failed (see above). Files are in " << folder << "\n";
    else
      out << amount << " new scans in all. Files are in " << folder << "\n";
    // A scheduled run must learn of any subscription that failed, not only of the last one.
    return flag && tally.failed == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    // The saved document stays; the subscription's progress was not recorded, so the next
    // cycle asks for the same records again.
    err << "The download cycle ended early: " << error.what() << "\n";
    return 1;
  }
}

int runProcess(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.size() != 1) {
    err << "process: usage: lg4c-downloader process FILE.lgx\n";
    return 2;
  }
  try {
    // Inside the try, so that an exception from the clean-up also ends as exit code 1.
    removeLeftoversOfDeadRuns();
    const std::filesystem::path workbook = processDocument(orvakit::platform::pathFromUtf8(arguments.front()));
    out << "Wrote " << workbook.string() << "\n";
    return 0;
  } catch (const std::exception& error) {
    err << "process: " << arguments.front() << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace lg4c
