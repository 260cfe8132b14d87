#pragma once
// Shared test helpers: a private temporary folder per test and captured log output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace lg4c::test {

// A fresh folder, removed when the test ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets environment variables for the life of the object, then restores them.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
  void remember(const std::string& name);
};

// A test whose HOME, XDG folders and temporary folder all point into its own TempFolder,
// so nothing it does touches the real user's files.
class IsolatedTest : public ::testing::Test {
 protected:
  IsolatedTest();
  // Points the user's folders (HOME, the XDG folders, the Windows profile) at `home`.
  void useHome(const std::filesystem::path& home);
  TempFolder temp;
  ScopedEnvironment environment;
};

// While one lives, the diagnostic dumps that only a debug log gets are written too.
class DebugDiagnostics {
 public:
  DebugDiagnostics();
  ~DebugDiagnostics();
  DebugDiagnostics(const DebugDiagnostics&) = delete;
  DebugDiagnostics& operator=(const DebugDiagnostics&) = delete;

 private:
  int levelBefore_;
};

// The program's diagnostic lines (orvakit/util/console.h) written between the two calls.
void captureConsole();
std::string capturedConsole();

std::string readFile(const std::filesystem::path& file);
// How often `part` occurs in `text`.
int countOf(const std::string& text, const std::string& part);
// The id of a process that has ended (a child started and waited for).
long idOfAnEndedProcess();
void writeFile(const std::filesystem::path& file, const std::string& content);

// Runs a shell command and returns its exit code and what it printed (stdout, and stderr unless
// `withStandardError` is false), its lines ending in LF alone on every system.
struct CommandResult {
  int exitCode = -1;
  std::string output;
};
CommandResult runCommand(const std::string& command, bool withStandardError = true);
// `program` with the configuration file `config` and `arguments` (words as the shell splits
// them), waited for; `input` (letters, digits and dashes) is typed into it. A program still
// running after two minutes (a window that never closes) is ended where the shell has a limit.
CommandResult runProgram(const std::filesystem::path& program, const std::filesystem::path& config,
                         const std::string& arguments, const std::string& input = "", bool withStandardError = true);

}  // namespace lg4c::test
