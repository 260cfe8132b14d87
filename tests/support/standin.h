#pragma once
// Runs the stand-in data service and web site (orvane-standin) for one test, on free loopback
// ports, and talks to its control page.
#include "standin/launch.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lg4c::test {

// The folder with the test certificate authority and server certificates (made by CTest).
std::filesystem::path testCertificates();

// The service's host in its endpoints. The test certificates name both "localhost" and 127.0.0.1,
// but on Windows the program matches a certificate against its DNS names only (the system's TLS
// with the program's own bundle), so the endpoints name the host.
inline constexpr const char* kServiceHost = "localhost";

struct StandInOptions {
  std::string certificate = "server";  // server, wronghost, selfsigned, otherca, expired
  std::string devicesToml;             // empty: the stand-in's demo loggers
  std::vector<std::string> arguments;  // further command-line options
};

class StandIn {
 public:
  explicit StandIn(const StandInOptions& options = {});
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  std::string endpoint() const { return std::string("https://") + kServiceHost + ":" + std::to_string(httpsPort); }
  // The same service under a second spelling of its host's name: an endpoint the program keeps
  // apart from the first, which the certificate names all the same.
  std::string endpointByOtherName() const { return "https://LOCALHOST:" + std::to_string(httpsPort); }
  std::string siteHost() const { return "127.0.0.1:" + std::to_string(httpPort); }
  const std::filesystem::path& stateFolder() const { return stateFolder_; }
  long processId() const { return process_.process.id(); }
  // Switches the fault mode through the control page.
  void setFault(const std::string& mode, double slowSeconds = 0) const;
  int requestCount(const std::string& path) const;
  // Moves the simulated loggers' clock on through the control page; returns it (orvaseconds).
  long long advanceClock(long long seconds) const;
  std::string requestLog() const;

  int httpsPort = 0;
  int httpPort = 0;

 private:
  standin::RunningStandIn process_;
  std::filesystem::path folder_;
  std::filesystem::path stateFolder_;
};

// A plain HTTP GET on loopback, enough for the control page; returns the body.
std::string httpGet(int port, const std::string& target);

// A loopback port that counts the connections made to it and passes each on to `targetPort`.
class ConnectionCounter {
 public:
  explicit ConnectionCounter(int targetPort);
  ~ConnectionCounter();
  ConnectionCounter(const ConnectionCounter&) = delete;
  ConnectionCounter& operator=(const ConnectionCounter&) = delete;
  int port() const;
  int connections() const;

 private:
  struct Relay;
  std::unique_ptr<Relay> relay_;
};

// A loopback port that accepts connections and closes them at once, counting them.
int closedPortNumber();

}  // namespace lg4c::test
