#pragma once
// The toolkit's per-user data folder of an application: a preference map (TOML), a settings
// file, and an error log that standard output and standard error can be redirected into.
#include <filesystem>
#include <string>

#include "orvakit/util/value.h"

namespace orvakit {

// Windows: local application data\Orvane\<title>; elsewhere: home/Orvane/<title>. Not created.
std::filesystem::path getDataDir(const std::string& title);
// The data folder, created with its parents when missing.
std::filesystem::path getPrefsDir(const std::string& title);
std::filesystem::path getPrefsFile(const std::string& title);

// `defaults` with every stored entry written over it; the map itself is changed and returned.
ValueMap& loadPrefs(const std::string& title, ValueMap& defaults);
void savePrefs(const ValueMap& prefs, const std::string& title);
void deletePrefs(const std::string& title);

std::filesystem::path getSettingsFile(const std::string& title);
void saveSettings(const std::string& title, const ValueMap& settings);
// Read as data, never run. An empty map (and a printed reason) when it cannot be read.
ValueMap loadSettings(const std::string& title);

std::filesystem::path getLogFilePath(const std::string& title);
// Empties the error log and makes it standard error (and standard output when `detailed`).
void setLogFileIO(bool detailed, const std::string& title);
// Appends to the error log; standard error always, standard output when `detailed`.
void updateLogFileIO(bool detailed, const std::string& title);
// Gives back the standard output and standard error that setLogFileIO found.
void restoreStandardIO();

}  // namespace orvakit
