/*
 * Turns the words of the command line into a CommandLine, runs what it asks for and gives back the
 * exit code. runCommandLine wraps runCommand, which refuses misplaced options, answers help and
 * version, loads the configuration and only then picks the branch for the command. The store
 * commands and download share runWithStore, which sets up the log, the service access and the
 * model before it hands over. Wrong usage decided here ends with 2, and an exception that no
 * branch handled ends with 1. Nothing is kept between calls: the parsed line and the loaded
 * configuration are passed down as arguments.
 */
#include "app/command_line.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "app/data_commands.h"
#include "app/download_commands.h"
#include "app/logger_commands.h"
#include "app/startup.h"
#include "app/status_command.h"
#include "app/store_commands.h"
#ifdef LG4C_WITH_WINDOW
#include "app/window.h"
#endif
#include "lg4c/version.h"
#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/lgx/lgx_save.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/assets.h"
#include "orvakit/util/config.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"
#include "orvakit/util/single_instance.h"
#include "orvakit/util/userfiles.h"

namespace lg4c {
namespace fs = std::filesystem;

// The first word that is not an option becomes the command, and from then on each word goes to its
// arguments unread, even one with a leading dash. So `--config a.json process b.lgx` gives the
// configFile a.json, the command process and the arguments {b.lgx}, while `process b.lgx --help`
// leaves showHelp false. An empty word leaves the command empty, so the word after it is still
// tried as an option.
CommandLine parseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!line.command.empty()) {
      line.arguments.push_back(word);
    } else if (word == "--version" || word == "-V") {
      line.showVersion = true;
    } else if (word == "--help" || word == "-h") {
      line.showHelp = true;
    } else if (word == "--config" || word == "--screenshot") {
      // The value is the next word whatever it looks like, and ++i steps over it so that it is not
      // read again as the command. When the option is the last word, words[i + 1] would lie past
      // the end, hence the check first.
      if (i + 1 == words.size()) throw std::invalid_argument(word + " needs a file name");
      (word == "--config" ? line.configFile : line.screenshot) = orvakit::platform::pathFromUtf8(words[++i]);
    } else if (word.rfind("--config=", 0) == 0) {
      // 9 is the length of `--config=`, so `--config=a.json` leaves `a.json`. Only --config has
      // this joined form: `--screenshot=x.png` falls through to the next branch and is refused as
      // unknown.
      line.configFile = orvakit::platform::pathFromUtf8(word.substr(9));
    } else if (!word.empty() && word[0] == '-') {
      throw std::invalid_argument("unknown option " + word);
    } else {
      line.command = word;
    }
  }
  return line;
}

void printUsage(std::ostream& out) {
  out << "Usage: lg4c-downloader [--config FILE] [COMMAND]\n"
         "\n"
         "Without a command the program opens its window (a second start brings the running window\n"
         "to the front; a data document named instead of a command is handed to it).\n"
         "\n"
         "Commands:\n"
         "  paths        show the folders and files the program uses\n"
         "  download [--quiet]\n"
         "               run one download cycle over the enabled subscriptions; with --quiet print\n"
         "               only the failures and the loggers that need attention (for scheduled runs)\n"
         "  status [--json]\n"
         "               every logger's health; exit code 0 all OK, 1 a warning, 2 a critical\n"
         "               state, 3 unknown (no store or no account)\n"
         "  process FILE.lgx\n"
         "               write the workbook of a saved 1.0 document beside it\n"
         "  convert IN OUT --device-id ID\n"
         "               rewrite a saved 2.0 document as the 1.0 document a download would save\n";
  // The data, store and logger commands describe themselves through their own functions, so their
  // text must keep the indentation used here to line up.
  printDataCommandUsage(out);
  printStoreCommandUsage(out);
  printLoggerCommandUsage(out);
  out << "\n"
         
         "Options:\n"
         "  --config FILE  read the configuration from FILE instead of the application folder\n"
         "  --screenshot FILE\n"
         "                 open the window, draw it into FILE (PNG) once its list is shown, and exit\n"
         "  --version      show the program name and version\n"
         "  --help         show this text\n";
}

namespace {

// A file given with --config is shown as it was named; the default one in the application folder
// is looked up and marked absent when it does not exist.
int showPaths(const orvakit::Config& config, const std::optional<fs::path>& configFile, std::ostream& out) {
  const fs::path app = orvakit::applicationFolder();
  const fs::path configInFolder = app / orvakit::kConfigFileName;
  out << "Application folder:  " << app.string() << "\n"
      << "Subscription store:  " << (app / "subscriptions.db").string() << "\n"
      << "Log file:            " << (app / "default.log").string() << "\n"
      << "Configuration file:  "
      << (configFile ? configFile->string()
                     : configInFolder.string() + (fs::exists(configInFolder) ? "" : " (absent: built-in defaults)"))
      << "\n"
      << "Auto Import folder:  " << orvakit::autoImportFolder().string() << "\n"
      << "Temporary folder:    " << orvakit::platform::temporaryFolder().string() << "\n"
      << "Asset copies:        " << (orvakit::platform::temporaryFolder() / orvakit::assets::copyFolderPattern()).string()
      << "\n"
      << "Toolkit data folder: " << orvakit::getDataDir(kShortName).string() << "\n"
      << "Default endpoint:    " << config.defaultEndpoint.url << " (" << config.defaultEndpoint.label << ")\n"
      << "Test endpoint:       " << config.testEndpoint.url << " (" << config.testEndpoint.label << ")\n";
  return 0;
}

int convert(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const auto& words = line.arguments;
  if (words.size() != 4 || words[2] != "--device-id") {
    err << "convert: usage: lg4c-downloader convert IN OUT --device-id ID\n";
    return 2;
  }
  try {
    std::string warning;
    // A failure arrives either as a returned text or as an LgxConversionError, and both lead to
    // the same message and exit code 1. Other exceptions pass on to runCommandLine. A warning is
    // shown only when the returned text is empty, that is, beside a finished conversion.
    const std::string failure = orvakit::lgx::convertLgxFile(orvakit::platform::pathFromUtf8(words[0]),
                                                               orvakit::platform::pathFromUtf8(words[1]), words[3], &warning);
    if (!failure.empty()) {
      err << "convert: " << words[0] << " cannot be converted: " << failure << "\n";
      return 1;
    }
    if (!warning.empty()) err << "Warning: " << warning << "\n";
  } catch (const orvakit::lgx::LgxConversionError& error) {
    err << "convert: " << words[0] << " cannot be converted: " << error.what() << "\n";
    return 1;
  }
  out << "Converted " << words[0] << " into " << words[1] << "\n";
  return 0;
}

// Runs a command that works on the store: log, network settings, folders and store first.
int runWithStore(const CommandLine& line, const orvakit::Config& config, std::ostream& out, std::ostream& err) {
  // The log comes first because an exception other than invalid_argument that leaves this function
  // is written to it by runCommandLine.
  startLog(config.logLevel);
  configureServiceAccess(config);
  try {
    std::string warning;
    Model::Services services;
    // The callbacks refer to out, err, config and tally instead of copying them, so these must
    // outlive the model that receives the services. tally is declared before the model and is
    // therefore destroyed after it.
    services.displayMessage = [&](const std::string& message, const std::string& caption, int) {
      err << caption << ": " << message << "\n";
    };
    services.surface = MessageSurface::CommandLine;
    DownloadTally tally;
    tally.quiet = line.command == "download" &&
                  std::find(line.arguments.begin(), line.arguments.end(), "--quiet") != line.arguments.end();
    // Quiet suppresses the line of a success but not its count: three successes and one failure
    // print one outcome, yet add 3 to downloaded and 1 to failed for runDownload to use.
    services.onOutcome = [&](const SubscriptionOutcome& outcome) {
      if (!tally.quiet || !outcome.failure.empty()) printOutcome(outcome, config, out);
      ++(outcome.failure.empty() ? tally.downloaded : tally.failed);
    };
    auto model = openStore(config, std::move(services), warning);
    if (!warning.empty()) err << "Warning: " << warning << "\n";
    if (line.command == "download") return runDownload(*model, line.arguments, tally, out, err);
    return runStoreCommand(*model, line.command, line.arguments, {std::cin, out, err});
  } catch (const std::invalid_argument& error) {
    err << line.command << ": " << error.what() << "\n";
    return 2;
  }
}

#ifdef LG4C_WITH_WINDOW
// A data document named on the command line stands where a command would.
WindowStart windowStart(const CommandLine& line) {
  // The program's name takes the first place, as in argv: `lg4c-downloader a.lgx` becomes
  // {"lg4c-downloader", "a.lgx"}. With a screenshot the list holds the name alone, since
  // runCommand refuses a screenshot together with a command.
  WindowStart start{{"lg4c-downloader"}, line.screenshot};
  if (!line.command.empty()) start.arguments.push_back(line.command);
  start.arguments.insert(start.arguments.end(), line.arguments.begin(), line.arguments.end());
  return start;
}
#endif

// The program's own options (--config ...) stand before the command; after it they would be
// taken for the command's.
std::optional<std::string> misplacedOption(const CommandLine& line) {
  if (line.command.empty() || orvakit::isDocumentArgument(line.command)) return std::nullopt;
  for (const std::string& word : line.arguments) {
    // Cuts `--config=a.json` down to `--config`. Without an equals sign find gives npos, and
    // substr then keeps the whole word.
    const std::string option = word.substr(0, word.find('='));
    if (option == "--config" || option == "--screenshot" || option == "--version" || option == "--help")
      return option + " is an option of the program: options go before the command (lg4c-downloader " + option +
             (option == "--config" || option == "--screenshot" ? " FILE " : " ") + line.command + " ...)";
  }
  return std::nullopt;
}

// Help and version are answered before the configuration is loaded, so they work even when that
// file is broken. When both are asked for, help wins.
int runCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (auto misplaced = misplacedOption(line)) {
    err << line.command << ": " << *misplaced << "\n";
    return 2;
  }
  if (line.showHelp) {
    printUsage(out);
    return 0;
  }
  if (line.showVersion) {
    out << kProgramName << " " << kProgramVersion << "\n";
    return 0;
  }
  if (line.screenshot && !line.command.empty()) {
    err << "--screenshot draws the window: give it no command\n";
    return 2;
  }
  orvakit::Config config;
  try {
    // Loaded for all the commands below, so a configuration error ends even one that makes no use
    // of it, such as convert, with exit code 2.
    config = orvakit::loadConfig(line.configFile, orvakit::applicationFolder());
  } catch (const orvakit::ConfigError& error) {
    err << "Configuration error: " << error.what() << "\n";
    return 2;
  }
  if (line.command == "paths") return showPaths(config, line.configFile, out);
  if (line.command == "convert") return convert(line, out, err);
  if (line.command == "process") {
    startLog(config.logLevel);
    return runProcess(line.arguments, out, err);
  }
  if (line.command == "logger") return runLoggerCommand(line.arguments, out, err);
  if (line.command == "status") return runStatus(config, line.arguments, out, err);
  if (isDataCommand(line.command)) {
    startLog();
    return runDataCommand(line.command, line.arguments, out, err);
  }
  if (isStoreCommand(line.command) || line.command == "download") return runWithStore(line, config, out, err);
  // Tested after the commands, so a command's name wins over a document. It is worked out outside
  // the #ifdef so that a build without the window can tell a request for it from an unknown word.
  const bool opensWindow = line.command.empty() || orvakit::isDocumentArgument(line.command);
#ifdef LG4C_WITH_WINDOW
  if (opensWindow) return runWindow(config, windowStart(line));
#endif
  if (opensWindow) {
    err << "This build has no window; use one of the commands below.\n";
    printUsage(err);
    return 2;
  }
  err << "Unknown command: " << line.command << "\n";
  printUsage(err);
  return 2;
}

}  // namespace

int runCommandLine(const CommandLine& line, std::ostream& out, std::ostream& err) {
  try {
    return runCommand(line, out, err);
  } catch (const std::exception& error) {
    // Whatever a command did not handle itself: one line for the user, the details in the log.
    orvakit::logCurrentFailure(line.command.empty() ? "lg4c-downloader" : line.command);
    err << (line.command.empty() ? "lg4c-downloader" : line.command) << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace lg4c
