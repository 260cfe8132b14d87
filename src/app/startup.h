#pragma once
// Bringing the program up for a run: log, configuration, network settings, folders, the store.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "model/model.h"
#include "orvakit/util/config.h"

namespace lg4c {

// Sets the log location (the application folder's "default.log") and the threshold (the
// configuration's [log] level). A release build whose folder does not exist yet logs to
// "default.log" in the working folder.
void pointLogAtApplicationFolder(int level = 0);
// Makes the application folder first, then points the log into it (headless commands).
void startLog(int level = 0);
// The configuration of this run; fails with orvakit::ConfigError.
orvakit::Config loadRunConfig(const std::optional<std::filesystem::path>& configFile);
// User-Agent, certificate authorities and the default connection time-out for the run.
void configureServiceAccess(const orvakit::Config& config);

// Opens the store in the application folder (made with mode 0700 when missing). When the
// folder cannot be made, the store lives in memory for this run and `warning` says so.
// `services` gives the message and outcome callbacks; configuration and key folder are set here.
std::unique_ptr<Model> openStore(const orvakit::Config& config, Model::Services services, std::string& warning);

}  // namespace lg4c
