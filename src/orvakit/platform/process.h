#pragma once
// Processes: our own identity, other processes' program files, ending a process and starting a
// program.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// Ends the process at once, then gives it up to two seconds to go (Windows: TerminateProcess
// with exit code 0; POSIX: SIGTERM). Fails with PlatformError (and the system's reason).
void terminateProcess(long processId);

// Starts `program` without arguments, detached from this process (it outlives us and inherits
// none of our open files), in a normal window. Fails with PlatformError and the system's reason.
void startProgram(const std::filesystem::path& program);
// Asks the desktop to start `program` on the user's behalf. Windows: the shell's "open", which
// asks the user for approval when the program needs elevated rights. POSIX has no such approval,
// so this is a second detached start. Fails with PlatformError and the system's reason.
void openProgramWithShell(const std::filesystem::path& program);

// A program this process starts and ends itself, whose standard output it reads (a stand-in
// of a test, for instance). It inherits our standard input and, unless told otherwise, our
// standard error, and none of our other open files. The object owns it: destroying the object
// ends the program.
class ChildProcess {
 public:
  // Where its standard error goes: to ours, or into the pipe of its output.
  enum class Errors { toOurs, withOutput };

  ChildProcess() = default;
  // Starts `words` (the program first). Fails with PlatformError and the system's reason.
  explicit ChildProcess(const std::vector<std::string>& words, Errors errors = Errors::toOurs);
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Its process id while it runs; -1 before it started, after stop() and once its exit has
  // been seen.
  long id() const { return id_; }
  // The next line it prints, without its line end (CR LF or LF). Nothing when its output ends
  // or the deadline passes first; an unfinished line stays for the next call. One thread may
  // read while another waits for the exit.
  std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline);
  // Whether its output has been read to its end (the pipe closed: it and every program that
  // inherited its output have ended).
  bool outputEnded() const { return output_ == -1; }
  // Asks it to end, as the desktop asks a program that the user or the session ends, and returns
  // at once: POSIX: SIGTERM; Windows: WM_CLOSE to its visible top-level windows (a program
  // without a window does not hear it).
  void askToEnd() noexcept;
  // Its exit status once it has ended, waiting until `deadline` for that; nothing while it still
  // runs. -1 when a signal ended it (POSIX). Its output stays readable.
  std::optional<int> waitForExit(std::chrono::steady_clock::time_point deadline);
  // Ends it (POSIX: SIGTERM; Windows: TerminateProcess) and waits until it has gone. Nothing
  // when it does not run.
  void stop() noexcept;
  // Ends it without warning, as a crash or a power cut would (POSIX: SIGKILL; Windows:
  // TerminateProcess), and waits until it has gone.
  void kill() noexcept;

 private:
  long id_ = -1;
  std::intptr_t process_ = 0;  // Windows: the process's handle
  std::intptr_t output_ = -1;  // the reading end of the pipe of its standard output
  std::string pending_;        // output read past the last line returned
  std::optional<int> exitStatus_;
  void closeOutput() noexcept;
  // The first whole line of pending_, taken out of it.
  std::optional<std::string> takeLine();
};

// Ends this program when the process that started it ends (a helper that must not outlive a
// test that crashed). POSIX: the kernel sends SIGTERM at the parent's death. Windows: a thread
// waits for the parent and ends the program (one started from outside Windows has none to wait
// for); fails with PlatformError when that thread cannot start.
void endWithParent();

}  // namespace orvakit::platform
