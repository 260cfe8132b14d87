// lg4c-downloader logger ...: the program itself against the stand-in logger.
#include <gtest/gtest.h>

#include <filesystem>

#include "standin_logger.h"
#include "support/test_support.h"

namespace lg4c::test {
namespace {

namespace fs = std::filesystem;

class LoggerCommandTest : public IsolatedTest {
 protected:
  // The arguments are pasted into the command line as they are, so the shell splits them at
  // blanks. Pass false for withStandardError when the test counts lines of standard output, as
  // progress or messages would otherwise mix with the CSV.
  CommandResult run(const std::string& arguments, bool withStandardError = true) {
    return runCommand(std::string(LG4C_PROGRAM) + " logger " + arguments, withStandardError);
  }
  // Only the named file: no temporary file left beside it.
  std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // The iterator gives names in no fixed order and does not enter subfolders. Callers therefore
    // compare only a count, emptiness or a single name. It throws when the folder does not exist.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(LoggerCommandTest, PortsListsTheExtraPorts) {
  StandinLoggerProcess logger;
  environment.set("LG4C_SERIAL_PORTS", logger.path());
  const auto result = run("ports");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find(logger.path()), std::string::npos) << result.output;
}

// A list of tens of thousands of paths is read only as far as its bound.
TEST_F(LoggerCommandTest, ExtraPortsAreBounded) {
  StandinLoggerProcess logger;
  std::string junk;  // short words: one variable holds at most 128 KiB
  // 40000 words of two bytes make 80000 bytes, so the variable stays below the limit with room for
  // the logger's path.
  for (int i = 0; i < 40000; ++i) junk += "j:";
  for (const bool first : {true, false}) {
    // The junk ends with a colon, so the path is an entry of its own in both orders. Only its
    // position in the list differs.
    environment.set("LG4C_SERIAL_PORTS", first ? logger.path() + ":" + junk : junk + logger.path());
    const auto result = run("ports");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Placed first, the path must be listed; placed after 40000 entries, it must be missing. The
    // second half proves that reading stops, and the command still succeeds.
    EXPECT_EQ(result.output.find(logger.path()) != std::string::npos, first) << result.output;
  }
}

TEST_F(LoggerCommandTest, Info) {
  StandinLoggerProcess logger({"--records", "1234"});
  const auto result = run("info --port " + logger.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The expected texts include the padding after the label and, except for the self-test, the line
  // end. A longer value such as 870 for the battery would not match.
  EXPECT_NE(result.output.find("Version:        LG4 3.07\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Serial number:  LG4C-0042\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Battery:        87\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Records:        1234\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Self-test:      POST OK"), std::string::npos) << result.output;
}

TEST_F(LoggerCommandTest, TimeIsSet) {
  StandinLoggerProcess logger({"--clock", "322054260"});
  auto result = run("time --port " + logger.path());
  // The clock starts at 11:31:00, but the text stops after the tens of minutes, so seconds that
  // pass before the command reads it do no harm.
  EXPECT_NE(result.output.find("Logger time:    2010-03-16 11:3"), std::string::npos) << result.output;
  result = run("time --set --port " + logger.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("The logger's clock was set."), std::string::npos) << result.output;
  // The computer's clock and the logger's can pass a full second between setting and comparing, so
  // a difference of one second either way is accepted.
  EXPECT_TRUE(result.output.find("Difference:     +0 s") != std::string::npos ||
              result.output.find("Difference:     -1 s") != std::string::npos ||
              result.output.find("Difference:     +1 s") != std::string::npos)
      << result.output;
}

TEST_F(LoggerCommandTest, DumpWritesTheCsvWithProgress) {
  // One damaged transfer must be repaired without the user noticing: the exit code stays 0 and all
  // 150 records arrive.
  StandinLoggerProcess logger({"--records", "150", "--clock", "322054260", "--fault", "corrupt-once=2"});
  const fs::path out = temp / "records.csv";
  const auto result = run("dump --port " + logger.path() + " --out " + out.string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("100%  150 of 150 records"), std::string::npos) << result.output;
  const std::string csv = readFile(out);
  // One header line and 150 records, each ended by a line feed.
  EXPECT_EQ(countOf(csv, "\n"), 151);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "orvaseconds,logger_time,value1,value2,value3,value4,value5");
  // The last record is at the last full five minutes before the logger's clock.
  EXPECT_NE(csv.find("\n322054200,2010-03-16 11:30:00,"), std::string::npos);
  EXPECT_EQ(filesIn(temp.path()).size(), 3u);  // home, tmp, records.csv
}

TEST_F(LoggerCommandTest, DumpFromARecordToStandardOutput) {
  StandinLoggerProcess logger({"--records", "50"});
  const auto result = run("dump --port " + logger.path() + " --from 41", false);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Records 41 to 50 are ten lines, and the header is still written when the dump starts in the
  // middle.
  EXPECT_EQ(countOf(result.output, "\n"), 11);
}

TEST_F(LoggerCommandTest, CorruptDumpWritesNothing) {
  StandinLoggerProcess logger({"--records", "150", "--fault", "corrupt-always=2"});
  const fs::path out = temp / "records.csv";
  const auto result = run("dump --port " + logger.path() + " --out " + out.string());
  EXPECT_EQ(result.exitCode, 1) << result.output;
  // Damage that comes back each time must end the attempts after a fixed number, not repeat them
  // forever.
  EXPECT_NE(result.output.find("stayed corrupted after 3 repairs"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(out));
  // Only home and tmp remain, so no temporary file was left either.
  EXPECT_EQ(filesIn(temp.path()).size(), 2u);
}

TEST_F(LoggerCommandTest, DropInTheMiddleOfADump) {
  StandinLoggerProcess logger({"--records", "150", "--fault", "drop-after=2"});
  const fs::path out = temp / "records.csv";
  const auto result = run("dump --port " + logger.path() + " --out " + out.string());
  // A lost connection has its own exit code, so a script can tell it from the corrupted dump
  // above, which ends with 1.
  EXPECT_EQ(result.exitCode, 5) << result.output;
  EXPECT_NE(result.output.find("There was an error communicating with attached device."), std::string::npos)
      << result.output;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(LoggerCommandTest, CtrlCCancelsTheDumpCleanly) {
  StandinLoggerProcess logger({"--records", "3000"});
  const fs::path out = temp / "records.csv";
  // The shell starts the dump in the background, keeps its process id, interrupts it after two
  // seconds and returns its exit code through wait. 3000 records keep the dump busy beyond that
  // moment; with few records it would finish first. A shell without job control starts background
  // commands with SIGINT ignored, so the program must install its own handler to pass.
  const auto result = runCommand(std::string(LG4C_PROGRAM) + " logger dump --port " + logger.path() + " --out " +
                                 out.string() + " 2>&1 & pid=$!; sleep 2; kill -INT $pid; wait $pid");
  EXPECT_EQ(result.exitCode, 4) << result.output;
  EXPECT_NE(result.output.find("The dump was cancelled; nothing was written."), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(filesIn(temp.path()).size(), 2u);
  // The logger is usable afterwards.
  EXPECT_EQ(run("info --port " + logger.path()).exitCode, 0);
}

TEST_F(LoggerCommandTest, NoDevice) {
  // Nothing creates ttyNone in the temporary folder, so the path names no device.
  auto result = run("info --port " + (temp / "ttyNone").string());
  EXPECT_EQ(result.exitCode, 3) << result.output;
  EXPECT_NE(result.output.find("Looking for a logger on port " + (temp / "ttyNone").string() +
                               "; this takes up to about 30 seconds when none answers..."),
            std::string::npos)
      << "said before the wait: " << result.output;
  EXPECT_NE(result.output.find("No device was found on"), std::string::npos) << result.output;

  // An index that names no port is told at once, with the ports there are.
  result = run("info --port 97");
  EXPECT_EQ(result.exitCode, 3) << result.output;
  EXPECT_NE(result.output.find("logger info: there is no port 97; "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("(lg4c-downloader logger ports)"), std::string::npos) << result.output;
  // The search message must be absent here, since a wrong index is refused before the long wait
  // begins.
  EXPECT_EQ(result.output.find("Looking for a logger"), std::string::npos) << result.output;
}

TEST_F(LoggerCommandTest, FirmwareFaultIsExplained) {
  StandinLoggerProcess logger({"--fault", "uploader-waiting"});
  const auto result = run("info --port " + logger.path());
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("The firmware uploader in your device is looking for a connection."), std::string::npos)
      << result.output;
}

TEST_F(LoggerCommandTest, Gsm) {
  StandinLoggerProcess logger;
  // Skipping the telemetry test keeps this check of the SIM and IMEI lines short.
  const auto result = run("gsm --skip-telemetry --port " + logger.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("SIM status:       1 (Reported OK)"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("IMEI:             356938035643809"), std::string::npos) << result.output;
}

// Takes about 28 s: the telemetry test's waits are the module's own (1-second steps).
TEST_F(LoggerCommandTest, GsmWithTheTelemetryTest) {
  StandinLoggerProcess logger;
  const auto result = run("gsm --port " + logger.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Both lines are searched as one text, which also fixes their order and that nothing stands
  // between them.
  EXPECT_NE(result.output.find("Module firmware:  SIM800 R14.18\nTelemetry test:   passed\n"), std::string::npos)
      << result.output;
}

TEST_F(LoggerCommandTest, GsmOnALoggerWithoutTheModule) {
  StandinLoggerProcess logger({"--no-gsm"});
  const auto result = run("gsm --port " + logger.path());
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("logger gsm: Firmware has not been configured with GSM Module\n"), std::string::npos)
      << result.output;
}

TEST_F(LoggerCommandTest, UsageErrors) {
  EXPECT_EQ(run("dump").exitCode, 2);
  EXPECT_EQ(run("").exitCode, 2);
  EXPECT_EQ(run("fly --port 0").exitCode, 2);
  // Each names the value that is wrong.
  const std::pair<const char*, const char*> cases[] = {
      {"dump --port 0 --from x", "logger: --from needs a record id (1 or more), not \"x\"\n"},
      {"dump --port 0 --from 0", "logger: --from needs a record id (1 or more), not \"0\"\n"},
      {"dump --port 0 --from 99999999999999999999999",
       "logger: --from needs a record id (1 or more), not \"99999999999999999999999\"\n"},
      {"info --port 99999999999999999999", "logger: --port \"99999999999999999999\" is too large for a port index\n"},
  };
  // Record ids start at 1, so 0 is refused like a word. Numbers too long for 64 bits must be
  // reported with their original digits, not wrapped round to a small value that looks valid.
  for (const auto& [arguments, message] : cases) {
    const auto result = run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
  }
}

// A logger that never ends its dump, or sends a record without a time: the command says what was
// wrong, in a line of reasonable length, and leaves nothing in the folder of --out.
TEST_F(LoggerCommandTest, DumpOfAMisbehavingLoggerWritesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"endless-dump", "The logger announced 50 records but has sent 180 without ending its dump."},
      {"bad-time=7", "A record of the dump has no time that can be read: \"12x4"},
  };
  for (const auto& [fault, message] : cases) {
    SCOPED_TRACE(fault);
    StandinLoggerProcess logger({"--records", "50", "--fault", fault});
    // Each fault gets its own folder, without home and tmp, so the check at the end can ask for a
    // completely empty one.
    const fs::path folder = temp / fault;
    fs::create_directories(folder);
    const auto result = run("dump --port " + logger.path() + " --out " + (folder / "records.csv").string());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    // The endless dump is stopped at 180 records when 50 were announced, so the program sets a
    // bound of its own and does not wait for the logger to finish.
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Nothing was written."), std::string::npos) << result.output;
    EXPECT_TRUE(filesIn(folder).empty());
  }
}

// SIGTERM cancels as Ctrl-C does; a temporary that a killed dump left is removed by the next
// command that writes into that folder.
TEST_F(LoggerCommandTest, EndedDumpLeavesNoTemporary) {
  StandinLoggerProcess logger({"--records", "3000"});
  const fs::path folder = temp / "dumps";
  fs::create_directories(folder);
  const fs::path out = folder / "records.csv";
  // The same shell sequence as for Ctrl-C, with SIGTERM; the exit code is again 4.
  auto result = runCommand(std::string(LG4C_PROGRAM) + " logger dump --port " + logger.path() + " --out " +
                           out.string() + " 2>&1 & pid=$!; sleep 2; kill -TERM $pid; wait $pid");
  EXPECT_EQ(result.exitCode, 4) << result.output;
  EXPECT_TRUE(filesIn(folder).empty());

  // The number in the name stands for the process that wrote the file. It is above the highest
  // process id Linux gives out, so the owner counts as gone and the file may be removed.
  test::writeFile(folder / ".lg4c-999999999-abcdef", "a killed run's");  // no such process
  StandinLoggerProcess small({"--records", "40"});
  result = run("dump --port " + small.path() + " --out " + out.string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // One comparison shows both that the old temporary is gone and that the new dump left nothing
  // but its result.
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"records.csv"});
}

}  // namespace
}  // namespace lg4c::test
