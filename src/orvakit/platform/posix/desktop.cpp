#include "orvakit/platform/desktop.h"

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace orvakit::platform {
namespace {

// The program's path found in PATH (found before forking: the child only calls exec).
std::filesystem::path findInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Hands the address to xdg-open.
bool openWithDesktop(const std::string& url) {
  const std::filesystem::path opener = findInPath("xdg-open");
  if (opener.empty()) return false;
  // The address is one argument of the opener, never shell text. The opener runs in a grandchild
  // so that it outlives us without leaving a zombie and without making the window wait for it.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (fork() == 0) {
      setsid();
      const char* argv[] = {opener.c_str(), url.c_str(), nullptr};
      execv(opener.c_str(), const_cast<char* const*>(argv));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool openInBrowser(const std::string& url) { return isWebAddress(url) && openWithDesktop(url); }

bool openFolder(const std::filesystem::path& folder) {
  std::error_code error;
  return folder.is_absolute() && std::filesystem::is_directory(folder, error) && openWithDesktop(folder.string());
}

bool startMailMessage(const std::string& address) {
  return isMailAddress(address) && openWithDesktop("mailto:" + address);
}

std::string machineType() {
  utsname names{};
  return uname(&names) == 0 ? names.machine : "";
}

const char* helveticaFontFamily() { return "Helvetica"; }

}  // namespace orvakit::platform
