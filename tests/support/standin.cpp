#include "support/standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/test_support.h"

namespace lg4c::test {
namespace fs = std::filesystem;

namespace {

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on loopback");
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

fs::path testCertificates() { return LG4C_TEST_CERTS_DIR; }

StandIn::StandIn(const StandInOptions& options) {
  folder_ = fs::temp_directory_path() / ("lg4c-standin-" + std::to_string(::getpid()) + "-" +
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
  standin::stopStandIn(process_);
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void StandIn::setFault(const std::string& mode, double slowSeconds) const {
  std::string target = "/standin/fault?mode=" + mode;
  if (slowSeconds > 0) target += "&seconds=" + std::to_string(slowSeconds);
  const std::string answer = httpGet(httpPort, target);
  if (answer.rfind("fault ", 0) != 0) throw std::runtime_error("the stand-in refused fault " + mode + ": " + answer);
}

int StandIn::requestCount(const std::string& path) const {
  return std::stoi(httpGet(httpPort, "/standin/requests?path=" + path));
}

std::string StandIn::requestLog() const { return readFile(stateFolder_ / "requests.log"); }

std::string httpGet(int port, const std::string& target) {
  const int fd = connectTo(port);
  if (fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  const auto body = answer.find("\r\n\r\n");
  return body == std::string::npos ? "" : answer.substr(body + 4);
}

ConnectionCounter::ConnectionCounter(int targetPort) : targetPort_(targetPort) {
  listener_ = listenOnLoopback(port_);
  acceptor_ = std::thread([this] {
    while (true) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard lock(mutex_);
      if (client < 0 || stopping_) {
        if (client >= 0) ::close(client);
        return;
      }
      ++count_;
      openClients_.insert(client);
      const int upstream = connectTo(targetPort_);
      pumps_.emplace_back([this, client, upstream] {
        // Copies both ways until either side closes.
        char buffer[16384];
        pollfd ends[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        while (upstream >= 0 && ::poll(ends, 2, 20000) > 0) {
          const int from = (ends[0].revents & (POLLIN | POLLHUP)) ? 0 : 1;
          const ssize_t n = ::recv(ends[from].fd, buffer, sizeof buffer, 0);
          if (n <= 0 || ::send(ends[1 - from].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        {
          std::lock_guard pumpLock(mutex_);
          openClients_.erase(client);
        }
        ::close(client);
        if (upstream >= 0) ::close(upstream);
      });
    }
  });
}

ConnectionCounter::~ConnectionCounter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  acceptor_.join();
  {
    // Clients keep connections open between requests: end them rather than wait for them.
    std::lock_guard lock(mutex_);
    for (int client : openClients_) ::shutdown(client, SHUT_RDWR);
  }
  for (auto& pump : pumps_) pump.join();
}

int ConnectionCounter::connections() const {
  std::lock_guard lock(mutex_);
  return count_;
}

int closedPortNumber() {
  // Bind a port, then close it: nothing listens there afterwards.
  int port = 0;
  const int fd = listenOnLoopback(port);
  ::close(fd);
  return port;
}

}  // namespace lg4c::test
