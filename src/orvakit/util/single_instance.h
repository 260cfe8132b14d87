#pragma once
// One instance per machine: a TCP port on the loopback address is the lock. The first instance
// binds it (getLock) and later listens on it (writeLock); a later instance finds the port taken,
// connects, hands over its request ("Show", or "OpenFile::" and a document path) and ends.
// The port is shared by every user of the computer: both sides make sure that the program at the
// other end runs as the same user before they hand over or serve anything.
//
// No window is touched here: getLock tells the caller what happened (it shows the "already
// running" box and ends the process), and the listener hands each request to a callback of its
// owner, which posts it to the GUI thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/platform/sockets.h"

namespace orvakit {

inline constexpr unsigned short kToolkitInstancePort = 45666;    // used when no port is given
inline constexpr std::size_t kInstanceMessageLimit = 1024;        // one read, either side

// A request of a later instance, as the running one hands it to its GUI.
struct InstanceRequest {
  enum class Kind { Show, OpenFile };
  Kind kind = Kind::Show;
  std::string path;  // OpenFile: the document path as text, never opened here
};

// The request a message asks for; nothing for every other message (over-long, "OpenFile" without
// "::", an empty path, anything else).
std::optional<InstanceRequest> parseInstanceMessage(std::string_view message);

struct InstanceGuardSettings {
  unsigned short port = kToolkitInstancePort;  // 0: any free port (tests), see InstanceLock::port
  // A later instance: how long it waits to connect and, separately, for the reply.
  std::chrono::milliseconds handOverTimeout = std::chrono::seconds(30);
  // The listener: the whole life of one connection, from accept to close. Connections are
  // served side by side, so a later one never waits longer than this for earlier ones.
  std::chrono::milliseconds connectionDeadline = std::chrono::seconds(1);
  // Called when the port is taken, before the hand-over.
  std::function<void()> onPortTaken;
  // Whether the program at the other end of a connection (ours, theirs) runs as this user;
  // nothing when that cannot be told (which counts as another user). Empty: the system's answer,
  // platform::peerOfCurrentUser. Both sides serve or hand over only to the same user.
  using PeerCheck = std::function<std::optional<bool>(const platform::Ipv4Endpoint& ours,
                                                      const platform::Ipv4Endpoint& theirs)>;
  PeerCheck peerCheck;
};

// The bound port, held until destroyed; writeLock starts serving it.
class InstanceLock {
 public:
  using RequestHandler = std::function<void(const InstanceRequest&)>;

  ~InstanceLock();  // stops the listener, if any, and waits for its thread
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Starts the listener thread. `handler` runs on that thread, once per recognised message,
  // after the reply has been sent. Connections from programs of other users are closed unread.
  // A second call does nothing.
  void writeLock(RequestHandler handler);

  unsigned short port() const;

  class Impl;
  explicit InstanceLock(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

struct LockResult {
  enum class Outcome {
    Locked,          // this instance holds the lock: `lock` is set
    HandedOver,      // a running instance answered: end with status 0
    AlreadyRunning,  // the port is taken and nobody answered: show the "already running" box
    HeldByAnotherUser,  // a program of another user holds the port: nothing was handed over
  };
  Outcome outcome = Outcome::AlreadyRunning;
  std::unique_ptr<InstanceLock> lock;
  std::string reply;  // HandedOver: what the running instance said
};

// Takes the lock, or hands the request of `arguments` (the command line, program path included)
// to the instance that holds it: "OpenFile::" and the first argument ending in ".lgx" or ".lgz"
// (any case), else "Show".
LockResult getLock(const std::vector<std::string>& arguments, const InstanceGuardSettings& settings = {});

// Whether a command-line argument names a data document: it ends in ".lgx" or ".lgz" (any case).
bool isDocumentArgument(std::string_view argument);
// The message a later instance sends for these arguments.
std::string handOverMessage(const std::vector<std::string>& arguments);

}  // namespace orvakit
