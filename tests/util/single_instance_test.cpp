#include "orvakit/util/single_instance.h"

#define ASIO_STANDALONE
#include <asio.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvakit/util/console.h"
#include "support/test_support.h"

namespace orvakit {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;
using Kind = InstanceRequest::Kind;
using Outcome = LockResult::Outcome;

constexpr std::chrono::milliseconds kShortDeadline = 200ms;
constexpr std::chrono::milliseconds kPatience = 10s;  // far more than anything here should take

tcp::endpoint loopback(unsigned short port) { return {asio::ip::address_v4::loopback(), port}; }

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
  LockResult held = getLock({"lg4c-downloader"}, slow);
  ASSERT_EQ(held.outcome, Outcome::Locked);
  const unsigned short heldPort = held.lock->port();
  held.lock->writeLock([](const InstanceRequest&) {});
  ASSERT_EQ(getLock({"lg4c-downloader", "x.lgx"}, InstanceGuardSettings{heldPort, kPatience, 60s, {}}).outcome,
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

TEST(InstanceHandOver, GivesUpOnAHolderThatNeverAnswers) {
  asio::io_context io;
  tcp::acceptor mute(io, loopback(0));  // listens; the system completes connections it never serves
  InstanceGuardSettings settings;
  settings.port = mute.local_endpoint().port();
  settings.handOverTimeout = 300ms;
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
