/*
 * Gives each test its own folders, environment and log capture, and runs the program under test
 * through the shell. IsolatedTest ties the first two together: its TempFolder is made before the
 * variables change, and as members are destroyed in reverse order, ScopedEnvironment restores the
 * variables before the folder is removed. Console capture is one object for the whole process,
 * begun by captureConsole and ended by capturedConsole.
 */
#include "support/test_support.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

#include "orvakit/util/debug_console.h"
#include "orvakit/util/replace_file.h"
#include "support/system.h"

namespace lg4c::test {
namespace fs = std::filesystem;

namespace {
std::unique_ptr<orvakit::ConsoleCapture>& consoleCapture() {
  static std::unique_ptr<orvakit::ConsoleCapture> capture;
  return capture;
}
}  // namespace

DebugDiagnostics::DebugDiagnostics() : levelBefore_(orvakit::logLevel()) { orvakit::setLogLevel(orvakit::kDebugLogLevel); }
DebugDiagnostics::~DebugDiagnostics() { orvakit::setLogLevel(levelBefore_); }

void captureConsole() {
  // Ends an earlier capture first; the assignment alone would build the new one while the old
  // still lived.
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
  // A test may have taken rights off the folder, and without them its entries could not be listed
  // or deleted.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void ScopedEnvironment::remember(const std::string& name) {
  // Only the first change saves a value: with A at 1, setting it to 2 and then to 3 still restores
  // 1. A variable that was not set is kept as nullopt, apart from an empty one.
  if (saved_.count(name)) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  remember(name);
  system::setVariable(name, value);
}

void ScopedEnvironment::unset(const std::string& name) {
  remember(name);
  system::unsetVariable(name);
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      system::setVariable(name, *value);
    else
      system::unsetVariable(name);
  }
}

IsolatedTest::IsolatedTest() {
  useHome(temp / "home");
  // The folder must exist before anything asks for it, since temp_directory_path fails on a path
  // that is not a directory.
  fs::create_directories(temp / "tmp");
  environment.set("TMPDIR", (temp / "tmp").string());
  environment.set("TMP", (temp / "tmp").string());
  environment.set("TEMP", (temp / "tmp").string());
}

void IsolatedTest::useHome(const fs::path& home) {
  fs::create_directories(home);
  environment.set("HOME", home.string());
  environment.set("XDG_DATA_HOME", (home / ".local" / "share").string());
  environment.set("XDG_CONFIG_HOME", (home / ".config").string());
  environment.set("XDG_DOCUMENTS_DIR", (home / "Documents").string());
  // Windows' name for the same folder (its shell folders lie below the profile).
  environment.set("USERPROFILE", home.string());
}

std::string readFile(const fs::path& file) { return orvakit::readWholeFile(file).value_or(""); }

void writeFile(const fs::path& file, const std::string& content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string system::readToEnd(std::FILE* stream) {
  std::string text;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, count);
  return text;
}

CommandResult runProgram(const fs::path& program, const fs::path& config, const std::string& arguments,
                         const std::string& input, bool withStandardError) {
  const std::string feed = input.empty() ? "" : system::typedInto(input);
  const std::string command = program.string() + " --config \"" + config.string() + "\" " + arguments;
  // The limit wraps the program and not the feed. On POSIX the input "yes" gives: printf '%s\n'
  // 'yes' | timeout 120 program --config ...
  return runCommand(feed + system::withTimeLimit(command, 120), withStandardError);
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  // Matches do not overlap: "aa" is found twice in "aaaa". `part` must not be empty, as the search
  // moves on by its length.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace lg4c::test
