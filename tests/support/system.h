#pragma once
// What the test helpers need from the operating system; posix/ and win32/ hold the two forms.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace lg4c::test::system {

void setVariable(const std::string& name, const std::string& value);
void unsetVariable(const std::string& name);
// Sets the time zone of this process's local-time conversions to UTC.
void useUtcTimeZone();

// A virtual X server of the test program's own, when the test run asks for one with
// LG4C_OWN_X_SERVER=1 (CTest sets it for the tests of windows, so that they run side by side,
// each on a display of its own): DISPLAY names it until the holder ends. Null when not asked
// for, and on Windows, whose tests share the one desktop.
std::shared_ptr<void> startOwnXServer();

// Whether files and folders carry POSIX permission bits. Windows files have none: the key file
// is sealed for the user by the system instead, and the folders are the user's profile's.
bool filesHavePermissionBits();
// Makes a named pipe (FIFO) at `file`; false where the file system has none (Windows keeps its
// named pipes apart from files).
bool makeNamedPipe(const std::filesystem::path& file);

// Whether the system tells whose program is at the other end of a loopback connection. Linux
// always does (/proc/net/tcp); Wine's TCP table names no owner, so under Wine every holder of
// the one-instance port counts as another user's program and nothing is handed over.
bool tellsConnectionOwners();
inline constexpr const char* kConnectionOwnersUnknown =
    "a later start hands over only to a program known to be this user's, which Wine cannot tell";

// The words of the shell that runCommand uses which type `line` (letters, digits and dashes) and
// a line end into the command that follows them.
std::string typedInto(const std::string& line);

// `command` for runCommand, ended when it still runs after `seconds` (POSIX: timeout). cmd has
// no such word: on Windows the command unchanged, and CTest's own limit ends a test it hangs.
std::string withTimeLimit(const std::string& command, int seconds);

// Everything left in a stream (the output of a command).
std::string readToEnd(std::FILE* stream);

}  // namespace lg4c::test::system
