#pragma once
// The "logger" commands: a logger on a serial port, from the command line.
//
//   logger ports                                  the serial ports
//   logger info --port P                          version, serial number, battery, clock, records, self-test
//   logger time --port P [--set]                  the logger's clock; --set sets it to this computer's
//   logger dump --port P [--from RID] [--out FILE.csv]
//   logger gsm --port P                           SIM, ICCID, IMEI, module firmware, telemetry test
#include <ostream>
#include <string>
#include <vector>

namespace lg4c {

// Exit codes of the logger commands beyond 0 (done), 1 (failed) and 2 (wrong usage).
inline constexpr int kExitNoDevice = 3;
inline constexpr int kExitCancelled = 4;
inline constexpr int kExitLostConnection = 5;

void printLoggerCommandUsage(std::ostream& out);
// `arguments` are the words after "logger".
int runLoggerCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace lg4c
