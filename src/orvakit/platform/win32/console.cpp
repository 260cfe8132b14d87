#include "orvakit/platform/console.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {

namespace {

// A C stream with no file beneath it (a window program's, started without redirection).
bool unconnected(std::FILE* stream) {
  const int descriptor = ::_fileno(stream);
  return descriptor < 0 || ::_get_osfhandle(descriptor) < 0;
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
  if (!unconnected(stdout) && !unconnected(stderr)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from the desktop: no console
  if (unconnected(stdout)) ::_wfreopen(L"CONOUT$", L"w", stdout);
  if (unconnected(stderr)) ::_wfreopen(L"CONOUT$", L"w", stderr);
  if (unconnected(stdin)) ::_wfreopen(L"CONIN$", L"r", stdin);
  std::ios::sync_with_stdio(true);  // std::cout and std::cerr write through the reopened streams
}

std::optional<std::string> readSecretFromTerminal(const std::string& prompt) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return std::nullopt;
  std::cout << prompt << std::flush;
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::string line;
  std::getline(std::cin, line);
  SetConsoleMode(input, mode);
  std::cout << std::endl;
  return line;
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
