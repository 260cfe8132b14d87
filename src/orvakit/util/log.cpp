#include "orvakit/util/log.h"

#include <fmt/format.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <mutex>
#include <typeinfo>

#include "orvakit/platform/clock.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/stacktrace.h"
#include "orvakit/util/console.h"
#include "orvakit/util/debug_console.h"
#include "orvakit/util/errors.h"
#include "orvakit/util/expected_failure.h"
#include "orvakit/util/text.h"
#include "orvakit/util/timefmt.h"
#include "orvakit/util/userfiles.h"

namespace orvakit {
namespace log_detail {

// Where lines go: nothing, standard error, or a file opened for appending. The program's own
// log file rotates once it reaches kLogRotateSize: "default.log" becomes "default.log.1", the
// older ones move up, and the oldest beyond kLogRotateKeep goes.
class Sink {
 public:
  explicit Sink(std::FILE* stream, bool owned, std::filesystem::path rotatingFile = {})
      : stream_(stream), owned_(owned), file_(std::move(rotatingFile)) {
    std::error_code ec;
    if (!file_.empty()) size_ = std::filesystem::file_size(file_, ec);
    if (ec) size_ = 0;
  }
  ~Sink() {
    if (owned_ && stream_) std::fclose(stream_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // One write and one flush per line, so that lines of different writers never interleave.
  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (!stream_) return;
    if (!file_.empty() && size_ + line.size() > kLogRotateSize) rotate(line.size());
    if (!stream_) return;
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
    size_ += line.size();
  }
  void flush() {
    std::lock_guard lock(mutex_);
    if (stream_) std::fflush(stream_);
  }

 private:
  // Another process may share the file: its real size decides. A rename that fails (the file
  // held open elsewhere on Windows) leaves the log growing rather than losing lines.
  // A file the next line would take past the size rotates; an empty one takes the line whatever
  // its length.
  void rotate(size_t incoming) {
    namespace fs = std::filesystem;
    std::error_code ec;
    size_ = fs::file_size(file_, ec);
    if (ec || size_ == 0 || size_ + incoming <= kLogRotateSize) return;
    const auto numbered = [&](int n) {
      fs::path path = file_;
      return path += "." + std::to_string(n);
    };
    std::fclose(stream_);
    fs::remove(numbered(kLogRotateKeep), ec);
    for (int n = kLogRotateKeep - 1; n >= 1; --n) fs::rename(numbered(n), numbered(n + 1), ec);
    fs::rename(file_, numbered(1), ec);
    stream_ = platform::openPrivateForAppend(file_);
    size_ = fs::file_size(file_, ec);
    if (ec) size_ = 0;
  }

  std::mutex mutex_;
  std::FILE* stream_;
  bool owned_;
  std::filesystem::path file_;
  std::uintmax_t size_ = 0;
};

namespace {

struct GlobalState {
  std::mutex mutex;
  SinkPtr sink = std::make_shared<Sink>(nullptr, false);  // discard until a location is set
  std::string location = "default.log";
  int threshold = 0;
#ifdef LG4C_RELEASE_BUILD
  bool release = true;
#else
  bool release = false;
#endif
};

GlobalState& state() {
  static GlobalState global;
  return global;
}

}  // namespace

SinkPtr currentSink() {
  std::lock_guard lock(state().mutex);
  return state().sink;
}

SinkPtr openFileSink(const std::filesystem::path& file) {
  if (file.empty()) return nullptr;
  std::FILE* stream = platform::openPrivateForAppend(file);
  return stream ? std::make_shared<Sink>(stream, true) : nullptr;
}

namespace {

// The program's own log file: it rotates by size and, holding request details, is the user's alone.
SinkPtr openRotatingSink(const std::filesystem::path& file) {
  std::FILE* stream = platform::openPrivateForAppend(file);
  return stream ? std::make_shared<Sink>(stream, true, file) : nullptr;
}

}  // namespace

bool levelAllowed(int level) {
  std::lock_guard lock(state().mutex);
  return level <= state().threshold;
}

void writeLine(const SinkPtr& sink, const std::string& line) {
  if (sink) sink->write(utf8ToLatin1Lossy(line));
}

std::string timeStamp() {
  // ISO 8601 local time with its offset from UTC: unambiguous across daylight saving and zones.
  const std::time_t now = std::time(nullptr);
  const std::tm local = platform::localTime(now);
  const long long offset = fieldsAsUtcSeconds(local) - static_cast<long long>(now);
  const long long minutes = (offset < 0 ? -offset : offset) / 60;
  return fmt::format("[{}{}{:02}:{:02}]", formatTime(local, "%Y-%m-%dT%H:%M:%S"), offset < 0 ? '-' : '+', minutes / 60,
                     minutes % 60);
}

std::string joinItems(const LogItems& items, std::string_view separator) {
  std::string line;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) line += separator;
    line += trim(items[i].text());
  }
  return line + "\n";
}

void reportFailure(const SinkPtr& sink, std::string_view separator, std::string_view name) {
  auto [kind, message] = describeCurrentException();
  std::string trace;
  try {
    throw;
  } catch (const ExpectedFailure&) {
    writeLine(sink, joinItems({timeStamp(), "REFUSED", name, kind, message}, separator));
    return;
  } catch (const TracedError& error) {
    trace = error.stackTrace();
  } catch (...) {
    trace = platform::currentStackTrace(1);
  }
  writeLine(sink, joinItems({timeStamp(), "ERROR", name, kind, message}, separator));
  writeLine(sink, "*****Begin Stack Trace*****\n");
  writeLine(sink, trace.empty() || trace.back() == '\n' ? trace : trace + "\n");
  writeLine(sink, "***** End Stack Trace *****\n");
}

}  // namespace log_detail

using namespace log_detail;

LogItem::LogItem(double value) {
  // The shortest text that reads back as the same number, always with a point or exponent.
  text_ = fmt::format("{}", value);
  if (text_.find_first_of(".eEn") == std::string::npos) text_ += ".0";
}

// Built in a local string: assigning a literal to the member trips a false -Wrestrict in GCC 12.
LogItem::LogItem(const std::vector<std::string>& values) {
  std::string text(1, '[');
  for (size_t i = 0; i < values.size(); ++i) text.append(i ? ", '" : "'").append(values[i]).append("'");
  text_ = std::move(text.append("]"));
}

LogItem::LogItem(const std::map<std::string, std::string>& values) {
  std::string text(1, '{');
  bool first = true;
  for (const auto& [key, value] : values) {
    text.append(first ? "'" : ", '").append(key).append("': '").append(value).append("'");
    first = false;
  }
  text_ = std::move(text.append("}"));
}

bool setLogLevel(int level) {
  if (level < 0) throw std::invalid_argument("Value Must Be An Integer Greater Than or Equal to Zero(0)");
  std::lock_guard lock(state().mutex);
  state().threshold = level;
  return true;
}

int logLevel() {
  std::lock_guard lock(state().mutex);
  return state().threshold;
}

bool isReleaseBuild() {
  std::lock_guard lock(state().mutex);
  return state().release;
}

void setReleaseBuild(bool release) {
  std::lock_guard lock(state().mutex);
  state().release = release;
}

void setDefaultLocation(const std::filesystem::path& location) {
  SinkPtr sink;
  std::string name;
  if (!isReleaseBuild()) {
    sink = std::make_shared<Sink>(stderr, false);
    name = "<stderr>";
  } else {
    sink = openRotatingSink(location);
    name = location.string();
    if (!sink) {
      // Never into the folder the program was started from: the log holds request details.
      sink = std::make_shared<Sink>(stderr, false);
      name = "<stderr>";
    }
  }
  std::lock_guard lock(state().mutex);
  state().sink = sink;  // the previous sink stays open for the line functions bound to it
  state().location = name;
}

std::string logLocation() {
  std::lock_guard lock(state().mutex);
  return state().location;
}

LogLine::LogLine(SinkPtr sink, std::string separator, int level)
    : sink_(std::move(sink)), separator_(std::move(separator)), level_(level) {}

bool LogLine::operator()(const LogItems& items) const {
  if (!levelAllowed(level_)) return false;
  LogItems all{timeStamp(), level_};
  all.insert(all.end(), items.begin(), items.end());
  writeLine(sink_, joinItems(all, separator_));
  return true;
}

LogLine getLogLine(std::string separator, int level, const std::filesystem::path& filename) {
  SinkPtr sink = filename.empty() ? currentSink() : openFileSink(filename);
  return LogLine(sink ? sink : currentSink(), std::move(separator), level);
}

bool log0(const LogItems& items) { return LogLine(currentSink(), "::", 0)(items); }

LogDecorator::LogDecorator(std::string separator, bool logging, bool local, int level, SinkPtr localSink)
    : separator_(std::move(separator)), logging_(logging), local_(local), level_(level), localSink_(std::move(localSink)) {}

SinkPtr LogDecorator::target() const { return local_ && localSink_ ? localSink_ : currentSink(); }

void LogDecorator::writeEntry(std::string_view name, size_t argumentCount) const {
  if (!levelAllowed(level_)) return;
  LogItems items{timeStamp(), level_, name};
  if (local_) {
    items.emplace_back(argumentCount);
    items.emplace_back(0);  // keyword arguments: C++ calls have none
  }
  writeLine(target(), joinItems(items, separator_));
}

LogDecorator getLogDecorator(std::string separator, bool logging, bool local, int level,
                             const std::filesystem::path& filename) {
  return LogDecorator(std::move(separator), logging, local, level, local ? openFileSink(filename) : nullptr);
}

const LogDecorator gLog = LogDecorator("::", true, false, 0, nullptr);

void logCurrentFailure(std::string_view name) { reportFailure(currentSink(), "::", name); }

// Collects characters until a line end, then hands the line over as one fragment.
class LogFile::LineBuffer : public std::streambuf {
 public:
  explicit LineBuffer(LogFile owner) : owner_(std::move(owner)) {}

 protected:
  int_type overflow(int_type ch) override {
    if (ch == traits_type::eof()) return traits_type::not_eof(ch);
    if (ch == '\n') {
      emitLine();
    } else {
      pending_.push_back(static_cast<char>(ch));
    }
    return ch;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) overflow(static_cast<unsigned char>(text[i]));
    return count;
  }
  int sync() override {
    owner_.flush();
    return 0;
  }

 private:
  // An empty line is a lone line feed, which the log drops.
  void emitLine() {
    std::string line;
    line.swap(pending_);
    if (!line.empty()) owner_.write(line);
  }
  LogFile owner_;
  std::string pending_;
};

LogFile::LogFile(SinkPtr ownSink, std::string separator, int level)
    : ownSink_(std::move(ownSink)), separator_(std::move(separator)), level_(level) {}

SinkPtr LogFile::target() const { return ownSink_ ? ownSink_ : currentSink(); }

void LogFile::write(std::string_view fragment) {
  if (fragment == "\n" || fragment == " " || !levelAllowed(level_)) return;
  LogItems items{cleanUnicode(timeStamp()), cleanUnicode(std::to_string(level_)), cleanUnicode(fragment)};
  // Fragments keep their own blanks; only the items are joined.
  std::string line;
  for (size_t i = 0; i < items.size(); ++i) line += (i ? separator_ : "") + items[i].text();
  writeLine(target(), line + "\n");
}

void LogFile::flush() {
  if (auto sink = target()) sink->flush();
}

std::streambuf* LogFile::streamBuffer() {
  if (!buffer_) buffer_ = std::make_shared<LineBuffer>(LogFile(ownSink_, separator_, level_));
  return buffer_.get();
}

LogFile getLogFile(std::string separator, int level, const std::filesystem::path& filename) {
  return LogFile(openFileSink(filename), std::move(separator), level);
}

std::string cleanUnicode(std::string_view text) { return asciiOnly(text); }

void trimLog(const std::string& applicationName, const std::string& fileName) {
  namespace fs = std::filesystem;
  const fs::path log = getDataDir(applicationName) / fileName;
  std::error_code ec;
  if (!fs::exists(log, ec) || fs::file_size(log, ec) < kLogTrimSize || ec) return;
  fs::path backup = log;
  backup += ".backup";
  fs::rename(log, backup, ec);  // rename replaces an older backup
  if (ec) throw UtilError("cannot move the log " + log.string() + " aside: " + ec.message());
}

void startLogging(const std::string& applicationName) {
  if (!isReleaseBuild()) {
    consoleLine("\n\nRunning in developer mode");
    return;
  }
  // Kept for the rest of the process: the standard streams point into it.
  static LogFile logFile = getLogFile("::", 0, getPrefsDir(applicationName) / "default.log");
  logFile.write("\n\nRunning in release mode...");
  std::cout.rdbuf(logFile.streamBuffer());
  std::cerr.rdbuf(logFile.streamBuffer());
}

std::pair<std::string, std::string> describeCurrentException() {
  try {
    throw;
  } catch (const std::exception& error) {
    return {platform::readableTypeName(typeid(error).name()), error.what()};
  } catch (...) {
    return {"unknown", "a failure that carries no message"};
  }
}

}  // namespace orvakit
