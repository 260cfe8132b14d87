#include "orvakit/util/single_instance.h"

#define ASIO_STANDALONE
#include <asio.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "orvakit/util/console.h"
#include "support/system.h"
#include "support/test_support.h"

namespace orvakit {
namespace {

using asio::ip::tcp;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
using Kind = InstanceRequest::Kind;
using Outcome = LockResult::Outcome;

constexpr std::chrono::milliseconds kShortDeadline = 200ms;
constexpr std::chrono::milliseconds kPatience = 10s;  // far more than anything here should take

tcp::endpoint loopback(unsigned short port) { return {asio::ip::address_v4::loopback(), port}; }

// The owner check of both ends: the system's; under Wine, whose TCP table names no owner, one
// that takes every peer for this user's, so that the rest of the hand-over is tested there too
// (OtherUsers below judges owners by a table of its own).
InstanceGuardSettings::PeerCheck ownerCheck() {
  if (lg4c::test::system::tellsConnectionOwners()) return {};
  return [](const platform::Ipv4Endpoint&, const platform::Ipv4Endpoint&) { return std::optional<bool>(true); };
}

// The requests the listener handed over, as the GUI would receive them.
class Received {
 public:
  void add(const InstanceRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
  }
  std::vector<InstanceRequest> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return requests_.size() >= count; });
    return requests_;
  }
  std::vector<InstanceRequest> now() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<InstanceRequest> requests_;
};

// A running instance on a free loopback port with a short connection deadline.
class RunningInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    InstanceGuardSettings settings;
    settings.port = 0;  // any free port
    settings.connectionDeadline = kShortDeadline;
    settings.peerCheck = ownerCheck();
    LockResult result = getLock({"lg4c-downloader"}, settings);
    ASSERT_EQ(result.outcome, Outcome::Locked);
    lock = std::move(result.lock);
    port = lock->port();
  }
  void listen() {
    lock->writeLock([this](const InstanceRequest& request) { received.add(request); });
  }
  // A later instance started with `arguments`.
  LockResult launch(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = kPatience) {
    InstanceGuardSettings settings;
    settings.port = port;
    settings.handOverTimeout = timeout;
    settings.peerCheck = ownerCheck();
    return getLock(arguments, settings);
  }
  void expectServesShow() {
    const size_t before = received.now().size();
    LockResult result = launch({"lg4c-downloader"});
    EXPECT_EQ(result.outcome, Outcome::HandedOver);
    EXPECT_EQ(result.reply, "Received 'Show' Message");
    std::vector<InstanceRequest> after = received.waitFor(before + 1);
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().kind, Kind::Show);
  }

  ConsoleCapture console;  // both instances' diagnostic lines
  std::unique_ptr<InstanceLock> lock;
  unsigned short port = 0;
  Received received;
};

// A client of our own making, to misbehave with.
class Peer {
 public:
  explicit Peer(unsigned short port) : socket_(io_) { socket_.connect(loopback(port)); }
  void send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes)); }
  bool trySend(std::string_view bytes) {
    std::error_code error;
    asio::write(socket_, asio::buffer(bytes), error);
    return !error;
  }
  void resetNow() {
    socket_.set_option(asio::socket_base::linger(true, 0));
    socket_.close();
  }
  // True when the listener ends the connection (end of stream or reset) within `limit`.
  bool closedByListenerWithin(std::chrono::milliseconds limit) {
    bool closed = false;
    readUntilClosed(closed);
    io_.run_for(limit);
    return closed;
  }

 private:
  void readUntilClosed(bool& closed) {
    socket_.async_read_some(asio::buffer(buffer_), [this, &closed](std::error_code error, size_t) {
      if (error) closed = true;
      else readUntilClosed(closed);
    });
  }
  asio::io_context io_;
  tcp::socket socket_;
  std::array<char, 4096> buffer_{};
};

TEST_F(RunningInstance, HoldsTheLoopbackAddressOnlyAndExclusively) {
  // A socket that asks for address reuse must not share the port while it is bound but not yet
  // listening, which it would if the lock had asked for reuse as well.
  asio::io_context io;
  tcp::acceptor intruder(io);
  intruder.open(tcp::v4());
  intruder.set_option(asio::socket_base::reuse_address(true));
  std::error_code error;
  intruder.bind(loopback(port), error);
  // Windows refuses a socket that asks for reuse of an exclusively held port as access denied.
  EXPECT_TRUE(error == asio::error::address_in_use || error == asio::error::access_denied) << error.message();

#ifdef __linux__
  // Listening, the port shows in /proc/net/tcp with its local address in hex: 127.0.0.1 is
  // 0100007F, every interface 00000000.
  listen();
  char portSuffix[8];
  std::snprintf(portSuffix, sizeof portSuffix, ":%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::vector<std::string> addresses;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local;
    fields >> slot >> local;
    if (local.ends_with(portSuffix)) addresses.push_back(local.substr(0, local.size() - 5));
  }
  EXPECT_EQ(addresses, std::vector<std::string>{"0100007F"});
#endif
}

TEST_F(RunningInstance, LaterStartBeforeTheListenerRunsFindsNobodyAnswering) {
  bool portTaken = false;
  InstanceGuardSettings settings;
  settings.port = port;
  settings.handOverTimeout = kPatience;
  settings.peerCheck = ownerCheck();
  settings.onPortTaken = [&] { portTaken = true; };
  LockResult result = getLock({"lg4c-downloader"}, settings);
  EXPECT_EQ(result.outcome, Outcome::AlreadyRunning);
  EXPECT_EQ(result.lock, nullptr);
  EXPECT_TRUE(portTaken);
}

TEST_F(RunningInstance, HandsOverEachRequestOnceWithItsReply) {
  listen();
  struct Case {
    std::vector<std::string> arguments;
    std::string reply;
    Kind kind;
    std::string path;
  };
  const std::vector<Case> cases = {
      {{"lg4c-downloader"}, "Received 'Show' Message", Kind::Show, ""},
      {{"lg4c-downloader", "X.LGX"}, "Received 'Open' Message", Kind::OpenFile, "X.LGX"},
      {{"lg4c-downloader", "notes.txt", "/data/b c.Lgz", "/data/a.lgx"}, "Received 'Open' Message", Kind::OpenFile,
       "/data/b c.Lgz"},
      {{"lg4c-downloader", "odd::name.lgx"}, "Received 'Open' Message", Kind::OpenFile, "odd::name.lgx"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].arguments.back());
    LockResult result = launch(cases[i].arguments);
    EXPECT_EQ(result.outcome, Outcome::HandedOver);
    EXPECT_EQ(result.lock, nullptr);
    EXPECT_EQ(result.reply, cases[i].reply);
    std::vector<InstanceRequest> requests = received.waitFor(i + 1);
    ASSERT_EQ(requests.size(), i + 1);
    EXPECT_EQ(requests.back().kind, cases[i].kind);
    EXPECT_EQ(requests.back().path, cases[i].path);
    const std::string printed = console.text();
    EXPECT_EQ(lg4c::test::countOf(printed, "Server said: "), static_cast<int>(i + 1));
    const size_t lastSaid = printed.rfind("Server said: ");
    EXPECT_EQ(printed.substr(lastSaid, printed.find('\n', lastSaid) - lastSaid), "Server said: " + cases[i].reply);
  }
  std::this_thread::sleep_for(kShortDeadline * 2);
  EXPECT_EQ(received.now().size(), cases.size()) << "a request was handed over twice";
}

TEST(InstanceMessage, OnlyTheTwoFormsAct) {
  const std::string longPath(kInstanceMessageLimit - 10, 'a');  // fills the message exactly
  struct Case {
    std::string message;
    std::optional<Kind> kind;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"Show", Kind::Show, ""},
      {"OpenFile::C:\\data\\x.lgx", Kind::OpenFile, "C:\\data\\x.lgx"},
      {"OpenFile::" + longPath, Kind::OpenFile, longPath},
      {"OpenFile::" + longPath + "b", std::nullopt, ""},  // over-long: its path would arrive cut
      {"show", std::nullopt, ""},
      {"Show\n", std::nullopt, ""},
      {"ShowShow", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"OpenFile", std::nullopt, ""},
      {"OpenFile x.lgx", std::nullopt, ""},
      {"OpenFile::", std::nullopt, ""},
      {"please OpenFile::x.lgx", std::nullopt, ""},
      {"Run::OpenFile::x.lgx", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 40));
    std::optional<InstanceRequest> request = parseInstanceMessage(c.message);
    ASSERT_EQ(request.has_value(), c.kind.has_value());
    if (!request) continue;
    EXPECT_EQ(request->kind, *c.kind);
    EXPECT_EQ(request->path, c.path);
  }
}

// Each misbehaving client is cut off at the deadline, acts on nothing, and the next is served.
TEST_F(RunningInstance, MisbehavingClientIsClosedAndTheNextIsServed) {
  listen();
  struct Case {
    const char* name;
    std::function<void(Peer&)> misbehave;
  };
  const std::vector<Case> cases = {
      {"sends nothing", [](Peer&) {}},
      {"sends more than a message may have", [](Peer& peer) { peer.send("OpenFile::" + std::string(3000, 'A')); }},
      {"sends an unknown message", [](Peer& peer) { peer.send("OpenFile"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(port);
    c.misbehave(peer);
    EXPECT_TRUE(peer.closedByListenerWithin(kPatience));
    expectServesShow();
  }
  std::this_thread::sleep_for(kShortDeadline * 2);
  EXPECT_EQ(received.now().size(), cases.size()) << "only the good clients' Show may arrive";
}

TEST_F(RunningInstance, OneDeadlineForTheWholeConnection) {
  listen();
  Peer trickler(port);
  // A byte every 50 ms would keep a per-read deadline from ever expiring.
  const auto start = std::chrono::steady_clock::now();
  bool cutOff = false;
  while (!cutOff && std::chrono::steady_clock::now() - start < kPatience) {
    cutOff = !trickler.trySend("S");
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(cutOff);
  expectServesShow();
  EXPECT_EQ(received.now().size(), 1u);
}

TEST_F(RunningInstance, ClientThatClosesOrResetsAtOnceDoesNotStopTheListener) {
  // A reset peer must not end the process with SIGPIPE when the reply is sent (Windows has none).
#ifdef SIGPIPE
  auto previous = std::signal(SIGPIPE, SIG_DFL);
#endif
  listen();
  { Peer closesAtOnce(port); }
  {
    Peer resetsAfterShow(port);
    resetsAfterShow.send("Show");
    resetsAfterShow.resetNow();
  }
  std::this_thread::sleep_for(kShortDeadline * 2);
  const size_t fromTheResetPeer = received.now().size();
  EXPECT_LE(fromTheResetPeer, 1u);
  expectServesShow();
#ifdef SIGPIPE
  std::signal(SIGPIPE, previous);
#endif
}

TEST_F(RunningInstance, FloodOfConnectionsLeavesTheListenerServing) {
  listen();
  {
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> flood;
    for (int i = 0; i < 200; ++i) {
      flood.push_back(std::make_unique<tcp::socket>(io));
      flood.back()->async_connect(loopback(port), [](std::error_code) {});
    }
    io.run_for(1s);
  }  // every one of them closes here
  expectServesShow();
  std::this_thread::sleep_for(kShortDeadline * 2);
  EXPECT_EQ(received.now().size(), 1u);
}

TEST_F(RunningInstance, HandlerFailureDoesNotStopTheListener) {
  int calls = 0;
  lock->writeLock([&](const InstanceRequest& request) {
    if (++calls == 1) throw std::runtime_error("the GUI is gone");
    received.add(request);
  });
  EXPECT_EQ(launch({"lg4c-downloader"}).outcome, Outcome::HandedOver);
  expectServesShow();
}

TEST(InstanceLockStop, EndsAConnectionInProgressAndFreesThePort) {
  InstanceGuardSettings slow;
  slow.port = 0;
  slow.connectionDeadline = 60s;
  slow.peerCheck = ownerCheck();
  LockResult held = getLock({"lg4c-downloader"}, slow);
  ASSERT_EQ(held.outcome, Outcome::Locked);
  const unsigned short heldPort = held.lock->port();
  held.lock->writeLock([](const InstanceRequest&) {});
  ASSERT_EQ(getLock({"lg4c-downloader", "x.lgx"}, InstanceGuardSettings{heldPort, kPatience, 60s, {}, ownerCheck()}).outcome,
            Outcome::HandedOver);
  Peer silent(heldPort);
  std::this_thread::sleep_for(100ms);  // being served now, for up to a minute

  const auto start = std::chrono::steady_clock::now();
  held.lock.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "stopping waited for the connection's deadline";

  // A new start can take the lock at once, though a hand-over has just used the port.
  slow.port = heldPort;
  EXPECT_EQ(getLock({"lg4c-downloader"}, slow).outcome, Outcome::Locked);
}

// A client that streams bytes and then stays connected in silence: the deadline ends it however
// its reads and the deadline fall together.
TEST_F(RunningInstance, ClientThatStreamsThenFallsSilentIsCutOffAtTheDeadline) {
  listen();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Peer wedger(port);
    const auto start = std::chrono::steady_clock::now();
    bool cutOff = false;
    while (!cutOff && std::chrono::steady_clock::now() - start < kShortDeadline * 3) cutOff = !wedger.trySend("Show");
    // Silent and connected from here on.
    const auto silentFrom = std::chrono::steady_clock::now();
    EXPECT_TRUE(cutOff || wedger.closedByListenerWithin(kPatience));
    EXPECT_LT(std::chrono::steady_clock::now() - silentFrom, kPatience);
    LockResult result = launch({"lg4c-downloader"}, kShortDeadline * 5);
    EXPECT_EQ(result.outcome, Outcome::HandedOver);
  }
}

// Silent clients are each cut off at their deadline; a later request does not queue behind them.
TEST_F(RunningInstance, LaterRequestDoesNotWaitBehindSilentClients) {
  listen();
  std::vector<std::unique_ptr<Peer>> silent;
  for (int i = 0; i < 16; ++i) silent.push_back(std::make_unique<Peer>(port));
  std::this_thread::sleep_for(kShortDeadline / 4);  // all of them are being served
  // Served one after another, 16 silent clients would keep it waiting 16 deadlines.
  LockResult result = launch({"lg4c-downloader", "x.lgx"}, kShortDeadline * 3);
  EXPECT_EQ(result.outcome, Outcome::HandedOver);
  EXPECT_EQ(result.reply, "Received 'Open' Message");
  for (auto& peer : silent) EXPECT_TRUE(peer->closedByListenerWithin(kPatience));
}

// Whose program is at the other end, as a table of owners tells it.
class OtherUsers : public RunningInstance {
 protected:
  static InstanceGuardSettings::PeerCheck answering(std::optional<bool> same) {
    return [same](const platform::Ipv4Endpoint&, const platform::Ipv4Endpoint&) { return same; };
  }
  // A lock on a free port whose peers are judged by `check`.
  std::unique_ptr<InstanceLock> lockJudgingBy(const InstanceGuardSettings::PeerCheck& check) {
    InstanceGuardSettings settings;
    settings.port = 0;
    settings.connectionDeadline = kShortDeadline;
    settings.peerCheck = check;
    LockResult result = getLock({"lg4c-downloader"}, settings);
    EXPECT_EQ(result.outcome, Outcome::Locked);
    return std::move(result.lock);
  }
};

TEST_F(OtherUsers, LaterStartHandsNothingToAnotherUsersProgram) {
  listen();
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    SCOPED_TRACE(answer ? "another user" : "owner unknown");
    InstanceGuardSettings settings;
    settings.port = port;
    settings.handOverTimeout = kPatience;
    settings.peerCheck = answering(answer);
    LockResult result = getLock({"lg4c-downloader", "/home/grower/North Field.lgx"}, settings);
    EXPECT_EQ(result.outcome, Outcome::HeldByAnotherUser);
    EXPECT_TRUE(result.reply.empty());
  }
  std::this_thread::sleep_for(kShortDeadline * 2);
  EXPECT_TRUE(received.now().empty()) << "the holder received a request";
  EXPECT_THAT(console.text(), Not(HasSubstr("received message:")));
}

TEST_F(OtherUsers, ListenerDropsConnectionsOfAnotherUser) {
  std::atomic<bool> sameUser{false};
  auto foreign = lockJudgingBy([&](const platform::Ipv4Endpoint&, const platform::Ipv4Endpoint&) {
    return std::optional<bool>(sameUser);
  });
  const unsigned short foreignPort = foreign->port();
  foreign->writeLock([this](const InstanceRequest& request) { received.add(request); });
  Peer intruder(foreignPort);
  intruder.trySend("OpenFile::/tmp/planted.lgx");
  EXPECT_TRUE(intruder.closedByListenerWithin(kPatience));
  InstanceGuardSettings settings{foreignPort, kPatience, kShortDeadline, {}, answering(true)};
  EXPECT_EQ(getLock({"lg4c-downloader"}, settings).outcome, Outcome::AlreadyRunning);
  sameUser = true;
  EXPECT_EQ(getLock({"lg4c-downloader", "mine.lgx"}, settings).outcome, Outcome::HandedOver);
  const auto requests = received.waitFor(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "mine.lgx");
  EXPECT_EQ(lg4c::test::countOf(console.text(), "dropped a connection from another user's program"), 2);
}

#ifdef __linux__
// A program of a real second user: a child process that takes a user id of its own (root may take
// any; the kernel needs no account for it) and talks to the lock with plain system calls. It
// reports numbers through a pipe.
class OtherUserProgram {
 public:
  static constexpr uid_t kUser = 61234;

  explicit OtherUserProgram(const std::function<void(int report)>& body) {
    if (::pipe(report_) != 0) throw std::runtime_error("pipe");
    id_ = ::fork();
    if (id_ == 0) {
      ::close(report_[0]);
      if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) ::_exit(2);
      body(report_[1]);
      ::_exit(0);
    }
    ::close(report_[1]);
  }
  ~OtherUserProgram() {
    ::kill(id_, SIGKILL);
    ::waitpid(id_, nullptr, 0);
    ::close(report_[0]);
  }
  // The next number it reports; -1 when it ends first or after ten seconds.
  long next() {
    pollfd wait{report_[0], POLLIN, 0};
    long value = -1;
    if (::poll(&wait, 1, 10000) == 1 && ::read(report_[0], &value, sizeof value) == sizeof value) return value;
    return -1;
  }
  static void report(int pipe, long value) { [[maybe_unused]] auto written = ::write(pipe, &value, sizeof value); }

 private:
  pid_t id_ = -1;
  int report_[2] = {-1, -1};
};

sockaddr_in loopbackAddress(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

class RealOtherUser : public RunningInstance {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    RunningInstance::SetUp();
  }
};

TEST_F(RealOtherUser, AnotherUsersProgramOnThePortReceivesNothing) {
  lock.reset();  // the other user takes the port first
  OtherUserProgram holder([](int report) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 4) != 0) ::_exit(3);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    OtherUserProgram::report(report, ntohs(address.sin_port));
    const int connection = ::accept(listener, nullptr, nullptr);
    char bytes[2048];
    long received = 0;
    pollfd wait{connection, POLLIN, 0};
    while (::poll(&wait, 1, 1000) == 1) {  // whatever arrives within a second of silence
      const ssize_t got = ::read(connection, bytes, sizeof bytes);
      if (got <= 0) break;
      received += got;
    }
    OtherUserProgram::report(report, received);
  });
  const long heldPort = holder.next();
  ASSERT_GT(heldPort, 0);
  InstanceGuardSettings settings;
  settings.port = static_cast<unsigned short>(heldPort);
  settings.handOverTimeout = kPatience;
  LockResult result = getLock({"lg4c-downloader", "/root/Documents/North Field.lgx"}, settings);
  EXPECT_EQ(result.outcome, Outcome::HeldByAnotherUser);
  EXPECT_EQ(holder.next(), 0) << "bytes that reached the other user's program";
}

TEST_F(RealOtherUser, ListenerServesNothingToAnotherUsersProgram) {
  listen();
  OtherUserProgram sender([this](int report) {
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(port);
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    const char message[] = "OpenFile::/tmp/planted.lgx";
    [[maybe_unused]] auto sent = ::send(connection, message, sizeof message - 1, MSG_NOSIGNAL);
    char reply[2048];
    long received = 0;
    pollfd wait{connection, POLLIN, 0};
    while (::poll(&wait, 1, 5000) == 1) {
      const ssize_t got = ::read(connection, reply, sizeof reply);
      if (got <= 0) break;
      received += got;
    }
    OtherUserProgram::report(report, received);
  });
  EXPECT_EQ(sender.next(), 0) << "reply bytes that reached the other user's program";
  expectServesShow();
  const auto requests = received.now();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, Kind::Show);
  EXPECT_THAT(console.text(), HasSubstr("dropped a connection from another user's program"));
}
#endif

TEST(InstanceHandOver, GivesUpOnAHolderThatNeverAnswers) {
  asio::io_context io;
  tcp::acceptor mute(io, loopback(0));  // listens; the system completes connections it never serves
  InstanceGuardSettings settings;
  settings.port = mute.local_endpoint().port();
  settings.handOverTimeout = 300ms;
  settings.peerCheck = ownerCheck();
  bool portTaken = false;
  settings.onPortTaken = [&] { portTaken = true; };

  const auto start = std::chrono::steady_clock::now();
  LockResult result = getLock({"lg4c-downloader", "x.lgx"}, settings);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.outcome, Outcome::AlreadyRunning);
  EXPECT_TRUE(result.reply.empty());
  EXPECT_TRUE(portTaken);
  EXPECT_GE(waited, settings.handOverTimeout) << "it did not wait for the reply";
  EXPECT_LT(waited, kPatience);
}

}  // namespace
}  // namespace orvakit
