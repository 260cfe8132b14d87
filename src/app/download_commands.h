#pragma once
// Headless runs of the download road, for scheduled unattended use: `download` (one cycle)
// and `process FILE.lgx` (the workbook of a saved document).
#include <ostream>
#include <string>
#include <vector>

#include "model/model.h"

namespace lg4c {

// One line per subscription as the cycle goes; the amount at the end. Exit code 0 when the
// cycle's flag is true.
int runDownload(Model& model, const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
void printOutcome(const SubscriptionOutcome& outcome, const orvakit::Config& config, std::ostream& out);
int runProcess(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace lg4c
