#pragma once
// What the benchmarks run in: a temporary folder that HOME and the XDG folders point into (so the
// Auto Import folder and the application folder are scratch space), and the stand-in data
// service on loopback with a test certificate authority of its own.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "orvakit/util/orvasec.h"
#include "standin/launch.h"

namespace bench {

class BenchFolder {
 public:
  BenchFolder();  // fails with std::runtime_error when no folder can be made
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class StandInService {
 public:
  // Makes the certificates under `folder`, writes the device file and starts the service on
  // free loopback ports with its clock at `now`. Fails with std::runtime_error.
  StandInService(const std::filesystem::path& folder, const std::string& devicesToml, orvakit::OrvaSeconds now);
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  std::string endpoint() const { return "https://127.0.0.1:" + std::to_string(httpsPort_); }
  std::filesystem::path caFile() const { return folder_ / "ca.crt"; }

 private:
  std::filesystem::path folder_;
  standin::RunningStandIn process_;
  int httpsPort_ = 0;
};

}  // namespace bench
