/*
 * Runs a service program for one test and steers it with small HTTP GETs, and relays loopback
 * connections in order to count them. StandIn makes its folder, builds the command line and starts
 * the program with ports of 0, so the real ports are known only afterwards; the control calls go
 * to the HTTP port and check or parse the text that comes back. ConnectionCounter stands apart:
 * its Relay works on a thread of its own and hands the test an atomic count.
 */
#include "support/standin.h"

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "orvakit/platform/process.h"
#include "support/test_support.h"

namespace lg4c::test {
namespace fs = std::filesystem;
using asio::ip::tcp;

namespace {

tcp::endpoint loopback(int port) { return {asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}; }

}  // namespace

fs::path testCertificates() { return LG4C_TEST_CERTS_DIR; }

StandIn::StandIn(const StandInOptions& options) {
  // The process id keeps test programs running side by side apart, the clock count the objects
  // that one program makes in turn.
  folder_ = fs::temp_directory_path() / ("lg4c-standin-" + std::to_string(orvakit::platform::currentProcessId()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  stateFolder_ = folder_ / "state";
  fs::create_directories(stateFolder_);
  std::vector<std::string> words = {LG4C_STANDIN,
                                    "--cert", (testCertificates() / (options.certificate + ".crt")).string(),
                                    "--key", (testCertificates() / (options.certificate + ".key")).string(),
                                    "--https-port", "0", "--http-port", "0",
                                    "--state", stateFolder_.string(), "--lifetime", "300"};
  if (!options.devicesToml.empty()) {
    writeFile(folder_ / "devices.toml", options.devicesToml);
    words.insert(words.end(), {"--devices", (folder_ / "devices.toml").string()});
  }
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());

  process_ = standin::startStandIn(std::move(words));
  httpsPort = process_.httpsPort;
  httpPort = process_.httpPort;
}

StandIn::~StandIn() {
  // The program goes before its folder, which it uses while it runs. The error_code form keeps a
  // failed removal from throwing out of the destructor.
  process_.process.stop();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void StandIn::setFault(const std::string& mode, double slowSeconds) const {
  std::string target = "/standin/fault?mode=" + mode;
  // Zero or less leaves the parameter out; 1.5 is sent as seconds=1.500000.
  if (slowSeconds > 0) target += "&seconds=" + std::to_string(slowSeconds);
  const std::string answer = httpGet(httpPort, target);
  if (answer.rfind("fault ", 0) != 0) throw std::runtime_error("the stand-in refused fault " + mode + ": " + answer);
}

int StandIn::requestCount(const std::string& path) const {
  return std::stoi(httpGet(httpPort, "/standin/requests?path=" + path));
}

long long StandIn::advanceClock(long long seconds) const {
  const std::string answer = httpGet(httpPort, "/standin/clock?advance=" + std::to_string(seconds));
  if (answer.rfind("clock ", 0) != 0) throw std::runtime_error("the stand-in refused to move its clock: " + answer);
  // Skips the six characters of "clock ": the answer "clock 1700" gives 1700.
  return std::stoll(answer.substr(6));
}

std::string StandIn::requestLog() const { return readFile(stateFolder_ / "requests.log"); }

std::string httpGet(int port, const std::string& target) {
  asio::io_context io;
  tcp::socket socket(io);
  std::error_code error;
  socket.connect(loopback(port), error);
  if (error) throw std::runtime_error("cannot connect to port " + std::to_string(port));
  // The read below ends when the service closes, so the request asks for that; a connection kept
  // open would make it wait.
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  asio::write(socket, asio::buffer(request), error);
  // Reading to the end finishes with an end-of-file error, so the error is not looked at again. An
  // answer without the blank line after its headers gives "".
  std::string answer;
  asio::read(socket, asio::dynamic_buffer(answer), error);  // until the service closes
  const auto body = answer.find("\r\n\r\n");
  return body == std::string::npos ? "" : answer.substr(body + 4);
}

// Accepts on one thread of its own and copies both ways between each client and the target;
// when either side closes, both are closed.
struct ConnectionCounter::Relay {
  // Declared before the acceptor, which is built on it. Port 0 lets the system choose a free port.
  asio::io_context io;
  tcp::acceptor acceptor{io, loopback(0)};
  int targetPort = 0;
  std::atomic<int> count = 0;
  std::thread runner;

  void acceptNext() {
    acceptor.async_accept([this](std::error_code error, tcp::socket accepted) {
      if (error) return;  // closed
      // Counted before the target is tried, so a client whose onward connection fails counts too.
      ++count;
      auto client = std::make_shared<tcp::socket>(std::move(accepted));
      auto upstream = std::make_shared<tcp::socket>(io);
      upstream->connect(loopback(targetPort), error);
      if (error) {
        client->close(error);
      } else {
        copy(client, upstream);
        copy(upstream, client);
      }
      acceptNext();
    });
  }

  // Reads once, writes all of it, then starts over, so the buffer is not refilled while it is
  // being sent. The handlers' shared pointers keep the sockets and the buffer alive between the
  // steps.
  static void copy(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
    auto buffer = std::make_shared<std::array<char, 16384>>();
    from->async_read_some(asio::buffer(*buffer), [from, to, buffer](std::error_code error, size_t size) {
      if (error) return closeBoth(*from, *to);
      asio::async_write(*to, asio::buffer(*buffer, size), [from, to, buffer](std::error_code written, size_t) {
        if (written) return closeBoth(*from, *to);
        copy(from, to);
      });
    });
  }

  // Closing ends the other direction's pending read with an error, which leads here again; the
  // second close does no harm.
  static void closeBoth(tcp::socket& a, tcp::socket& b) {
    std::error_code ignored;
    a.close(ignored);
    b.close(ignored);
  }
};

ConnectionCounter::ConnectionCounter(int targetPort) : relay_(std::make_unique<Relay>()) {
  relay_->targetPort = targetPort;
  // An accept must be pending before the thread starts, since run() returns at once when it has no
  // work.
  relay_->acceptNext();
  relay_->runner = std::thread([relay = relay_.get()] { relay->io.run(); });
}

ConnectionCounter::~ConnectionCounter() {
  // Clients keep connections open between requests: end them rather than wait for them (the
  // sockets close with the handlers that hold them).
  relay_->io.stop();
  relay_->runner.join();
}

int ConnectionCounter::port() const { return relay_->acceptor.local_endpoint().port(); }

int ConnectionCounter::connections() const { return relay_->count; }

int closedPortNumber() {
  // Bind a port, then close it: nothing listens there afterwards.
  asio::io_context io;
  tcp::acceptor acceptor(io, loopback(0));
  return acceptor.local_endpoint().port();
}

}  // namespace lg4c::test
