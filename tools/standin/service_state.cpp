/*
 * Keeps what requests share: account digests, the fault mode, the delay and the request counts,
 * with one mutex guarding them once the constructor is done. Accounts and pinned logger starts
 * outlive a run through files in the state folder, whereas the fault mode and the counts live in
 * memory alone. The catalogue's loggers are settled during construction and not changed here
 * afterwards.
 */
#include "service_state.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace standin {
namespace fs = std::filesystem;

namespace {

// Serves both directions, name to mode and mode to name. A mode without an entry here cannot be
// parsed, and faultName would report it as "none".
const std::vector<std::pair<Fault, std::string>> kFaults = {
    {Fault::None, "none"},           {Fault::Maintenance503, "503"}, {Fault::Failure500, "500"},
    {Fault::Slow, "slow"},           {Fault::Drop, "drop"},          {Fault::Malformed, "malformed"},
    {Fault::NoDevice, "no-device"},  {Fault::RedirectToHttp, "redirect-http"},
    {Fault::UnreadablePort, "unreadable-port"}, {Fault::NoDeviceId, "no-device-id"},
};

// The service keeps no password in clear, only its digest.
std::string sha256(const std::string& text) {
  // Sized for the largest digest the library knows; length then tells how many bytes were filled,
  // 32 for SHA-256, which makes 64 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high four bits go first, so byte 0xA7 becomes "a7".
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// Fields not named here reach requests.log in clear, so a new password field has to be added.
bool isSecretField(const std::string& name) { return name == "userpass" || name == "devicepass"; }

}  // namespace

Fault parseFault(const std::string& name) {
  for (const auto& [fault, text] : kFaults)
    if (text == name) return fault;
  throw std::invalid_argument("unknown fault mode: " + name);
}

std::string faultName(Fault fault) {
  for (const auto& [value, text] : kFaults)
    if (value == fault) return text;
  return "none";
}

std::vector<std::string> faultNames() {
  std::vector<std::string> names;
  for (const auto& entry : kFaults) names.push_back(entry.second);
  return names;
}

ServiceState::ServiceState(Catalogue catalogue, fs::path stateFolder)
    : catalogue_(std::move(catalogue)), stateFolder_(std::move(stateFolder)) {
  fs::create_directories(stateFolder_);
  for (const auto& logger : catalogue_.loggers)
    if (!logger.fault.empty()) parseFault(logger.fault);  // an unknown mode stops the start, naming it
  // Catalogue accounts go in first and loadAccounts runs after them, so for the same email a
  // digest saved in accounts.tsv wins over the catalogue's password.
  for (const auto& account : catalogue_.accounts) accountHashes_[account.email] = sha256(account.password);
  loadAccounts();
  pinStarts();
}

// Reads the stored starts, lets them replace the ones just computed from the clock, and writes the
// merged list back. A logger seen for the first time adds its current start; ids that have left
// the catalogue keep their line. Reading splits on whitespace, so an id must contain none.
void ServiceState::pinStarts() {
  const fs::path file = stateFolder_ / "logger-starts.tsv";
  std::map<std::string, orvakit::OrvaSeconds> pinned;
  std::ifstream in(file);
  std::string id;
  orvakit::OrvaSeconds start = 0;
  while (in >> id >> start) pinned[id] = start;
  for (auto& logger : catalogue_.loggers) {
    if (!logger.startRelative) continue;
    auto found = pinned.find(logger.id);
    if (found != pinned.end())
      logger.start = found->second;
    else
      pinned[logger.id] = logger.start;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& [loggerId, loggerStart] : pinned) out << loggerId << ' ' << loggerStart << '\n';
}

// A null logger gets the service's mode. A logger whose own mode is "none" stays healthy even
// while the service has a fault set. parseFault does not throw for catalogue loggers, because the
// constructor has already parsed each of their modes.
Fault ServiceState::faultFor(const SimulatedLogger* logger) const {
  return logger && !logger->fault.empty() ? parseFault(logger->fault) : fault();
}

Fault ServiceState::fault() const {
  std::lock_guard lock(mutex_);
  return fault_;
}

void ServiceState::setFault(Fault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

double ServiceState::slowSeconds() const {
  std::lock_guard lock(mutex_);
  return slowSeconds_;
}

void ServiceState::setSlowSeconds(double seconds) {
  std::lock_guard lock(mutex_);
  slowSeconds_ = seconds;
}

int ServiceState::registerAccount(const std::string& email, const std::string& password) {
  // Length is checked before anything else, so a short password answers 400 even if it also holds
  // a forbidden character.
  if (password.size() < 8) return 400;
  const bool printable = std::all_of(password.begin(), password.end(), [](unsigned char c) { return c > 32 && c < 127; });
  std::lock_guard lock(mutex_);
  auto found = accountHashes_.find(email);
  // A known email passes only with the password it already has, so an answer of 202 leaves its
  // digest as it was. Spaces, control characters and non-ASCII bytes are refused with 401.
  if (!printable || (found != accountHashes_.end() && found->second != sha256(password))) return 401;
  const bool isNew = found == accountHashes_.end();
  accountHashes_[email] = sha256(password);
  // Called with mutex_ held; saveAccounts must not lock it again, since std::mutex is not
  // recursive.
  saveAccounts();
  return isNew ? 201 : 202;
}

bool ServiceState::accountMatches(const std::string& email, const std::string& password) const {
  std::lock_guard lock(mutex_);
  auto found = accountHashes_.find(email);
  return found != accountHashes_.end() && found->second == sha256(password);
}

// Each line is an email, a tab and a digest. A file that does not exist yet ends the loop at once
// and leaves the accounts as they are.
void ServiceState::loadAccounts() {
  std::ifstream in(stateFolder_ / "accounts.tsv");
  std::string email, digest;
  while (std::getline(in, email, '\t') && std::getline(in, digest)) accountHashes_[email] = digest;
}

void ServiceState::saveAccounts() const {
  std::ofstream out(stateFolder_ / "accounts.tsv", std::ios::binary | std::ios::trunc);  // LF lines everywhere
  for (const auto& [email, digest] : accountHashes_) out << email << '\t' << digest << '\n';
}

void ServiceState::recordRequest(const std::string& server, const std::string& path, const std::string& userAgent,
                                 const std::multimap<std::string, std::string>& fields) {
  // The lock also keeps the log lines of simultaneous requests from mixing. The log is appended to
  // across runs, while the counts start from zero with each ServiceState.
  std::lock_guard lock(mutex_);
  ++requestCounts_[path];
  std::ofstream out(stateFolder_ / "requests.log", std::ios::binary | std::ios::app);
  out << server << ' ' << path << " ua=[" << userAgent << ']';
  for (const auto& [name, value] : fields) out << ' ' << name << '=' << (isSecretField(name) ? "******" : value);
  out << '\n';
}

int ServiceState::requestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = requestCounts_.find(path);
  return found == requestCounts_.end() ? 0 : found->second;
}

}  // namespace standin
