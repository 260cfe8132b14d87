/*
 * Keeps an application's preferences, settings and error log in one per-user folder. Preferences
 * are stored as TOML and replaced by a rename; settings use a line format of their own, which
 * parseSettingsValue() reads back. The log functions repoint the process's stdout and stderr: the
 * first switch remembers the original targets in one shared record, and restoreStandardIO() points
 * the streams back at them, so it has to follow a call that switched them.
 */
#include "orvakit/util/userfiles.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <toml++/toml.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "orvakit/platform/console.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/console.h"
#include "orvakit/util/text.h"
#include "orvakit/util/errors.h"

namespace orvakit {
namespace fs = std::filesystem;

namespace {

fs::path createdFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw fs::filesystem_error("cannot create the data folder", folder, ec);
  return folder;
}

std::string quotedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// One settings value as written by saveSettings: a quoted text, a number or a truth value.
Value parseSettingsValue(std::string text) {
  text = trim(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      // A backslash makes the next character literal; the bound keeps the closing quote from being
      // taken as that character.
      if (text[i] == '\\' && i + 2 < text.size()) ++i;
      out.push_back(text[i]);
    }
    return out;
  }
  if (text == "true" || text == "True") return true;
  if (text == "false" || text == "False") return false;
  size_t used = 0;
  // Text without a point or exponent is tried as a whole number first, so 5 stays whole while 5.0
  // becomes a real. In 12abc stoll stops after 2 characters, stod does the same, and the check
  // below it refuses the value.
  if (text.find_first_of(".eE") == std::string::npos) {
    long long whole = std::stoll(text, &used);
    if (used == text.size()) return whole;
  }
  double real = std::stod(text, &used);
  if (used != text.size()) throw UtilError("not a value: " + text);
  return real;
}

struct SavedStreams {
  int out = -1;
  int err = -1;
};
SavedStreams& savedStreams() {
  static SavedStreams saved;
  return saved;
}

// Points file descriptor `target` at `file` opened in `mode`, unbuffered.
void redirect(std::FILE* stream, const fs::path& file, const char* mode) {
  // Text still buffered belongs to the old target and has to leave before the switch.
  std::fflush(stream);
  std::FILE* opened = platform::openFile(file, mode);
  // Thrown before the stream is repointed, so a log that cannot be opened leaves it where it was.
  if (!opened) throw UtilError("cannot open the error log " + file.string());
  platform::pointStreamAt(stream, opened);
  std::fclose(opened);
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

void rememberStandardStreams() {
  auto& saved = savedStreams();
  // Filled once only: on a later call stdout may already lead to the log, and saving it again
  // would lose the original target.
  if (saved.out < 0) saved.out = platform::keepStreamTarget(stdout);
  if (saved.err < 0) saved.err = platform::keepStreamTarget(stderr);
}

}  // namespace

fs::path getDataDir(const std::string& title) {
  if (platform::isWindows()) return platform::localAppDataFolder() / "Orvane" / title;
  return platform::homeFolder() / "Orvane" / title;
}

fs::path getPrefsDir(const std::string& title) { return createdFolder(getDataDir(title)); }

fs::path getPrefsFile(const std::string& title) { return getDataDir(title) / (title + " preferences.toml"); }

ValueMap& loadPrefs(const std::string& title, ValueMap& defaults) {
  const fs::path file = getPrefsFile(title);
  if (!fs::exists(file)) return defaults;
  toml::table stored = toml::parse_file(file.string());  // a broken file fails the caller
  for (const auto& [key, node] : stored) {
    // value_exact does not convert between types, so a stored 5 stays whole and 5.0 a real.
    // Tables, arrays and dates match no branch and are passed over; a key that the defaults lack
    // is added.
    std::string name(key.str());
    if (auto text = node.value_exact<std::string>())
      defaults[name] = *text;
    else if (auto flag = node.value_exact<bool>())
      defaults[name] = *flag;
    else if (auto whole = node.value_exact<int64_t>())
      defaults[name] = static_cast<long long>(*whole);
    else if (auto real = node.value_exact<double>())
      defaults[name] = *real;
  }
  return defaults;
}

void savePrefs(const ValueMap& prefs, const std::string& title) {
  toml::table table;
  // Not a structured binding: clang before 16 cannot capture one in the lambda.
  for (const auto& entry : prefs)
    std::visit([&](const auto& v) { table.insert_or_assign(entry.first, v); }, entry.second);
  // getPrefsDir() creates the folder, which getPrefsFile() alone does not.
  const fs::path file = getPrefsDir(title) / getPrefsFile(title).filename();
  fs::path temporary = file;
  // The new content is written beside the target and renamed over it last, so a failed write
  // leaves the earlier file as it was. The inner block closes the stream before the rename.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << table << "\n";
    if (!out.flush()) throw UtilError("cannot write the preference file " + file.string());
  }
  fs::rename(temporary, file);
}

void deletePrefs(const std::string& title) {
  // The error code is left unread, so deleting preferences that were never saved passes quietly.
  std::error_code ec;
  fs::remove(getPrefsFile(title), ec);
}

// Goes through getPrefsDir(), so even loading creates the folder.
fs::path getSettingsFile(const std::string& title) { return getPrefsDir(title) / (title + " settings.dat"); }

void saveSettings(const std::string& title, const ValueMap& settings) {
  const fs::path file = getSettingsFile(title);
  console("settings file:", file);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "settings = {\n";
  for (const auto& [key, value] : settings) {
    // The quotes tell the text "5" from the number 5 when the file is read; valueText() adds none.
    const bool isText = std::holds_alternative<std::string>(value);
    out << quotedText(key) << ": " << (isText ? quotedText(std::get<std::string>(value)) : valueText(value)) << ",\n";
  }
  out << "}\n";
  if (!out.flush()) throw UtilError("cannot write the settings file " + file.string());
}

ValueMap loadSettings(const std::string& title) {
  ValueMap settings;
  try {
    const fs::path file = getSettingsFile(title);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UtilError("no settings file at " + file.string());
    std::string line;
    if (!std::getline(in, line) || trim(line) != "settings = {") throw UtilError("not a settings file");
    bool closed = false;
    while (std::getline(in, line)) {
      line = trim(line);
      if (line == "}") {
        closed = true;
        break;
      }
      if (!line.empty() && line.back() == ',') line.pop_back();
      // The key is the first quoted text; the value follows the colon after it.
      size_t keyEnd = 1;
      while (keyEnd < line.size() && !(line[keyEnd] == '"' && line[keyEnd - 1] != '\\')) ++keyEnd;
      // Searching from the closing quote passes over a colon inside the key: in "a:b": 5 the quote
      // is at 4 and the colon found is at 5.
      const size_t colon = line.find(':', keyEnd);
      if (line.empty() || line[0] != '"' || colon == std::string::npos) throw UtilError("bad line: " + line);
      settings[std::get<std::string>(parseSettingsValue(line.substr(0, keyEnd + 1)))] =
          parseSettingsValue(line.substr(colon + 1));
    }
    // A missing closing brace means the file was cut short, so the entries read so far are not
    // used either.
    if (!closed) throw UtilError("the settings file ends early");
  } catch (const std::exception& error) {
    console("Could not load settings file!", error.what());
    // Returns a new map, because `settings` may already hold the entries read before the failure.
    return {};
  }
  return settings;
}

fs::path getLogFilePath(const std::string& title) { return getPrefsDir(title) / (title + ".error.txt"); }

void setLogFileIO(bool detailed, const std::string& title) {
  const fs::path log = getLogFilePath(title);
  rememberStandardStreams();
  std::cout.flush();
  std::cerr.flush();
  redirect(stderr, log, "w");
  // stdout is pointed at wherever stderr leads now, so this has to come after the redirect.
  // Without `detailed` stdout is left alone.
  if (detailed) platform::pointStreamAt(stdout, stderr);
  std::printf("Started Log (stdout)\n");
  // redirect() makes only stderr unbuffered, so this line is pushed out by hand.
  std::fflush(stdout);
  std::fprintf(stderr, "Started Log (stderr)\n");
}

void updateLogFileIO(bool detailed, const std::string& title) {
  const fs::path log = getLogFilePath(title);
  rememberStandardStreams();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  redirect(stderr, log, "a");
  // Without `detailed` stdout goes back to its remembered target, which takes it out of the log if
  // an earlier detailed call put it there.
  if (detailed)
    platform::pointStreamAt(stdout, stderr);
  else
    platform::pointStreamAt(stdout, savedStreams().out);
  std::printf("Retarted Log (stdout)\n");
  std::fflush(stdout);
  std::fprintf(stderr, "Restarted Log (stderr)\n");
}

void restoreStandardIO() {
  auto& saved = savedStreams();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // The record is not cleared, so a later switch to the log still knows the original targets.
  platform::pointStreamAt(stdout, saved.out);
  platform::pointStreamAt(stderr, saved.err);
}

}  // namespace orvakit
