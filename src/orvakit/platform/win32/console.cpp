#include "orvakit/platform/console.h"

#include <windows.h>

#include <iostream>

namespace orvakit::platform {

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

}  // namespace orvakit::platform
