#include "support/system.h"

#define ASIO_STANDALONE
#include <asio.hpp>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "orvakit/platform/sockets.h"
#include "orvakit/platform/win32/wide_text.h"
#include "support/test_support.h"

namespace lg4c::test {

using orvakit::platform::win32::widen;

// The wide forms: the narrow ones read the text in the code page, and the tests' text is UTF-8.
void system::setVariable(const std::string& name, const std::string& value) {
  ::_wputenv_s(widen(name).c_str(), widen(value).c_str());
}

// An empty value removes the variable.
void system::unsetVariable(const std::string& name) { ::_wputenv_s(widen(name).c_str(), L""); }

void system::useUtcTimeZone() {
  ::_putenv_s("TZ", "UTC0");
  ::_tzset();
}

std::shared_ptr<void> system::startOwnXServer() { return nullptr; }

bool system::filesHavePermissionBits() { return false; }

// Asked of a connection of this process's own: Windows names its owner, Wine does not.
bool system::tellsConnectionOwners() {
  static const bool tells = [] {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket client(io), served(io);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(served);
    auto ipv4 = [](const asio::ip::tcp::endpoint& end) {
      return orvakit::platform::Ipv4Endpoint{end.address().to_v4().to_uint(), end.port()};
    };
    return orvakit::platform::peerOfCurrentUser(ipv4(client.local_endpoint()), ipv4(client.remote_endpoint()))
        .has_value();
  }();
  return tells;
}

// cmd's echo writes everything up to the bar, blanks included.
std::string system::typedInto(const std::string& line) { return "echo " + line + "| "; }

std::string system::withTimeLimit(const std::string& command, int) { return command; }

bool system::makeNamedPipe(const std::filesystem::path&) { return false; }

long idOfAnEndedProcess() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  wchar_t command[] = L"cmd.exe /c exit 0";
  if (!::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
    return -1;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<long>(process.dwProcessId);
}

CommandResult runCommand(const std::string& command, bool withStandardError) {
  CommandResult result;
  std::FILE* pipe = ::_wpopen(widen(command + (withStandardError ? " 2>&1" : " 2>NUL")).c_str(), L"rb");
  if (!pipe) return result;
  // Windows programs end their lines in CR LF; the tests read lines as they do on Linux.
  const std::string output = system::readToEnd(pipe);
  for (size_t i = 0; i < output.size(); ++i)
    if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) result.output += output[i];
  result.exitCode = ::_pclose(pipe);
  return result;
}

}  // namespace lg4c::test
