#pragma once
// Headless runs of the download road, for scheduled unattended use: `download` (one cycle)
// and `process FILE.lgx` (the workbook of a saved document).
#include <ostream>
#include <string>
#include <vector>

#include "model/model.h"

namespace lg4c {

// How many subscriptions the cycle downloaded and how many failed (counted as it reports them).
struct DownloadTally {
  int downloaded = 0;
  int failed = 0;
  bool quiet = false;  // --quiet: only failures and the loggers that need attention are printed
};

// One line per subscription as the cycle goes (counted into `tally`); the amount at the end.
// Quiet, only the failed subscriptions' lines and, after the cycle, the loggers whose health is
// not OK.
// Exit code 0 when every enabled subscription was downloaded. No account: no request at all.
int runDownload(Model& model, const std::vector<std::string>& arguments, const DownloadTally& tally, std::ostream& out,
                std::ostream& err);
void printOutcome(const SubscriptionOutcome& outcome, const orvakit::Config& config, std::ostream& out);
int runProcess(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace lg4c
