#include "orvakit/platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "orvakit/platform/error.h"
#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {
namespace fs = std::filesystem;

long currentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool processAlive(long processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

namespace {

[[noreturn]] void fail(const std::string& what, DWORD code) { throw PlatformError(what + ": " + win32::systemMessage(code)); }

}  // namespace

std::optional<fs::path> processExecutable(long processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (!process) return std::nullopt;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  const bool read = QueryFullProcessImageNameW(process, 0, path.data(), &size);
  CloseHandle(process);
  if (!read) return std::nullopt;
  path.resize(size);
  return fs::path(path);
}

bool processRunsProgram(long processId, const fs::path& program) {
  const auto running = processExecutable(processId);
  if (!running) return false;
  // Paths on Windows compare without regard to case.
  const std::wstring a = fs::absolute(*running).lexically_normal().wstring();
  const std::wstring b = fs::absolute(program).lexically_normal().wstring();
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

void terminateProcess(long processId) {
  const std::string what = "Cannot end process " + std::to_string(processId);
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId));
  if (!process) fail(what, GetLastError());
  const bool ended = TerminateProcess(process, 0);
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (!ended) fail(what, error);
}

void startProgram(const fs::path& program) {
  // The program is named apart from the command line, so a path with blanks cannot be read as
  // a shorter program followed by arguments.
  const std::wstring file = program.wstring();
  std::wstring commandLine = L"\"" + file + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    fail("Cannot start " + program.string(), GetLastError());
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

void openProgramWithShell(const fs::path& program) {
  const std::wstring file = program.wstring();
  // ShellExecute reports success with a value above 32, a failure code otherwise.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32)
    fail("The shell cannot start " + program.string() + " (code " + std::to_string(result) + ")", GetLastError());
}

}  // namespace orvakit::platform
