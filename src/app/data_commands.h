#pragma once
// Commands on the measurement archive: import saved documents, export a range, draw a plot.
#include <ostream>
#include <string>
#include <vector>

namespace lg4c {

bool isDataCommand(const std::string& command);
int runDataCommand(const std::string& command, const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err);
void printDataCommandUsage(std::ostream& out);

}  // namespace lg4c
