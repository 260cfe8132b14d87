#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

#include "orvakit/util/console.h"
#include "orvakit/util/replace_file.h"

namespace lg4c::test {
namespace fs = std::filesystem;

namespace {
std::unique_ptr<orvakit::ConsoleCapture>& consoleCapture() {
  static std::unique_ptr<orvakit::ConsoleCapture> capture;
  return capture;
}
}  // namespace

void captureConsole() {
  consoleCapture().reset();
  consoleCapture() = std::make_unique<orvakit::ConsoleCapture>();
}

std::string capturedConsole() {
  if (!consoleCapture()) return "";
  std::string text = consoleCapture()->text();
  consoleCapture().reset();
  return text;
}

TempFolder::TempFolder() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  do {
    path_ = base / ("lg4c-test-" + std::to_string(random()) + std::to_string(random()));
  } while (fs::exists(path_));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void ScopedEnvironment::remember(const std::string& name) {
  if (saved_.count(name)) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

IsolatedTest::IsolatedTest() {
  fs::create_directories(temp / "home");
  fs::create_directories(temp / "tmp");
  environment.set("HOME", (temp / "home").string());
  environment.set("XDG_DATA_HOME", (temp / "home" / ".local" / "share").string());
  environment.set("XDG_CONFIG_HOME", (temp / "home" / ".config").string());
  environment.set("XDG_DOCUMENTS_DIR", (temp / "home" / "Documents").string());
  environment.set("TMPDIR", (temp / "tmp").string());
}

std::string readFile(const fs::path& file) { return orvakit::readWholeFile(file).value_or(""); }

void writeFile(const fs::path& file, const std::string& content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

long idOfAnEndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

CommandResult runCommand(const std::string& command, bool withStandardError) {
  CommandResult result;
  std::FILE* pipe = ::popen((command + (withStandardError ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t count;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), count);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace lg4c::test
