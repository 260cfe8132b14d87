#pragma once
// Starts the stand-in logger on a pseudo-terminal for one test and stops it afterwards.
#include <string>
#include <vector>

#include "orvakit/platform/process.h"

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
  orvakit::platform::ChildProcess process_;
  std::string path_;
};

}  // namespace lg4c::test
