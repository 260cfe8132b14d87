#include "app/startup.h"

#include "lg4c/version.h"
#include "orvakit/net/service_client.h"
#include "orvakit/platform/folders.h"
#include "orvakit/platform/user_key.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"

namespace lg4c {
namespace fs = std::filesystem;

void startLog(int level) {
  // Headless runs make the folder first, so that even the first run logs there and not into
  // whatever folder the command was started from; a folder that cannot be made is reported when
  // the store is opened.
  std::string ignored;
  orvakit::platform::createPrivateFolder(orvakit::applicationFolder(), ignored);
  pointLogAtApplicationFolder(level);
}

void pointLogAtApplicationFolder(int level) {
  orvakit::setDefaultLocation(orvakit::applicationFolder() / "default.log");
  orvakit::setLogLevel(level);
}

orvakit::Config loadRunConfig(const std::optional<fs::path>& configFile) {
  return orvakit::loadConfig(configFile, orvakit::applicationFolder());
}

void configureServiceAccess(const orvakit::Config& config) {
  orvakit::setDefaultConnectionTimeout(1.0);
  orvakit::SetUserAgent(orvakit::programUserAgent(kShortName, kProgramVersion));
  orvakit::setCaBundleFile(config.caBundle);
}

namespace {

// The folder, the store and the key hold credentials: others must not read them, whoever made
// them readable (an older version, a copy, a restore from a backup).
void restrictPrivateFiles(const fs::path& folder) {
  for (const fs::path& path : {folder, folder / "subscriptions.db", folder / orvakit::platform::kUserKeyFileName}) {
    std::string error;
    if (orvakit::platform::restrictToOwner(path, error))
      orvakit::log0({"Permissions tightened", path, "readable by its owner alone now"});
    else if (!error.empty())
      orvakit::log0({"ERROR", "permissions", error});
  }
}

}  // namespace

std::unique_ptr<Model> openStore(const orvakit::Config& config, Model::Services services, std::string& warning) {
  const fs::path folder = orvakit::applicationFolder();
  std::string storeFile = (folder / "subscriptions.db").string();
  std::string error;
  if (orvakit::platform::createPrivateFolder(folder, error)) restrictPrivateFiles(folder);
  if (!error.empty()) {
    orvakit::log0({"ERROR", "application folder", error});
    warning = "The application folder cannot be made (" + error +
              "); subscriptions of this run are kept in memory only and vanish when it ends.";
    storeFile = ":memory:";
  }
  services.config = config;
  services.keyFolder = folder;
  return std::make_unique<Model>(storeFile, std::move(services));
}

}  // namespace lg4c
