// companion-standin: a stand-in for the companion analysis program, for tests and the demo.
//
// On start it "imports" the data documents (*.lgx) of its Auto Import folder: it appends
// "start <pid>" and one "import <file name>" line per document to its record file, then shows
// its window(s) with the list, and stays open until it is ended.
//
//   companion-standin [--title TEXT] [--windows N] [--import-folder DIR] [--record FILE]
//
// Started again by the downloader it gets no arguments, so each option falls back to an
// environment variable (COMPANION_STANDIN_TITLE, _WINDOWS, _IMPORT_FOLDER, _RECORD); the folder
// then defaults to the user's Auto Import folder and the title to "Report - AQVIO Plotwell 5.12".
#include <wx/listbox.h>
#include <wx/wx.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orvakit/platform/console.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/process.h"
#include "orvakit/util/paths.h"

namespace {
namespace fs = std::filesystem;

struct Options {
  std::string title = "Report - AQVIO Plotwell 5.12";
  int windows = 1;
  fs::path importFolder;
  fs::path record;
};

std::string fromEnvironment(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

Options readOptions(const std::vector<std::string>& words) {
  std::map<std::string, std::string> given;
  for (size_t i = 0; i + 1 < words.size(); i += 2) given[words[i]] = words[i + 1];
  const auto option = [&](const std::string& name, const char* variable, const std::string& fallback) {
    const auto found = given.find(name);
    return found != given.end() ? found->second : fromEnvironment(variable, fallback);
  };
  Options options;
  options.title = option("--title", "COMPANION_STANDIN_TITLE", options.title);
  options.windows = std::max(1, std::atoi(option("--windows", "COMPANION_STANDIN_WINDOWS", "1").c_str()));
  const std::string importFolder = orvakit::autoImportFolder().string();
  options.importFolder =
      orvakit::platform::pathFromUtf8(option("--import-folder", "COMPANION_STANDIN_IMPORT_FOLDER", importFolder));
  options.record = orvakit::platform::pathFromUtf8(option("--record", "COMPANION_STANDIN_RECORD", ""));
  return options;
}

bool isDocument(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".lgx";
}

std::vector<std::string> documentsIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    if (entry->is_regular_file() && isDocument(entry->path())) names.push_back(entry->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One block, written at once, so a reader never sees half of a start.
void record(const fs::path& file, const std::vector<std::string>& documents) {
  if (file.empty()) return;
  std::ostringstream block;
  block << "start " << orvakit::platform::currentProcessId() << '\n';
  for (const std::string& name : documents) block << "import " << name << '\n';
  std::ofstream(file, std::ios::app) << block.str() << std::flush;
}

// The arguments in UTF-8, as given, before the toolkit reads them in the locale's encoding.
std::vector<std::string> arguments;

class CompanionApp : public wxApp {
 public:
  bool OnInit() override {
    const Options options = readOptions(arguments);
    const std::vector<std::string> documents = documentsIn(options.importFolder);
    record(options.record, documents);
    for (int i = 0; i < options.windows; ++i) {
      auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(options.title), wxPoint(40 + 30 * i, 40 + 30 * i),
                                wxSize(420, 300));
      auto* list = new wxListBox(frame, wxID_ANY);
      for (const std::string& name : documents) list->Append(wxString::FromUTF8(name));
      frame->Show();
    }
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(CompanionApp);

int main(int argc, char** argv) {
  arguments = orvakit::platform::programArguments(argc, argv);
  return wxEntry(argc, argv);
}
