#pragma once
// Starts the stand-in logger on a pseudo-terminal for one test and stops it afterwards.
#include <sys/types.h>

#include <string>
#include <vector>

namespace lg4c::test {

class StandinLoggerProcess {
 public:
  // `arguments` follow the program name ("--records", "100", "--fault", "echo" ...).
  explicit StandinLoggerProcess(std::vector<std::string> arguments = {});
  ~StandinLoggerProcess();
  StandinLoggerProcess(const StandinLoggerProcess&) = delete;
  StandinLoggerProcess& operator=(const StandinLoggerProcess&) = delete;
  // The terminal a link opens.
  const std::string& path() const { return path_; }
  void stop();

 private:
  pid_t pid_ = -1;
  std::string path_;
};

}  // namespace lg4c::test
