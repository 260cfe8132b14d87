#include "orvakit/platform/console.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {

namespace {

// A C stream with no file beneath it (a window program's, started without redirection).
bool unconnected(std::FILE* stream) {
  const int descriptor = ::_fileno(stream);
  return descriptor < 0 || ::_get_osfhandle(descriptor) < 0;
}

// The console's output code page before the program set UTF-8; put back when it ends, so the
// command prompt that started it shows its own text as before.
UINT consoleCodePageBefore = 0;

void restoreConsoleCodePage() {
  if (consoleCodePageBefore != 0) SetConsoleOutputCP(consoleCodePageBefore);
}

// Commands print UTF-8: the console shows it as such while the program runs.
void printUtf8IntoTheConsole() {
  DWORD mode = 0;
  const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                       GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  if (!console || consoleCodePageBefore != 0) return;
  consoleCodePageBefore = GetConsoleOutputCP();
  if (consoleCodePageBefore == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) {
    consoleCodePageBefore = 0;
    return;
  }
  std::atexit(restoreConsoleCodePage);
}

}  // namespace

std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::narrow(words[i]));
  LocalFree(words);
  return arguments;
}

void useStartersConsole() {
  if (unconnected(stdout) || unconnected(stderr)) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from the desktop: no console
    if (unconnected(stdout)) ::_wfreopen(L"CONOUT$", L"w", stdout);
    if (unconnected(stderr)) ::_wfreopen(L"CONOUT$", L"w", stderr);
    if (unconnected(stdin)) ::_wfreopen(L"CONIN$", L"r", stdin);
    std::ios::sync_with_stdio(true);  // std::cout and std::cerr write through the reopened streams
  }
  printUtf8IntoTheConsole();
}

std::optional<std::string> readSecretFromTerminal(const std::string& prompt) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return std::nullopt;
  std::cout << prompt << std::flush;
  // Read as wide characters: the console's code page would change every letter outside it,
  // and the same password typed into the window would then differ from this one.
  SetConsoleMode(input, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::wstring line;
  wchar_t buffer[256];
  DWORD read = 0;
  while (line.find(L'\n') == std::wstring::npos && ReadConsoleW(input, buffer, 256, &read, nullptr) && read > 0)
    line.append(buffer, read);
  SetConsoleMode(input, mode);
  std::cout << std::endl;
  line = line.substr(0, line.find_first_of(L"\r\n"));
  return win32::narrow(line);
}

std::string appendStandardStreamsTo(const std::filesystem::path& file) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  for (FILE* stream : {stdout, stderr}) {
    if (!_wfreopen(file.wstring().c_str(), L"a", stream)) return "cannot send the standard streams to " + file.string();
  }
  return "";
}

int keepStreamTarget(std::FILE* stream) { return ::_dup(::_fileno(stream)); }

void pointStreamAt(std::FILE* stream, std::FILE* target) { ::_dup2(::_fileno(target), ::_fileno(stream)); }

void pointStreamAt(std::FILE* stream, int keptTarget) {
  if (keptTarget >= 0) ::_dup2(keptTarget, ::_fileno(stream));
}

}  // namespace orvakit::platform
