#include "bench_world.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace bench {
namespace fs = std::filesystem;

BenchFolder::BenchFolder() {
  std::string pattern = (fs::temp_directory_path() / "lg4c-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards pattern holds the real folder name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
  fs::create_directories(path_ / "home" / "Documents");
  ::setenv("HOME", (path_ / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (path_ / "home" / ".local" / "share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (path_ / "home" / ".config").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (path_ / "home" / "Documents").c_str(), 1);
}

BenchFolder::~BenchFolder() {
  std::error_code ignored;  // leftovers in the system's temporary folder are no failure of a run
  fs::remove_all(path_, ignored);
}

namespace {

// Returns without waiting, so the caller must reap the child. A failed exec ends the child with
// status 127, which the constructor below treats as a failure.
int run(std::vector<std::string> words, int outputFd = -1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (outputFd >= 0) ::dup2(outputFd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

StandInService::StandInService(const fs::path& folder, const std::string& devicesToml, orvakit::OrvaSeconds now)
    : folder_(folder) {
  fs::create_directories(folder_ / "state");
  int status = 0;
  // The close-on-exec flag does not pass to the dup2 copy, so the child keeps its standard output.
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::waitpid(run({LG4C_MAKE_TEST_CERTS, folder_.string()}, quiet), &status, 0);
  ::close(quiet);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("making the test certificates failed");
  // The temporary stream closes at the end of this statement, before the service is launched.
  std::ofstream(folder_ / "devices.toml") << devicesToml;

  process_ = standin::startStandIn({LG4C_STANDIN, "--cert", (folder_ / "server.crt").string(), "--key",
                                     (folder_ / "server.key").string(), "--https-port", "0", "--http-port", "0",
                                     "--state", (folder_ / "state").string(), "--devices",
                                     (folder_ / "devices.toml").string(), "--now", std::to_string(now), "--lifetime",
                                     "7200"});
  httpsPort_ = process_.httpsPort;
}

StandInService::~StandInService() = default;

}  // namespace bench
