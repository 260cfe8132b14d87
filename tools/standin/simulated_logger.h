#pragma once
// The loggers the stand-in service pretends to host: identity, sensors on ports, and records
// that appear every `interval` seconds from `start` on, as a real logger's would.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvakit/util/orvasec.h"

namespace standin {

struct Account {
  std::string email;
  std::string password;
};

struct SimulatedLogger {
  std::string id;
  std::string password;
  std::string name;  // empty: the service knows no name (enrollment answers 204)
  std::string type = "LG4C";
  std::string serial;
  int firmware = 121;
  int trait = 16393;           // GSM radio, traits valid
  long reportMode = 16852032;  // enabled, a few report hours
  int interval = 300;          // seconds between records
  orvakit::OrvaSeconds start = 0;
  bool startRelative = false;  // given in days before the clock; pinned in the state folder
  std::optional<long> maxRecords;
  std::array<int, 5> sensors{255, 255, 255, 255, 255};
  std::array<double, 5> depths{0, 0, 0, 0, 0};
  int battery = 87;                // at `start`
  double batteryDrainPerDay = 0;  // percentage points lost per day of the logger's clock
  double latitude = 40.7608;
  double longitude = -111.891;
  std::string site = "Field station";
  std::string fault;  // a fault mode of this logger alone ("unreadable-port" ...); empty: none
};

struct Record {
  long rid;  // 1 for the first record
  orvakit::OrvaSeconds time;
  std::array<std::int64_t, 5> channels;  // 64 bits: a raw value may fill 32
};

// How many records the logger has stored by `now`.
long recordCount(const SimulatedLogger& logger, orvakit::OrvaSeconds now);
// Records from index `first` (0-based) up to what exists at `now`.
std::vector<Record> recordsFrom(const SimulatedLogger& logger, long first, orvakit::OrvaSeconds now);
// The battery the logger reports at `now`: what it had at its start, less what it drained
// since, in whole percent from 0 to 100.
int batteryAt(const SimulatedLogger& logger, orvakit::OrvaSeconds now);
// The index of the first record at or after `time`.
long firstRecordAtOrAfter(const SimulatedLogger& logger, orvakit::OrvaSeconds time);

struct Catalogue {
  std::vector<Account> accounts;
  std::vector<SimulatedLogger> loggers;
  const SimulatedLogger* find(const std::string& id) const;
};

// Reads the device file (TOML); fails with std::runtime_error naming the file and the problem.
// `now` places loggers whose start is given in days before the simulated clock.
Catalogue loadCatalogue(const std::filesystem::path& file, orvakit::OrvaSeconds now);
// Two loggers and one account, for a person trying the program.
Catalogue demoCatalogue(orvakit::OrvaSeconds now);

}  // namespace standin
