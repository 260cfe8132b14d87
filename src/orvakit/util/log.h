#pragma once
// The process-wide log: one global sink, one threshold, and three ways to write into it:
// log line functions, the log decorator that wraps an operation, and log-file objects.
//
// Every module writes through `log0(...)` (a level-0 line to the sink current at the moment
// of writing) and `gLog(name, operation)` (the global level-0 decorator).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <concepts>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvakit/platform/error.h"

namespace orvakit {

// One item of a log line, rendered in its plain text form.
class LogItem {
 public:
  LogItem(std::string_view text) : text_(text) {}
  LogItem(const char* text) : text_(text ? text : "None") {}
  LogItem(const std::string& text) : text_(text) {}
  LogItem(const std::filesystem::path& path) : text_(path.string()) {}
  LogItem(bool value) : text_(value ? "True" : "False") {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  LogItem(T value) : text_(std::to_string(value)) {}
  LogItem(double value);
  LogItem(const std::vector<std::string>& values);
  LogItem(const std::map<std::string, std::string>& values);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};
using LogItems = std::vector<LogItem>;

namespace log_detail {
class Sink;
using SinkPtr = std::shared_ptr<Sink>;
SinkPtr currentSink();
SinkPtr openFileSink(const std::filesystem::path& file);  // null when it cannot be opened
bool levelAllowed(int level);
void writeLine(const SinkPtr& sink, const std::string& line);
std::string timeStamp();
std::string joinItems(const LogItems& items, std::string_view separator);
void reportFailure(const SinkPtr& sink, std::string_view separator, std::string_view name);
}  // namespace log_detail

// Fails with "Value Must Be An Integer Greater Than or Equal to Zero(0)" for a negative level.
bool setLogLevel(int level);
int logLevel();
// Release build: opens `location` for appending (falling back to "default.log" in the working
// folder). Development run: the sink is standard error whatever the location.
void setDefaultLocation(const std::filesystem::path& location);
std::string logLocation();

// Whether this process is the packaged program (LG4C_RELEASE at build time). Tests may change it.
bool isReleaseBuild();
void setReleaseBuild(bool release);

// A log line function bound to the sink current when it was made (or to its own file).
class LogLine {
 public:
  LogLine(log_detail::SinkPtr sink, std::string separator, int level);
  // One text (a template, so that a braced list of items always means LogItems).
  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  bool operator()(const Text& text) const {
    return (*this)(LogItems{LogItem(std::string_view(text))});
  }
  bool operator()(const LogItems& items) const;

 private:
  log_detail::SinkPtr sink_;
  std::string separator_;
  int level_;
};
LogLine getLogLine(std::string separator = "::", int level = 0, const std::filesystem::path& filename = {});

// Writes a level-0 line to the global sink current at the moment of writing.
bool log0(const LogItems& items);
template <class Text>
  requires std::convertible_to<const Text&, std::string_view>
bool log0(const Text& text) {
  return log0(LogItems{LogItem(std::string_view(text))});
}

// Wraps operations with an entry line and, when they fail, the "ERROR" line and the stack
// trace; the failure then continues to the caller unchanged.
class LogDecorator {
 public:
  LogDecorator(std::string separator, bool logging, bool local, int level, log_detail::SinkPtr localSink);

  // Runs `operation()` under the decorator; `name` is the operation's name in the log.
  template <class F>
  decltype(auto) operator()(std::string_view name, F&& operation) const {
    return run(name, 0, std::forward<F>(operation));
  }

  // A callable that runs `fn(args...)` under the decorator and bears `name`.
  template <class F>
  auto wrap(std::string name, F fn) const {
    return [decorator = *this, name = std::move(name), fn = std::move(fn)](auto&&... args) -> decltype(auto) {
      return decorator.run(name, sizeof...(args), [&]() -> decltype(auto) { return fn(std::forward<decltype(args)>(args)...); });
    };
  }

 private:
  template <class F>
  decltype(auto) run(std::string_view name, size_t argumentCount, F&& operation) const {
    if (!logging_) return operation();
    writeEntry(name, argumentCount);
    try {
      return operation();
    } catch (...) {
      log_detail::reportFailure(target(), separator_, name);
      throw;
    }
  }
  void writeEntry(std::string_view name, size_t argumentCount) const;
  log_detail::SinkPtr target() const;

  std::string separator_;
  bool logging_;
  bool local_;
  int level_;
  log_detail::SinkPtr localSink_;
};
LogDecorator getLogDecorator(std::string separator = "::", bool logging = true, bool local = false, int level = 0,
                             const std::filesystem::path& filename = {});

// The global level-0 decorator.
extern const LogDecorator gLog;

// Logs the failure being handled as the decorator does (the "ERROR" line with `name`, the
// failure's kind and message, then its stack trace). For the last catch of a program or thread.
void logCurrentFailure(std::string_view name);

// A stream that turns each text fragment written to it into a log line.
class LogFile {
 public:
  LogFile(log_detail::SinkPtr ownSink, std::string separator, int level);
  void write(std::string_view fragment);
  void flush();
  // Writes the items the way a print statement would: each item, a blank between, a newline.
  template <class... T>
  void print(const T&... items) {
    bool first = true;
    ((first ? void(first = false) : write(" "), write(LogItem(items).text())), ...);
    write("\n");
  }
  // A stream buffer for std::cout and std::cerr: each completed line becomes one fragment.
  std::streambuf* streamBuffer();

 private:
  class LineBuffer;
  log_detail::SinkPtr target() const;
  log_detail::SinkPtr ownSink_;
  std::string separator_;
  int level_;
  std::shared_ptr<LineBuffer> buffer_;
};
LogFile getLogFile(std::string separator = "::", int level = 0, const std::filesystem::path& filename = {});

// The text form of a value reduced to ASCII.
std::string cleanUnicode(std::string_view text);

// Moves the application's log aside (".backup") once it reaches 1,000,000 bytes.
void trimLog(const std::string& applicationName, const std::string& fileName = "default.log");
inline constexpr std::uintmax_t kLogTrimSize = 1'000'000;

// Release build: standard output and error become a log-file object on "default.log" in the
// application's data folder. Development run: prints a notice and changes nothing.
void startLogging(const std::string& applicationName);

// The kind (type name) and message of the exception being handled, for log lines and users.
std::pair<std::string, std::string> describeCurrentException();

}  // namespace orvakit
