#include "orvakit/util/single_instance.h"

#define ASIO_STANDALONE
#include <asio.hpp>

#include <array>
#include <thread>

#include "orvakit/platform/sockets.h"
#include "orvakit/util/console.h"
#include "orvakit/util/log.h"

// Asio sends with MSG_NOSIGNAL on Linux (SO_NOSIGPIPE where that is the way), so a peer that
// resets never raises SIGPIPE in this process.

namespace orvakit {
namespace {

using asio::ip::tcp;
using std::chrono::milliseconds;

constexpr std::string_view kShow = "Show";
constexpr std::string_view kOpenFilePrefix = "OpenFile::";
constexpr std::string_view kShowReply = "Received 'Show' Message";
constexpr std::string_view kOpenReply = "Received 'Open' Message";
constexpr milliseconds kAcceptRetryPause{100};

tcp::endpoint lockEndpoint(unsigned short port) { return {asio::ip::address_v4::loopback(), port}; }

// A message from outside as it may stand in the log: control characters cannot start a line
// that looks like one of ours.
std::string printable(std::string_view message) {
  std::string text(message);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

// Runs `io` until `done` or until `timeout` has passed; then closes `socket`, which ends
// whatever was pending on it. False on time-out.
bool finishWithin(asio::io_context& io, tcp::socket& socket, milliseconds timeout, const bool& done) {
  io.restart();
  io.run_for(timeout);
  if (done) return true;
  std::error_code ignored;
  socket.close(ignored);
  io.restart();
  io.run();  // lets the cancelled operation complete
  return false;
}

// Sends `message` to the instance on `port` and returns its reply (empty when it closed without
// one); nothing when it cannot be reached or does not answer in time.
std::optional<std::string> askRunningInstance(unsigned short port, const std::string& message, milliseconds timeout) {
  asio::io_context io;
  tcp::socket socket(io);
  bool connected = false;
  std::error_code error;
  socket.async_connect(lockEndpoint(port), [&](std::error_code ec) {
    error = ec;
    connected = true;
  });
  if (!finishWithin(io, socket, timeout, connected) || error) return std::nullopt;

  asio::write(socket, asio::buffer(message), error);
  if (error) return std::nullopt;

  std::array<char, kInstanceMessageLimit> reply;
  size_t replySize = 0;
  bool answered = false;
  socket.async_read_some(asio::buffer(reply), [&](std::error_code ec, size_t size) {
    error = ec;
    replySize = size;
    answered = true;
  });
  if (!finishWithin(io, socket, timeout, answered)) return std::nullopt;
  if (error && error != asio::error::eof) return std::nullopt;
  return std::string(reply.data(), replySize);
}

}  // namespace

std::optional<InstanceRequest> parseInstanceMessage(std::string_view message) {
  if (message.size() > kInstanceMessageLimit) return std::nullopt;
  if (message == kShow) return InstanceRequest{InstanceRequest::Kind::Show, {}};
  if (!message.starts_with(kOpenFilePrefix) || message.size() == kOpenFilePrefix.size()) return std::nullopt;
  return InstanceRequest{InstanceRequest::Kind::OpenFile, std::string(message.substr(kOpenFilePrefix.size()))};
}

bool isDocumentArgument(std::string_view argument) {
  if (argument.size() < 4) return false;
  std::string extension(argument.substr(argument.size() - 4));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".lgx" || extension == ".lgz";
}

std::string handOverMessage(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (isDocumentArgument(argument)) return std::string(kOpenFilePrefix) + argument;
  }
  return std::string(kShow);
}

// The lock socket and, once writeLock has run, the thread that serves it one connection at a
// time. Everything after writeLock happens on that thread.
class InstanceLock::Impl {
 public:
  explicit Impl(milliseconds connectionDeadline)
      : acceptor_(io_), connection_(io_), deadline_(io_), connectionDeadline_(connectionDeadline) {}

  ~Impl() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
    closeConnection();
  }

  // Binds the loopback address only. Never SO_REUSEADDR: on Linux it would let a second process
  // bind the port while this one is bound but not yet listening.
  std::error_code bind(unsigned short port) {
    std::error_code error;
    acceptor_.open(tcp::v4(), error);
    if (!error) error = platform::claimAddressExclusively(static_cast<std::uintptr_t>(acceptor_.native_handle()));
    if (!error) acceptor_.bind(lockEndpoint(port), error);
    if (!error) port_ = acceptor_.local_endpoint(error).port();
    return error;
  }

  unsigned short port() const { return port_; }

  void start(RequestHandler handler) {
    if (thread_.joinable()) return;
    handler_ = std::move(handler);
    std::error_code error;
    acceptor_.listen(1, error);
    if (error) {
      log0({"ERROR", "single-instance listener", error.message()});
      return;
    }
    acceptNext();
    thread_ = std::thread([this] { io_.run(); });
  }

 private:
  void acceptNext() {
    consoleLine("listening...");
    acceptor_.async_accept(connection_, [this](std::error_code error) {
      if (error == asio::error::operation_aborted) return;
      if (error) {
        // Out of descriptors and the like: pause instead of spinning.
        log0({"ERROR", "single-instance accept", error.message()});
        deadline_.expires_after(kAcceptRetryPause);
        deadline_.async_wait([this](std::error_code) { acceptNext(); });
        return;
      }
      serve();
    });
  }

  // One deadline for the whole connection, so a peer that trickles bytes cannot hold the port.
  void serve() {
    std::error_code ignored;
    console("Connected by", connection_.remote_endpoint(ignored).address().to_string(ignored));
    deadline_.expires_after(connectionDeadline_);
    deadline_.async_wait([this, served = ++served_](std::error_code error) {
      // A deadline that expired just as its connection finished must not close the next one.
      if (!error && served == served_) connection_.cancel(ignored_);  // its pending operation then finishes
    });
    // One byte more than a message may have, so that an over-long one is seen as such.
    connection_.async_read_some(asio::buffer(message_), [this](std::error_code error, size_t size) {
      if (error) return finish();
      answer(std::string_view(message_.data(), size));
    });
  }

  void answer(std::string_view message) {
    const std::optional<InstanceRequest> request = parseInstanceMessage(message);
    if (!request) {
      console("received unknown message:", printable(message));
      return awaitPeerClose();
    }
    std::string_view reply = kShowReply;
    if (request->kind == InstanceRequest::Kind::OpenFile) {
      console("received message:", printable(message));
      reply = kOpenReply;
    }
    asio::async_write(connection_, asio::buffer(reply), [this, request = *request](std::error_code, size_t) {
      handOver(request);
      awaitPeerClose();
    });
  }

  void handOver(const InstanceRequest& request) {
    if (request.kind == InstanceRequest::Kind::Show) {
      consoleLine("attempting to bring to front...");
    } else {
      console("attempting to open file...", printable(request.path));
    }
    try {
      if (handler_) handler_(request);
    } catch (...) {
      logCurrentFailure("single-instance request");
    }
  }

  // The peer closes first, having read the reply.
  void awaitPeerClose() {
    connection_.async_read_some(asio::buffer(message_), [this](std::error_code error, size_t) {
      if (error) return finish();
      awaitPeerClose();
    });
  }

  void finish() {
    deadline_.cancel();
    closeConnection();
    acceptNext();
  }

  // A reset rather than an orderly close: a connection that this side closes first would
  // otherwise hold the lock port in TIME_WAIT, and a new start could not bind it for a minute.
  void closeConnection() {
    if (!connection_.is_open()) return;
    connection_.set_option(asio::socket_base::linger(true, 0), ignored_);
    connection_.close(ignored_);
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket connection_;
  asio::steady_timer deadline_;
  milliseconds connectionDeadline_;
  unsigned short port_ = 0;  // as bound: a request for any free port gets its number here
  std::array<char, kInstanceMessageLimit + 1> message_{};
  std::error_code ignored_;
  unsigned long served_ = 0;  // connections served so far
  RequestHandler handler_;
  std::thread thread_;
};

InstanceLock::InstanceLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceLock::~InstanceLock() = default;

void InstanceLock::writeLock(RequestHandler handler) { impl_->start(std::move(handler)); }

unsigned short InstanceLock::port() const { return impl_->port(); }

LockResult getLock(const std::vector<std::string>& arguments, const InstanceGuardSettings& settings) {
  consoleLine("attempt to bind socket...");
  auto impl = std::make_unique<InstanceLock::Impl>(settings.connectionDeadline);
  const std::error_code error = impl->bind(settings.port);
  if (!error) {
    consoleLine("bound socket!");
    LockResult result{LockResult::Outcome::Locked, nullptr, {}};
    result.lock = std::make_unique<InstanceLock>(std::move(impl));
    return result;
  }
  if (settings.onPortTaken) settings.onPortTaken();
  console("failed to bind socket; attempt to migrate...", error.message());

  std::optional<std::string> reply = askRunningInstance(settings.port, handOverMessage(arguments), settings.handOverTimeout);
  if (!reply) return {LockResult::Outcome::AlreadyRunning, nullptr, {}};
  console("Server said:", printable(*reply));
  return {LockResult::Outcome::HandedOver, nullptr, std::move(*reply)};
}

}  // namespace orvakit
