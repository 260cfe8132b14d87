// The download road survives being killed at any moment: no record is ever acknowledged
// before it stands in a complete document, and no half-written file is left for the companion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <set>
#include <thread>

#include "orvakit/platform/folders.h"
#include "orvakit/platform/process.h"
#include "support/standin.h"
#include "support/test_support.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;

// Seconds between two records; must equal `interval` in devicesToml. Since `start` is 0 there,
// record n carries the time (n - 1) * 300, and the checks below rest on that.
constexpr long long kInterval = 300;
const std::vector<std::string> kDevices = {"4C000201", "4C000202", "4C000203"};

std::string devicesToml() {
  std::string toml = "[[account]]\nemail = \"grower@example.org\"\npassword = \"Acc0unt-Secret-77\"\n";
  for (const auto& id : kDevices)
    toml += "[[device]]\nid = \"" + id + "\"\npassword = \"Dev1ce-Secret-42\"\nname = \"Field " + id.substr(6) +
            "\"\nstart = 0\ninterval = 300\nsensors = [122, 251, 187, 255, 255]\n";
  return toml;
}

class CrashSafetyTest : public test::IsolatedTest {
 protected:
  // The ports are chosen once and written to the configuration, because the service is restarted
  // many times while the program must keep finding it at the same address.
  CrashSafetyTest() : httpsPort(test::closedPortNumber()), httpPort(test::closedPortNumber()) {
    test::writeFile(temp / "lg4c.toml", "[service]\ndefault_endpoint = \"https://" + std::string(test::kServiceHost) + ":" + std::to_string(httpsPort) +
                                            "\"\nca_bundle = \"" + (test::testCertificates() / "ca.crt").generic_string() +
                                            "\"\n[probe]\nendpoint_check_host = \"127.0.0.1:" + std::to_string(httpPort) +
                                            "\"\n");
  }

  // The service's clock moves on an hour between runs, so every run brings new records.
  std::unique_ptr<test::StandIn> serviceAt(long long now) {
    // The caller owns the service and must let it end before starting the next, as both listen on
    // the same two ports.
    return std::make_unique<test::StandIn>(test::StandInOptions{
        "server", devicesToml(),
        {"--now", std::to_string(now), "--https-port", std::to_string(httpsPort), "--http-port", std::to_string(httpPort)}});
  }

  test::CommandResult run(const std::string& arguments, const std::string& input = "") {
    return test::runProgram(LG4C_PROGRAM, temp / "lg4c.toml", arguments, input);
  }

  // Starts a download and kills it without warning after `delay`.
  void killDownloadAfter(std::chrono::milliseconds delay) {
    // A delay of 0 can end the program before it has done anything, and a long one may find it
    // already finished; the checks must hold in both cases.
    orvakit::platform::ChildProcess download({LG4C_PROGRAM, "--config", (temp / "lg4c.toml").string(), "download"});
    std::this_thread::sleep_for(delay);
    download.kill();
  }

  fs::path importFolder() const { return temp / "home" / "Documents" / "AQVIO Plotwell" / "Auto Import"; }

  // Record times per device id found in the complete documents of the folder. Fails the test on
  // a document that does not parse whole.
  std::map<std::string, std::set<long long>> savedRecords() const {
    std::map<std::string, std::set<long long>> records;
    // A kill can come before the folder is first made, so its absence means no records, not a
    // failure.
    if (!fs::exists(importFolder())) return records;
    for (const auto& entry : fs::directory_iterator(importFolder())) {
      // Passes over workbooks and unfinished temporary files; only finished documents count as
      // saved.
      if (entry.path().extension() != ".lgx") continue;
      pugi::xml_document document;
      const auto parsed = document.load_file(entry.path().c_str(), pugi::parse_default | pugi::parse_doctype);
      EXPECT_TRUE(parsed) << "half-written document " << entry.path() << ": " << parsed.description();
      const auto device = document.child("AQVIO_Devices").child("Device");
      std::istringstream lines(device.child("Data").text().get());
      // A data line starts with the record's time: "300,..." gives 300, as stoll stops at the
      // comma. Lines without a comma are skipped, since stoll throws on an empty one. The set
      // merges a record that two documents both hold.
      for (std::string line; std::getline(lines, line);)
        if (line.find(',') != std::string::npos) records[device.attribute("old_name").value()].insert(std::stoll(line));
    }
    return records;
  }

  // Every record the store says was received stands in a saved document.
  void expectNothingAcknowledgedThatWasNotSaved() {
    const auto saved = savedRecords();
    const auto listing = run("list");
    // An ASSERT leaves only this function, so the caller has to ask HasFatalFailure afterwards.
    ASSERT_EQ(listing.exitCode, 0) << "the store stays readable:\n" << listing.output;
    sqliteLastRids([&](const std::string& device, long long lastrid) {
      // lastrid is the next record to fetch, so those below it are acknowledged. With lastrid 3,
      // records 1 and 2 must be saved, at times 0 and 300; with 1, nothing is claimed yet.
      for (long long rid = 1; rid < lastrid; ++rid) {
        const long long time = (rid - 1) * kInterval;
        // Asking count first keeps `at` from throwing for a device with no document. A failure
        // leaves only the lambda, so the remaining devices are still checked.
        ASSERT_TRUE(saved.count(device) && saved.at(device).count(time))
            << device << " acknowledged record " << rid << " but no saved document holds it";
      }
    });
  }

  template <class F>
  void sqliteLastRids(F visit) {
    const auto db = temp / "home" / ".local" / "share" / "Orvane" / "LG4CDownloader" / "subscriptions.db";
    // Reads the store with the sqlite3 tool, independently of the program under test. It prints
    // one row per line, as in "4C000201|73". The path is quoted for the shell.
    const auto result = test::runCommand("sqlite3 '" + db.string() + "' 'SELECT deviceid, lastrid FROM subscription'");
    std::istringstream rows(result.output);
    for (std::string row; std::getline(rows, row);) {
      const auto bar = row.find('|');
      if (bar != std::string::npos) visit(row.substr(0, bar), std::stoll(row.substr(bar + 1)));
    }
  }

  // Kept as members so that each serviceAt call gives the new service the ports already in the
  // configuration.
  int httpsPort;
  int httpPort;
};

TEST_F(CrashSafetyTest, KilledDownloadsLoseNothing) {
  if (orvakit::platform::isWindows())
    GTEST_SKIP() << "the store and the workbooks are read with sqlite3 and python3-xlrd of the build machine, which "
                    "under Wine start only detached, without their output";
  // Six hours of records at the start: 21600 / 300 + 1 = 73 per device, counting the one at time
  // 0.
  long long now = 6 * 3600;
  {
    // The inner block ends this service before the loop starts another on the same ports.
    auto service = serviceAt(now);
    ASSERT_EQ(run("account --email grower@example.org --name G --company C --password-stdin", "Acc0unt-Secret-77").exitCode, 0);
    for (const auto& id : kDevices) ASSERT_EQ(run("add " + id + " --password-stdin", "Dev1ce-Secret-42").exitCode, 0);
  }
  // A fixed seed repeats the same series of delays, so a failure can be run again, though process
  // timing still varies.
  std::mt19937 random(20261214);
  for (int kill = 0; kill < 20; ++kill) {
    // An hour brings 12 new records per device, so each round has something to lose. Store and
    // documents are kept between rounds, so every kill meets the state the earlier ones left.
    now += 3600;
    auto service = serviceAt(now);
    killDownloadAfter(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 2500)(random)));
    expectNothingAcknowledgedThatWasNotSaved();
    if (HasFatalFailure()) return;
  }
  // The clock is not moved on, so this undisturbed run has to collect exactly what the kills held
  // back. After 20 rounds `now` is 93600, which makes 313 records per device.
  auto service = serviceAt(now);
  const auto last = run("download");
  EXPECT_EQ(last.exitCode, 0) << last.output;

  // Every record the service holds has arrived, and every subscription acknowledges all of it.
  const long long count = now / kInterval + 1;
  const auto saved = savedRecords();
  for (const auto& id : kDevices) {
    ASSERT_TRUE(saved.count(id)) << id;
    for (long long k = 0; k < count; ++k) EXPECT_TRUE(saved.at(id).count(k * kInterval)) << id << " record " << k + 1;
  }
  // One past the last record, here 314: nothing was skipped and nothing is left to fetch.
  sqliteLastRids([&](const std::string& device, long long lastrid) { EXPECT_EQ(lastrid, count + 1) << device; });
  for (const auto& entry : fs::directory_iterator(importFolder())) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') continue;  // an unfinished temporary file, never imported
    EXPECT_TRUE(entry.path().extension() == ".lgx" || entry.path().extension() == ".xls") << name;
  }
  // open_workbook raises an error on a damaged file, which gives a nonzero exit code. Python's
  // glob does not match names that begin with a dot, so unfinished temporaries stay out.
  const auto workbooks = test::runCommand(
      "cd '" + importFolder().string() +
      "' && /usr/bin/python3 -c 'import glob, xlrd; [xlrd.open_workbook(f) for f in glob.glob(\"*.xls\")]; print(len(glob.glob(\"*.xls\")))'");
  EXPECT_EQ(workbooks.exitCode, 0) << "every workbook opens whole:\n" << workbooks.output;
}

}  // namespace
}  // namespace lg4c
