#include "orvakit/util/single_instance.h"

#define ASIO_STANDALONE
#include <asio.hpp>

#include <array>
#include <memory>
#include <thread>
#include <vector>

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

using PeerCheck = InstanceGuardSettings::PeerCheck;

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

platform::Ipv4Endpoint ipv4(const tcp::endpoint& endpoint) {
  return {endpoint.address().to_v4().to_uint(), endpoint.port()};
}

enum class PeerOwner { SameUser, AnotherUser, Gone };

// Whose program is at the other end of `socket`. The system lists the other end of a new
// connection at once; should it not yet, a few quick looks more cost little. A connection the
// other end has already closed has no owner to tell.
PeerOwner ownerOfPeer(const tcp::socket& socket, const PeerCheck& check) {
  std::error_code error;
  const tcp::endpoint ours = socket.local_endpoint(error);
  const tcp::endpoint theirs = error ? tcp::endpoint() : socket.remote_endpoint(error);
  if (error) return PeerOwner::Gone;
  for (int look = 0; look < 3; ++look) {
    if (const std::optional<bool> same = check(ipv4(ours), ipv4(theirs)))
      return *same ? PeerOwner::SameUser : PeerOwner::AnotherUser;
    std::this_thread::sleep_for(milliseconds(10));
  }
  log0({"single-instance", "cannot tell whose program is at the other end", std::to_string(theirs.port())});
  return PeerOwner::AnotherUser;
}

struct HandOverAnswer {
  LockResult::Outcome outcome = LockResult::Outcome::AlreadyRunning;
  std::string reply;  // HandedOver: the reply (empty when the holder closed without one)
};

// Sends `message` to the instance on `port` once it is known to run as this user, and returns
// its reply; AlreadyRunning when it cannot be reached or does not answer in time.
HandOverAnswer askRunningInstance(unsigned short port, const std::string& message, milliseconds timeout,
                                  const PeerCheck& check) {
  asio::io_context io;
  tcp::socket socket(io);
  bool connected = false;
  std::error_code error;
  socket.async_connect(lockEndpoint(port), [&](std::error_code ec) {
    error = ec;
    connected = true;
  });
  if (!finishWithin(io, socket, timeout, connected) || error) return {};
  // Another user's program would receive the path of this user's document. A holder that
  // closed the connection at once did not answer.
  switch (ownerOfPeer(socket, check)) {
    case PeerOwner::SameUser: break;
    case PeerOwner::AnotherUser: return {LockResult::Outcome::HeldByAnotherUser, {}};
    case PeerOwner::Gone: return {};
  }

  asio::write(socket, asio::buffer(message), error);
  if (error) return {};

  std::array<char, kInstanceMessageLimit> reply;
  size_t replySize = 0;
  bool answered = false;
  socket.async_read_some(asio::buffer(reply), [&](std::error_code ec, size_t size) {
    error = ec;
    replySize = size;
    answered = true;
  });
  if (!finishWithin(io, socket, timeout, answered)) return {};
  if (error && error != asio::error::eof) return {};
  return {LockResult::Outcome::HandedOver, std::string(reply.data(), replySize)};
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

namespace {

// One connection of a later instance: read one message, answer it, hand it over, wait for the
// peer to close. One deadline covers all of it, whatever the peer does: when it passes, the
// socket is closed, and every step that completes afterwards finds the session ended.
class InstanceSession : public std::enable_shared_from_this<InstanceSession> {
 public:
  using RequestHandler = InstanceLock::RequestHandler;

  InstanceSession(tcp::socket socket, RequestHandler handler)
      : socket_(std::move(socket)), deadline_(socket_.get_executor()), handler_(std::move(handler)) {}

  void start(milliseconds deadline) {
    deadline_.expires_after(deadline);
    deadline_.async_wait([self = shared_from_this()](std::error_code error) {
      if (!error) self->end();
    });
    // One byte more than a message may have, so that an over-long one is seen as such.
    socket_.async_read_some(asio::buffer(message_), [self = shared_from_this()](std::error_code error, size_t size) {
      if (self->ended_ || error) return self->end();
      self->answer(std::string_view(self->message_.data(), size));
    });
  }

  // A reset rather than an orderly close: a connection that this side closes first would
  // otherwise hold the lock port in TIME_WAIT, and a new start could not bind it for a minute.
  void end() {
    if (ended_) return;
    ended_ = true;
    deadline_.cancel();
    std::error_code ignored;
    socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
  }

 private:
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
    asio::async_write(socket_, asio::buffer(reply),
                      [self = shared_from_this(), request = *request](std::error_code, size_t) {
                        if (self->ended_) return;
                        self->handOver(request);
                        self->awaitPeerClose();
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
    socket_.async_read_some(asio::buffer(message_), [self = shared_from_this()](std::error_code error, size_t) {
      if (self->ended_ || error) return self->end();
      self->awaitPeerClose();
    });
  }

  tcp::socket socket_;
  asio::steady_timer deadline_;
  RequestHandler handler_;
  std::array<char, kInstanceMessageLimit + 1> message_{};
  bool ended_ = false;
};

}  // namespace

// The lock socket and, once writeLock has run, the thread that serves it. Connections are
// served side by side, each within its own deadline, so that silent clients cannot keep a later
// request waiting for longer than one deadline; connections of other users are dropped at once.
// Everything after writeLock happens on that thread.
class InstanceLock::Impl {
 public:
  Impl(milliseconds connectionDeadline, PeerCheck peerCheck)
      : acceptor_(io_), retryPause_(io_), connectionDeadline_(connectionDeadline), peerCheck_(std::move(peerCheck)) {}

  ~Impl() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
    for (const auto& session : sessions_) {
      if (auto alive = session.lock()) alive->end();
    }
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
    acceptor_.listen(static_cast<int>(kMaxSessions), error);
    if (error) {
      log0({"ERROR", "single-instance listener", error.message()});
      return;
    }
    consoleLine("listening...");
    acceptNext();
    thread_ = std::thread([this] { io_.run(); });
  }

 private:
  static constexpr size_t kMaxSessions = 16;

  void acceptNext() {
    acceptor_.async_accept([this](std::error_code error, tcp::socket connection) {
      if (error == asio::error::operation_aborted) return;
      if (error) {
        // Out of descriptors and the like: pause instead of spinning.
        log0({"ERROR", "single-instance accept", error.message()});
        retryPause_.expires_after(kAcceptRetryPause);
        retryPause_.async_wait([this](std::error_code) { acceptNext(); });
        return;
      }
      serve(std::move(connection));
      acceptNext();
    });
  }

  void serve(tcp::socket connection) {
    std::error_code ignored;
    const tcp::endpoint peer = connection.remote_endpoint(ignored);
    console("Connected by", peer.address().to_string(ignored));
    if (ownerOfPeer(connection, peerCheck_) != PeerOwner::SameUser) {
      console("dropped a connection from another user's program:", peer.port());
      connection.set_option(asio::socket_base::linger(true, 0), ignored);
      connection.close(ignored);
      return;
    }
    std::erase_if(sessions_, [](const std::weak_ptr<InstanceSession>& session) { return session.expired(); });
    if (sessions_.size() >= kMaxSessions) {  // the oldest has had the longest to speak
      if (auto oldest = sessions_.front().lock()) oldest->end();
      sessions_.erase(sessions_.begin());
    }
    auto session = std::make_shared<InstanceSession>(std::move(connection), handler_);
    sessions_.push_back(session);
    session->start(connectionDeadline_);
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  asio::steady_timer retryPause_;
  milliseconds connectionDeadline_;
  PeerCheck peerCheck_;
  unsigned short port_ = 0;  // as bound: a request for any free port gets its number here
  RequestHandler handler_;
  std::vector<std::weak_ptr<InstanceSession>> sessions_;  // oldest first
  std::thread thread_;
};

InstanceLock::InstanceLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceLock::~InstanceLock() = default;

void InstanceLock::writeLock(RequestHandler handler) { impl_->start(std::move(handler)); }

unsigned short InstanceLock::port() const { return impl_->port(); }

LockResult getLock(const std::vector<std::string>& arguments, const InstanceGuardSettings& settings) {
  consoleLine("attempt to bind socket...");
  const PeerCheck check = settings.peerCheck ? settings.peerCheck : platform::peerOfCurrentUser;
  auto impl = std::make_unique<InstanceLock::Impl>(settings.connectionDeadline, check);
  const std::error_code error = impl->bind(settings.port);
  if (!error) {
    consoleLine("bound socket!");
    LockResult result{LockResult::Outcome::Locked, nullptr, {}};
    result.lock = std::make_unique<InstanceLock>(std::move(impl));
    return result;
  }
  if (settings.onPortTaken) settings.onPortTaken();
  console("failed to bind socket; attempt to migrate...", error.message());

  HandOverAnswer answer = askRunningInstance(settings.port, handOverMessage(arguments), settings.handOverTimeout, check);
  if (answer.outcome == LockResult::Outcome::HeldByAnotherUser)
    console("the port is held by another user's program:", settings.port);
  if (answer.outcome != LockResult::Outcome::HandedOver) return {answer.outcome, nullptr, {}};
  console("Server said:", printable(answer.reply));
  return {LockResult::Outcome::HandedOver, nullptr, std::move(answer.reply)};
}

}  // namespace orvakit
