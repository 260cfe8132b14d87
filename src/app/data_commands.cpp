/*
 * Runs the import, export, plot, units and files commands on the measurement archive.
 * runDataCommand hands the words after the command to one handler; export and plot sort them with
 * parseOptions, and import turns them into paths with documentsOf. Handlers report wrong usage
 * either by returning 2 themselves or by throwing std::invalid_argument, which runDataCommand
 * turns into the same code 2. The units and files commands change a copy of the archive's settings
 * and save it once, after the last word is accepted, so a bad word leaves the saved settings as
 * they were.
 */
#include "app/data_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include "archive/logger_files.h"
#include "archive/quick_plot.h"
#include "model/processing.h"
#include "sensorlib/types.h"
#include "orvakit/platform/files.h"
#include "orvakit/util/paths.h"

namespace lg4c {
namespace fs = std::filesystem;
using orvakit::OrvaSeconds;

namespace {

// The extension is lowered first, so "A.LGX" counts as well. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which a plain char outside ASCII can
// have.
bool isDocument(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".lgx";
}

// The documents named, a folder standing for the documents in it, in name order.
std::vector<fs::path> documentsOf(const std::vector<std::string>& arguments) {
  std::vector<fs::path> documents;
  for (const std::string& argument : arguments) {
    const fs::path path = orvakit::platform::pathFromUtf8(argument);
    // A path that is not a folder is kept whatever its extension and even if it does not exist;
    // the extension test applies only to what is found inside a folder.
    if (!fs::is_directory(path)) {
      documents.push_back(path);
      continue;
    }
    // Subfolders are not entered. A directory iterator promises no order, hence the sort; sorting
    // per folder keeps the order in which the arguments were given. A folder without documents
    // adds nothing.
    std::vector<fs::path> inFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
      if (entry.is_regular_file() && isDocument(entry.path())) inFolder.push_back(entry.path());
    std::sort(inFolder.begin(), inFolder.end());
    documents.insert(documents.end(), inFolder.begin(), inFolder.end());
  }
  return documents;
}

// "--name value" options after the positional words; std::invalid_argument for anything else.
struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::string> named;
};
// `known` holds the option names with their dashes, and the names stay that way as keys of
// `named`. A word with a single dash counts as positional.
Options parseOptions(const std::vector<std::string>& words, const std::vector<std::string>& known) {
  Options options;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].rfind("--", 0) != 0) {
      options.positional.push_back(words[i]);
      continue;
    }
    if (std::find(known.begin(), known.end(), words[i]) == known.end())
      throw std::invalid_argument("unknown option " + words[i]);
    if (i + 1 == words.size()) throw std::invalid_argument(words[i] + " needs a value");
    // The next word is taken as the value even if it starts with "--". An option given twice keeps
    // its last value.
    options.named[words[i]] = words[i + 1];
    ++i;
  }
  return options;
}

// A local date "YYYY-MM-DD" or date and time "YYYY-MM-DDTHH:MM" as the loggers count time; a
// date alone means its first second, or its last with `endOfDay`.
OrvaSeconds parseDate(const std::string& text, bool endOfDay) {
  orvakit::DateTime at;
  char separator = 0;
  int consumed = 0;
  // `consumed` is written after the day and again after the minute, and %n does not count towards
  // the result. "2024-05-01" gives 3 fields and 10 characters, "2024-05-01T08:30" gives 6 and 16.
  // Comparing with the text's length rejects a tail: "2024-05-01T08:30:15" also gives 6 fields,
  // but 16 of 19 characters.
  const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n", &at.year, &at.month, &at.day, &consumed,
                                 &separator, &at.hour, &at.minute, &consumed);
  const bool dateOnly = fields == 3 && consumed == static_cast<int>(text.size());
  const bool dateTime = fields == 6 && (separator == 'T' || separator == ' ') && consumed == static_cast<int>(text.size());
  if ((!dateOnly && !dateTime) || at.month < 1 || at.month > 12 || at.day < 1 || at.day > 31 || at.hour > 23 ||
      at.minute > 59)
    throw std::invalid_argument("not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM): " + text);
  const OrvaSeconds time = orvakit::getOrvaSec(at);
  // 86399 is 24 * 3600 - 1, so the same date for --from and --to spans that day from 00:00:00 to
  // 23:59:59. A text with a time of day is never moved.
  return dateOnly && endOfDay ? time + 86399 : time;
}

int runImport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) {
    err << "import: usage: lg4c-downloader import FILE.lgx|FOLDER...\n";
    return 2;
  }
  const std::vector<fs::path> documents = documentsOf(arguments);
  if (documents.empty()) {
    err << "import: no data documents (.lgx) in " << arguments.front() << "\n";
    return 1;
  }
  size_t done = 0;
  // Progress goes to `err`, where "\r" rewrites one line and the trailing blanks cover the end of
  // a slightly longer previous name. `out` then carries only the summary. The counter is raised
  // before printing, so the first document shows as 1.
  const ImportResult result = importDocuments(documents, [&](const fs::path& document) {
    err << "\rImporting " << ++done << " of " << documents.size() << ": " << document.filename().string() << "   "
        << std::flush;
  });
  err << "\n";
  out << "Imported " << documents.size() << " documents: " << result.records << " records, " << result.newRecords
      << " of them new to the archive " << MeasurementArchive::defaultFile().string() << "\n";
  for (const fs::path& folder : result.folders) out << "Files of the logger: " << folder.string() << "\n";
  return 0;
}

int runExport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Options options = parseOptions(arguments, {"--from", "--to", "--out"});
  if (options.positional.size() != 1 || !options.named.count("--out")) {
    err << "export: usage: lg4c-downloader export DEVICEID [--from DATE] [--to DATE] --out FILE.csv|FILE.xlsx\n";
    return 2;
  }
  // A missing bound becomes the smallest or largest value of the type, leaving that side open.
  // Dates are parsed before the archive is opened, so a mistyped one ends the command first.
  const OrvaSeconds from =
      options.named.count("--from") ? parseDate(options.named.at("--from"), false) : std::numeric_limits<OrvaSeconds>::min();
  const OrvaSeconds to =
      options.named.count("--to") ? parseDate(options.named.at("--to"), true) : std::numeric_limits<OrvaSeconds>::max();
  MeasurementArchive archive(MeasurementArchive::defaultFile());
  const fs::path file = orvakit::platform::pathFromUtf8(options.named.at("--out"));
  const long long records = exportRange(archive, options.positional.front(), from, to, file);
  out << "Wrote " << records << " records to " << file.string() << "\n";
  return 0;
}

int runPlot(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Options options = parseOptions(arguments, {"--days", "--out"});
  if (options.positional.size() != 1 || !options.named.count("--out")) {
    err << "plot: usage: lg4c-downloader plot DEVICEID [--days N] --out FILE.png|FILE.svg|FILE.pdf\n";
    return 2;
  }
  int days = 7;
  if (options.named.count("--days")) {
    const std::string& text = options.named.at("--days");
    size_t used = 0;
    // std::stoi throws for text without a number and for one too large for int. Both are caught
    // here so that they end in the --days message and exit code 2; an uncaught std::out_of_range
    // would end in 1.
    try {
      days = std::stoi(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // `used` is how many characters the number took: "7d" gives 1 of 2 and is rejected rather than
    // read as 7.
    if (used != text.size() || days < 1 || days > 3660) throw std::invalid_argument("--days takes 1 to 3660, not " + text);
  }
  MeasurementArchive archive(MeasurementArchive::defaultFile());
  const fs::path file = orvakit::platform::pathFromUtf8(options.named.at("--out"));
  drawQuickPlot(archive, options.positional.front(), days, file);
  out << "Drew the last " << days << " days of " << options.positional.front() << " into " << file.string() << "\n";
  return 0;
}

void printUnits(const sensorlib::Preferences& units, std::ostream& out) {
  for (const sensorlib::PreferenceType& preference : sensorlib::preferenceTypes()) {
    out << preference.name << ": " << orvakit::valueText(units.at(preference.name));
    // A preference with a single option leaves nothing to choose, so no list follows its value.
    if (preference.options.size() > 1) {
      out << "  (";
      for (size_t i = 0; i < preference.options.size(); ++i)
        out << (i ? " | " : "") << sensorlib::optNames().at(preference.options[i]);
      out << ")";
    }
    out << "\n";
  }
}

// "NAME=OPTION": the option must be one of the preference's own.
void setUnit(sensorlib::Preferences& units, const std::string& assignment) {
  const size_t equals = assignment.find('=');
  const std::string name = assignment.substr(0, equals);
  // Without "=" the option is empty. The test is needed because npos + 1 wraps to 0, and substr
  // would then return the whole word as the option.
  const std::string option = equals == std::string::npos ? std::string() : assignment.substr(equals + 1);
  for (const sensorlib::PreferenceType& preference : sensorlib::preferenceTypes()) {
    if (preference.name != name) continue;
    for (sensorlib::TypeId type : preference.options)
      if (sensorlib::optNames().at(type) == option) {
        units[name] = option;
        return;
      }
    throw std::invalid_argument("\"" + option + "\" is not an option of " + name + " (`lg4c-downloader units` lists them)");
  }
  throw std::invalid_argument("no unit preference named \"" + name + "\"");
}

int runUnits(const std::vector<std::string>& arguments, std::ostream& out) {
  MeasurementArchive archive(MeasurementArchive::defaultFile());
  DataFileSettings settings = archive.settings();
  if (arguments.empty()) {
    printUnits(settings.units, out);
    return 0;
  }
  // Words apply from left to right, and --metric or --us replaces the whole set. "--us
  // NAME=OPTION" therefore keeps the single choice, while the reverse order drops it.
  for (const std::string& argument : arguments) {
    if (argument == "--metric") settings.units = unitsOf(UnitSystem::metric);
    else if (argument == "--us") settings.units = unitsOf(UnitSystem::usCustomary);
    else setUnit(settings.units, argument);
  }
  archive.saveSettings(settings);
  printUnits(settings.units, out);
  out << "The units apply to the records processed from now on; `lg4c-downloader import` of the saved documents "
         "shows older records in them too.\n";
  return 0;
}

// "csv|workbook|plot on|off" pairs.
int runFiles(const std::vector<std::string>& arguments, std::ostream& out) {
  MeasurementArchive archive(MeasurementArchive::defaultFile());
  DataFileSettings settings = archive.settings();
  if (arguments.size() % 2 != 0) throw std::invalid_argument("takes pairs: csv|workbook|plot on|off");
  for (size_t i = 0; i < arguments.size(); i += 2) {
    const std::string& kind = arguments[i];
    const std::string& state = arguments[i + 1];
    if (state != "on" && state != "off") throw std::invalid_argument(kind + " is turned on or off, not " + state);
    // Picks the flag inside `settings` that the word names, so one assignment below serves the
    // three kinds; null marks an unknown kind.
    bool* flag = kind == "csv" ? &settings.csv : kind == "workbook" ? &settings.workbook : kind == "plot" ? &settings.plot : nullptr;
    if (!flag) throw std::invalid_argument("no kind of file named " + kind + " (csv, workbook, plot)");
    *flag = state == "on";
  }
  if (!arguments.empty()) archive.saveSettings(settings);
  out << "csv " << (settings.csv ? "on" : "off") << ", workbook " << (settings.workbook ? "on" : "off") << ", plot "
      << (settings.plot ? "on" : "off") << "; in " << dataFilesFolder().string() << "\n";
  return 0;
}

}  // namespace

// Keep this list in step with runDataCommand, which has no branch for "plot" and treats any other
// word as that command.
bool isDataCommand(const std::string& command) {
  return command == "import" || command == "export" || command == "plot" || command == "units" || command == "files";
}

int runDataCommand(const std::string& command, const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  // std::invalid_argument must be caught before its base std::exception, or wrong usage would
  // return 1 like a failed run.
  try {
    if (command == "import") return runImport(arguments, out, err);
    if (command == "export") return runExport(arguments, out, err);
    if (command == "units") return runUnits(arguments, out);
    if (command == "files") return runFiles(arguments, out);
    return runPlot(arguments, out, err);
  } catch (const std::invalid_argument& error) {
    err << command << ": " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    err << command << ": " << error.what() << "\n";
    return 1;
  }
}

// The default of 7 days in this text repeats the starting value of `days` in runPlot; change them
// together.
void printDataCommandUsage(std::ostream& out) {
  out << "  import FILE.lgx|FOLDER...\n"
         "               add saved documents to the measurement archive and update the loggers' files\n"
         "  export DEVICEID [--from DATE] [--to DATE] --out FILE.csv|FILE.xlsx\n"
         "               write a logger's archived records (dates YYYY-MM-DD, local time)\n"
         "  plot DEVICEID [--days N] --out FILE.png|FILE.svg|FILE.pdf\n"
         "               draw a logger's last N days (default 7) of measurements\n"
         "  units [--metric|--us] [PREFERENCE=OPTION...]\n"
         "               show or set the units of the loggers' files, plots and download workbooks\n"
         "  files [csv|workbook|plot on|off]...\n"
         "               show or turn on and off the kinds of files kept per logger\n";
}

}  // namespace lg4c
