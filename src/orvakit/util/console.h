#pragma once
// The program's diagnostics: the lines the download road writes along the way ("saved:",
// "filename:", "XML Error", request details, ingest and cooking notes). They are not a
// command's result. A release build appends them to the log file as they are (no time stamp);
// a development run writes them to standard error. Tests read them with ConsoleCapture.
#include <mutex>
#include <string>
#include <string_view>

#include "orvakit/util/log.h"

namespace orvakit {

// Writes the text and a line feed, as a print statement does.
void consoleLine(std::string_view text);

// The items as a print statement writes them: their text forms with a blank between.
template <class... T>
void console(const T&... items) {
  std::string line;
  ((line += (line.empty() ? "" : " "), line += LogItem(items).text()), ...);
  consoleLine(line);
}

// While one lives, diagnostic lines go into it instead of their usual place (the newest
// capture takes them). For tests.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  std::string text() const;

 private:
  friend void consoleLine(std::string_view text);
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace orvakit
