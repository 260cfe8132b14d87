#pragma once
// Shared pieces of the device database tests: a database in a private folder, captured
// diagnostic output, and the processing preferences of a download.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devicedb/cook_and_process.h"
#include "download_preferences.h"
#include "sensorlib/types.h"
#include "support/test_support.h"

namespace lg4c::test {

// A test with a fresh device database file of its own.
class DeviceDbTest : public IsolatedTest {
 protected:
  std::string dbFile() const { return (temp / ("device" + std::to_string(generation_) + ".db")).string(); }
  CookAndProcessDB& db() {
    if (!db_) db_ = std::make_unique<CookAndProcessDB>(dbFile());
    return *db_;
  }
  void reopen() {
    db_.reset();
    db();
  }
  // A new, empty database file.
  void freshDatabase() {
    ++generation_;
    reopen();
  }
  std::unique_ptr<CookAndProcessDB> db_;
  int generation_ = 0;
};

// Everything written to standard output while `action` runs.
template <class F>
std::string stdoutOf(F&& action) {
  lg4c::test::captureConsole();
  try {
    action();
  } catch (...) {
    lg4c::test::capturedConsole();
    throw;
  }
  return lg4c::test::capturedConsole();
}

inline orvakit::Value V(long long value) { return orvakit::Value(value); }
inline orvakit::Value V(int value) { return orvakit::Value(static_cast<long long>(value)); }
inline orvakit::Value V(const char* value) { return orvakit::Value(std::string(value)); }

}  // namespace lg4c::test
