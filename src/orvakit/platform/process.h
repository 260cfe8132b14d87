#pragma once
// Processes: our own identity, other processes' program files, ending a process and starting a
// program.
#include <filesystem>
#include <optional>

namespace orvakit::platform {

long currentProcessId();
// Whether a process with this id runs now (for folders named after their owner's id). One that
// has ended and only waits for its parent to collect it does not.
bool processAlive(long processId);

// The program file the process runs; nothing when that cannot be read (the process has ended,
// or it belongs to another user).
std::optional<std::filesystem::path> processExecutable(long processId);
// Whether the process runs `program` (the same file, however its path is spelt).
bool processRunsProgram(long processId, const std::filesystem::path& program);

// Ends the process at once. Windows: TerminateProcess with exit code 0. POSIX: SIGTERM, then
// up to two seconds for it to go. Fails with PlatformError (and the system's reason).
void terminateProcess(long processId);

// Starts `program` without arguments, detached from this process (it outlives us and inherits
// none of our open files), in a normal window. Fails with PlatformError and the system's reason.
void startProgram(const std::filesystem::path& program);
// Asks the desktop to start `program` on the user's behalf. Windows: the shell's "open", which
// asks the user for approval when the program needs elevated rights. POSIX has no such approval,
// so this is a second detached start. Fails with PlatformError and the system's reason.
void openProgramWithShell(const std::filesystem::path& program);

}  // namespace orvakit::platform
