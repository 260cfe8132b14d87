#include "orvakit/platform/process.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orvakit/platform/error.h"
#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {
namespace fs = std::filesystem;

long currentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

namespace {

// An ended process stays known by its id while anyone holds a handle on it.
bool stillRunning(HANDLE process) {
  DWORD code = 0;
  return GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
}

}  // namespace

bool processAlive(long processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = stillRunning(process);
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
  const bool read = stillRunning(process) && QueryFullProcessImageNameW(process, 0, path.data(), &size);
  CloseHandle(process);
  if (!read) return std::nullopt;
  path.resize(size);
  return fs::path(path);
}

bool processRunsProgram(long processId, const fs::path& program) {
  const auto running = processExecutable(processId);
  if (!running) return false;
  // The same file however its path is spelt (letter case, short names, links).
  std::error_code error;
  return fs::equivalent(*running, program, error) && !error;
}

void terminateProcess(long processId) {
  const std::string what = "Cannot end process " + std::to_string(processId);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                               static_cast<DWORD>(processId));
  if (!process) fail(what, GetLastError());
  if (!stillRunning(process)) {
    CloseHandle(process);
    throw PlatformError(what + ": it has ended already");
  }
  const bool ended = TerminateProcess(process, 0);
  const DWORD error = GetLastError();
  // TerminateProcess only begins the end: gone before the caller starts a successor, as on POSIX.
  if (ended) WaitForSingleObject(process, 2000);
  CloseHandle(process);
  if (!ended) fail(what, error);
}

namespace {

// The system's reason for a failed start, with the file its text calls "%1" named.
[[noreturn]] void failToStart(const fs::path& program, DWORD code) {
  std::string reason = win32::systemMessage(code);
  if (const auto at = reason.find("%1"); at != std::string::npos) reason.replace(at, 2, program.string());
  throw PlatformError("Cannot start " + program.string() + ": " + reason);
}

}  // namespace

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
    failToStart(program, GetLastError());
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

void openProgramWithShell(const fs::path& program) {
  // ShellExecuteEx, unlike ShellExecute, leaves the system's reason of a failure to GetLastError.
  const std::wstring file = program.wstring();
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_FLAG_NO_UI;  // the caller reports a failure; a box of the shell's would wait for a click
  request.lpVerb = L"open";
  request.lpFile = file.c_str();
  request.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&request)) failToStart(program, GetLastError());
}

namespace {

// One word of a command line as the C runtime of the started program splits it again: quoted
// when it holds blanks or quotes, backslashes doubled only where a quote follows them.
std::wstring commandLineWord(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Closes a handle when it goes out of scope.
struct OwnedHandle {
  HANDLE handle = nullptr;
  ~OwnedHandle() {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& words, Errors errors) {
  if (words.empty()) throw PlatformError("Cannot start a program: no program named");
  const std::string what = "Cannot start " + words[0];
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle reading, writing;
  if (!CreatePipe(&reading.handle, &writing.handle, &inheritable, 0)) fail(what, GetLastError());
  SetHandleInformation(reading.handle, HANDLE_FLAG_INHERIT, 0);

  // The child inherits the pipe's writing end and nothing else of ours (our sockets above all,
  // which it would otherwise keep open after we close them).
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributeMemory(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeMemory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) fail(what, GetLastError());
  HANDLE inherited[] = {writing.handle};
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                sizeof inherited, nullptr, nullptr);
  const DWORD listError = GetLastError();
  if (!listed) {
    DeleteProcThreadAttributeList(attributes);
    fail(what, listError);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.StartupInfo.hStdOutput = writing.handle;
  startup.StartupInfo.hStdError = errors == Errors::withOutput ? writing.handle : GetStdHandle(STD_ERROR_HANDLE);
  startup.lpAttributeList = attributes;
  const std::wstring program = win32::widen(words[0]);
  std::wstring commandLine;
  for (const std::string& word : words) commandLine += (commandLine.empty() ? L"" : L" ") + commandLineWord(win32::widen(word));
  PROCESS_INFORMATION started{};
  const bool created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                      &startup.StartupInfo, &started);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!created) fail(what, error);
  CloseHandle(started.hThread);
  id_ = static_cast<long>(started.dwProcessId);
  process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
  output_ = reinterpret_cast<std::intptr_t>(std::exchange(reading.handle, nullptr));
}

std::optional<std::string> ChildProcess::readLine(std::chrono::steady_clock::time_point deadline) {
  while (true) {
    if (auto line = takeLine()) return line;
    if (output_ == -1) return std::nullopt;
    // An anonymous pipe cannot be waited on: look what it holds, and read only that.
    DWORD available = 0;
    if (!PeekNamedPipe(handleOf(output_), nullptr, 0, nullptr, &available, nullptr)) {
      closeOutput();  // the writing end is closed: the program has ended
      return std::nullopt;
    }
    if (available == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      Sleep(10);
      continue;
    }
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(handleOf(output_), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) {
      closeOutput();
      return std::nullopt;
    }
    pending_.append(buffer, got);
  }
}

void ChildProcess::closeOutput() noexcept {
  if (output_ != -1) CloseHandle(handleOf(output_));
  output_ = -1;
}

namespace {

// What the task list's "End task" sends: a close request to each window the user can see.
BOOL CALLBACK askWindowToClose(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void ChildProcess::askToEnd() noexcept {
  if (process_ != 0) EnumWindows(askWindowToClose, static_cast<LPARAM>(id_));
}

std::optional<int> ChildProcess::waitForExit(std::chrono::steady_clock::time_point deadline) {
  if (process_ == 0) return exitStatus_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const auto milliseconds = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
  if (WaitForSingleObject(handleOf(process_), milliseconds) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  exitStatus_ = GetExitCodeProcess(handleOf(process_), &code) ? static_cast<int>(code) : -1;
  CloseHandle(handleOf(process_));
  process_ = 0;
  id_ = -1;
  return exitStatus_;
}

void ChildProcess::stop() noexcept {
  closeOutput();
  if (process_ == 0) return;
  TerminateProcess(handleOf(process_), 1);
  WaitForSingleObject(handleOf(process_), INFINITE);
  CloseHandle(handleOf(process_));
  process_ = 0;
  id_ = -1;
}

// Windows has no polite way to end a program without a window: both end it at once.
void ChildProcess::kill() noexcept { stop(); }

namespace {

// The id of the process that started this one, as the system recorded it at our start.
std::optional<DWORD> parentProcessId() {
  OwnedHandle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  if (snapshot.handle == INVALID_HANDLE_VALUE) return std::nullopt;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (bool more = Process32FirstW(snapshot.handle, &entry); more; more = Process32NextW(snapshot.handle, &entry))
    if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
  return std::nullopt;
}

ULONGLONG creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

void endWithParent() {
  // A program started from outside Windows (a shell under Wine) has no parent to wait for.
  const auto parentId = parentProcessId();
  HANDLE parent = parentId && *parentId != 0 ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *parentId)
                                             : nullptr;
  if (!parent) return;
  // An id is reused once its process has gone: a process that started after us is not our parent.
  if (creationTime(parent) > creationTime(GetCurrentProcess())) TerminateProcess(GetCurrentProcess(), 1);
  const auto watch = [](void* process) -> DWORD {
    WaitForSingleObject(static_cast<HANDLE>(process), INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
  };
  HANDLE watcher = CreateThread(nullptr, 0, watch, parent, 0, nullptr);
  if (!watcher) fail("Cannot watch the parent process", GetLastError());
  CloseHandle(watcher);
}

}  // namespace orvakit::platform
