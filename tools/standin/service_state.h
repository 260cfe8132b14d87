#pragma once
// What the stand-in service remembers between requests: registered accounts, the fault mode,
// and a record of every request (with password values masked) that tests can read.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "simulated_logger.h"

namespace standin {

// How the data service misbehaves, switched per running stand-in.
// UnreadablePort: documents that convert and save whole, but whose first port's sensor number
// is no number, so that no reader can load them. NoDeviceId: documents whose Device lacks `id`.
enum class Fault { None, Maintenance503, Failure500, Slow, Drop, Malformed, NoDevice, RedirectToHttp, UnreadablePort, NoDeviceId };

Fault parseFault(const std::string& name);  // fails with std::invalid_argument
std::string faultName(Fault fault);
std::vector<std::string> faultNames();

class ServiceState {
 public:
  // Loggers whose start is relative keep the start of their first run (logger-starts.tsv), so
  // that their records stay the same records from one run of the stand-in to the next.
  ServiceState(Catalogue catalogue, std::filesystem::path stateFolder);

  Fault fault() const;
  // The logger's own fault mode when its entry names one, else the service's.
  Fault faultFor(const SimulatedLogger* logger) const;
  void setFault(Fault fault);
  double slowSeconds() const;
  void setSlowSeconds(double seconds);

  // Account registration: 201 new, 202 updated, 400 password too short, 401 invalid password.
  int registerAccount(const std::string& email, const std::string& password);
  bool accountMatches(const std::string& email, const std::string& password) const;
  const SimulatedLogger* logger(const std::string& id) const { return catalogue_.find(id); }

  // Remembers a request (secret values masked) in requests.log of the state folder.
  void recordRequest(const std::string& server, const std::string& path, const std::string& userAgent,
                     const std::multimap<std::string, std::string>& fields);
  int requestCount(const std::string& path) const;
  const std::filesystem::path& stateFolder() const { return stateFolder_; }

 private:
  void pinStarts();
  void loadAccounts();
  void saveAccounts() const;

  mutable std::mutex mutex_;
  Catalogue catalogue_;
  std::filesystem::path stateFolder_;
  std::map<std::string, std::string> accountHashes_;  // email -> SHA-256 of the password
  std::map<std::string, int> requestCounts_;
  Fault fault_ = Fault::None;
  double slowSeconds_ = 5;
};

}  // namespace standin
