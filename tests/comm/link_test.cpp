// The command link and the logger command sets against the stand-in logger on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "orvakit/comm/serial_comm_lg4.h"
#include "orvakit/comm/serial_comm_lg4c.h"
#include "orvakit/lgx/lgx_format.h"
#include "orvakit/util/bus.h"
#include "orvakit/util/console.h"
#include "standin_logger.h"

namespace orvakit::comm {
namespace {

using lg4c::test::StandinLoggerProcess;

// A time-out of one second keeps the tests that wait for a missing answer short. Tests of slow or
// silent lines lower it further, or cut the retries and the probe time-out.
SerialCommOptions quickOptions(const std::string& path) {
  SerialCommOptions options;
  options.port = path;
  options.timeout = 1;
  return options;
}

// Runs the action and returns the text of its CommError, or an empty string if it threw nothing.
// The kind is written only when such an error was caught, so callers set it to a start value
// first. Exceptions of other types pass through to the test.
std::string failureOf(const std::function<void()>& action, CommError::Kind* kind = nullptr) {
  try {
    action();
  } catch (const CommError& error) {
    if (kind) *kind = error.kind();
    return error.what();
  }
  return "";
}

// ---- Construction -----------------------------------------------------------------------------

TEST(LinkTest, FindsTheLoggerAndItsFirmware) {
  StandinLoggerProcess logger({"--records", "40"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  EXPECT_EQ(link->currentBaud(), 9600);
  EXPECT_EQ(link->firmwareStr(), "LG4 3.07");
  EXPECT_EQ(link->firmware(), std::make_pair(3, 7));
  // The same version as a single number: 3.07 gives 3 * 100 + 7 = 307.
  EXPECT_EQ(link->getFullVersion().second, 307);
  const DeviceInfo info = link->getInfo();
  EXPECT_EQ(info.version, "LG4 3.07");
  EXPECT_EQ(info.sn, "LG4C-0042");
  EXPECT_EQ(info.battery, "87");
  EXPECT_EQ(info.measurements, 40);
  EXPECT_EQ(info.firmwareStatus, "POST OK: memory OK, clock OK, sensors 5/5");
  // The logger's clock and this computer's are read at different moments, so two seconds of
  // difference are allowed.
  EXPECT_LE(std::llabs(info.decatime - getOrvaSec()), 2);
}

TEST(LinkTest, LoggerAnsweringOnlyAt57600IsFoundAtTheFifthProbe) {
  StandinLoggerProcess logger({"--fault", "only-rate=57600"});
  auto options = quickOptions(logger.path());
  // Each rate tried before 57600 goes unanswered and costs a probe time-out, so a short one keeps
  // the search quick.
  options.probeTimeout = 0.3;
  auto link = connectLink<SerialCommLG4>(options);
  EXPECT_EQ(link->currentBaud(), 57600);
  EXPECT_EQ(link->firmwareStr(), "LG4 3.07");
}

TEST(LinkTest, SilentPortIsNoDevice) {
  StandinLoggerProcess logger({"--fault", "silent"});
  auto options = quickOptions(logger.path());
  // No probe is ever answered here, so the length of the test is set by the number of attempts and
  // the time given to each.
  options.numRetries = 1;
  options.probeTimeout = 0.05;
  CommError::Kind kind{};
  const std::string message = failureOf([&] { connectLink<SerialCommLG4>(options); }, &kind);
  EXPECT_EQ(kind, CommError::Kind::NoDevice);
  EXPECT_EQ(message, "No device was found on " + logger.path() +
                         ".\nPlease make sure your device is turned on and connected properly to your computer.");
}

TEST(LinkTest, MissingPortIsNoDevice) {
  CommError::Kind kind{};
  failureOf([&] { connectLink<SerialCommLG4>(quickOptions("/dev/no-such-port")); }, &kind);
  EXPECT_EQ(kind, CommError::Kind::NoDevice);
}

TEST(LinkTest, PortHeldByAnotherLinkIsBusy) {
  StandinLoggerProcess logger;
  // The first link has to stay open while the second one tries the port. Once close() has released
  // it, a new link can be made on the same path although the first object still exists.
  auto first = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  const std::string message = failureOf([&] { connectLink<SerialCommLG4>(quickOptions(logger.path())); });
  EXPECT_EQ(message, logger.path() + " is in use by another program.");
  first->close();
  EXPECT_NO_THROW(connectLink<SerialCommLG4>(quickOptions(logger.path())));
}

TEST(LinkTest, CancelledRateSearch) {
  StandinLoggerProcess logger({"--fault", "silent"});
  auto options = quickOptions(logger.path());
  options.numRetries = 1;
  options.probeTimeout = 0.05;
  int probes = 0;
  // Lets two calls pass and answers yes from the third on, so the cancellation comes in the middle
  // of the search, not before it has begun. It must be reported as such and not as a missing
  // device.
  options.cancelQuery = [&] { return ++probes > 2; };
  CommError::Kind kind{};
  EXPECT_EQ(failureOf([&] { connectLink<SerialCommLG4>(options); }, &kind), "connection was cancelled!");
  EXPECT_EQ(kind, CommError::Kind::Cancelled);
}

TEST(LinkTest, FirmwareFaultsStopTheConstruction) {
  // The expected text depends on the line as well as on the fault: the same echo is explained
  // differently for a cable and for a radio. Each of these faults makes connectLink throw, so no
  // link comes back.
  const std::map<std::vector<std::string>, std::string> cases{
      {{"--fault", "uploader-active"}, kUploaderActive},
      {{"--fault", "uploader-waiting"}, kUploaderWaiting},
      {{"--fault", "echo"}, kEchoDirect},
      {{"--fault", "echo", "--radio"}, kEchoRadio},
  };
  for (const auto& [arguments, expected] : cases) {
    StandinLoggerProcess logger(arguments);
    CommError::Kind kind{};
    EXPECT_EQ(failureOf([&] { connectLink<SerialCommLG4>(quickOptions(logger.path())); }, &kind), expected)
        << arguments[1];
    EXPECT_EQ(kind, CommError::Kind::Firmware);
  }
}

TEST(LinkTest, VersionAlwaysErrorIsUnknownFirmware) {
  StandinLoggerProcess logger({"--fault", "error-version"});
  // The LG4 probe is "get -ver" itself; the base link probes with the empty command.
  auto link = connectLink<SerialComm>(quickOptions(logger.path()));
  // A logger that answers but will not tell its version still gets a link. The text is then
  // "Unknown" and both numbers are 0, which code that compares versions has to expect.
  EXPECT_EQ(link->firmwareStr(), "Unknown");
  EXPECT_EQ(link->firmware(), std::make_pair(0, 0));
}

TEST(LinkTest, QueryFailsWithTheCommunicationText) {
  StandinLoggerProcess logger({"--records", "90", "--fault", "drop-after=1"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  // Shows that the line works before the dump, so the failure below comes from the logger dropping
  // out and not from the set-up.
  EXPECT_EQ(link->query("get -name"), "Field1");
  CommError::Kind kind{};
  // The logger drops out in the middle of the second packet.
  EXPECT_EQ(failureOf([&] { link->getSmartDump(); }, &kind), kCommunicationError);
  EXPECT_EQ(kind, CommError::Kind::Communication);
}

// ---- A line that fails in the middle of a session ------------------------------------------------

double secondsSince(std::chrono::steady_clock::time_point start) {
  // The steady clock never goes back, so a correction of the system's time during a test cannot
  // distort the duration.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whatever the line does once the link is up, a passive query ends within the time-outs of its
// attempts, fails as a communication error and leaves the port's time-out as it was.
TEST(LineFaultTest, PassiveQueryEndsWithinItsTimeOutsAndKeepsThePortTimeOut) {
  constexpr double kTimeout = 0.5;       // first byte, and a reply after its first byte
  constexpr double kWriteTimeout = 0.3;  // a command leaving
  constexpr double kMargin = 1.0;        // start-up of the attempts, a sanitizer build's pace
  struct Case {
    std::string fault;
    std::string command;
    double longest;  // seconds the three attempts may take
  };
  // More than a pseudo-terminal holds when nobody reads it.
  const std::string longCommand = "set -site " + std::string(256 * 1024, 's');
  // The limits follow from three attempts. Silence costs 3 * 0.5 = 1.5 s, a trickle may use both
  // the wait for the first byte and the wait for the rest, 3 * (0.5 + 0.5) = 3 s, and a command
  // that cannot leave takes 3 * 0.3 = 0.9 s. After a hang-up there is nothing to wait for, so a
  // single time-out must do.
  const std::vector<Case> cases{
      {"silent-after=get -name", "get -sn", 3 * kTimeout},
      {"trickle-after=get -name", "get -sn", 3 * (kTimeout + kTimeout)},
      {"deaf-after=get -name", longCommand, 3 * kWriteTimeout},
      {"hang-up-after=get -name", "get -sn", kTimeout},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.fault);
    StandinLoggerProcess logger({"--fault", test.fault});
    auto options = quickOptions(logger.path());
    options.timeout = kTimeout;
    options.writeTimeout = kWriteTimeout;
    options.waitStep = 0.05;
    auto link = connectLink<SerialCommLG4>(options);
    ASSERT_EQ(link->query("get -name"), "Field1");  // the fault begins after this answer
    // The clock starts only after the connection and the good query, so that their time does not
    // count against the limit.
    const auto start = std::chrono::steady_clock::now();
    CommError::Kind kind{};
    EXPECT_EQ(failureOf([&] { link->passivequery(test.command); }, &kind), kCommunicationError);
    const double took = secondsSince(start);
    EXPECT_EQ(kind, CommError::Kind::Communication);
    EXPECT_LE(took, test.longest + kMargin);
    // The time-out must be back at its value even though the query ended in an exception;
    // otherwise later commands would wait for the wrong time.
    EXPECT_EQ(link->portTimeout(), kTimeout);
    // The property is named after the part of the fault before the equals sign, for example
    // "silent-after_seconds".
    RecordProperty(test.fault.substr(0, test.fault.find('=')) + "_seconds", std::to_string(took));
  }
}

// ---- Dump ---------------------------------------------------------------------------------------

void expectRecords(const std::vector<std::string>& lines, size_t count) {
  // A wrong count ends this helper only; the calling test goes on. That is enough, as the checks
  // of single lines would say little after it.
  ASSERT_EQ(lines.size(), count);
  long long previous = 0;
  for (const auto& line : lines) {
    const auto comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    const long long time = std::stoll(line.substr(0, comma));
    // Zero marks the first line, which has no record before it. From then on the times must be
    // exactly 300 seconds apart, so a lost, repeated or swapped packet is noticed even when the
    // count is right.
    if (previous) {
      EXPECT_EQ(time - previous, 300) << line;
    }
    previous = time;
    // Five commas make six fields: the time and one value for each of the five ports.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5) << line;
  }
}

TEST(DumpTest, WholeDumpAtTheDumpRateWithProgress) {
  StandinLoggerProcess logger({"--records", "100"});
  auto options = quickOptions(logger.path());
  std::vector<DumpProgress> reports;
  // Keeps each report in order, so that both the first and the last can be checked after the dump.
  options.progress = [&](const DumpProgress& progress) { reports.push_back(progress); };
  auto link = connectLink<SerialCommLG4>(options);
  const DumpResult result = link->getSmartDump();
  EXPECT_EQ(result.status, DumpResult::Status::Complete);
  expectRecords(result.lines, 100);
  EXPECT_EQ(link->currentBaud(), 9600);  // back at 9600 afterwards
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().recordsSoFar, 100);
  EXPECT_EQ(reports.back().recordsInAll, 100);
  EXPECT_EQ(reports.back().percent, 100);
  // With 30 records to a packet, the first packet arrives without a report and the second brings
  // the count to 2 * 30 = 60.
  EXPECT_EQ(reports.front().recordsSoFar, 60);  // reported after each packet that follows an ack
}

TEST(DumpTest, FromARecordId) {
  StandinLoggerProcess logger({"--records", "100"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  // Record ids start at 1, and the record asked for is included: ids 71 to 100 are 30 records. In
  // the whole dump, id 71 stands at index 70, where the comparison below begins.
  EXPECT_EQ(link->getNumRecords(71), 30);
  const DumpResult all = link->getSmartDump();
  const DumpResult tail = link->getSmartDump(71);
  ASSERT_EQ(tail.status, DumpResult::Status::Complete);
  EXPECT_EQ(tail.lines, std::vector<std::string>(all.lines.begin() + 70, all.lines.end()));
}

TEST(DumpTest, CorruptedPacketIsRepairedWithNack) {
  // Damages two different packets once each. Both must be asked for again, and the repeats must
  // take their place in order, which expectRecords proves by the even time steps.
  StandinLoggerProcess logger({"--records", "100", "--fault", "corrupt-once=2", "--fault", "corrupt-once=1"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  const DumpResult result = link->getSmartDump();
  EXPECT_EQ(result.status, DumpResult::Status::Complete);
  expectRecords(result.lines, 100);
}

TEST(DumpTest, ErrorReplyToAckIsAnsweredWithAnotherAck) {
  // An ERROR in place of a packet carries no records. The dump has to go on from there without
  // losing or doubling the packet that was due.
  StandinLoggerProcess logger({"--records", "100", "--fault", "error-ack=3"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  const DumpResult result = link->getSmartDump();
  EXPECT_EQ(result.status, DumpResult::Status::Complete);
  expectRecords(result.lines, 100);
}

TEST(DumpTest, PacketThatStaysCorruptFailsTheDump) {
  StandinLoggerProcess logger({"--records", "100", "--fault", "corrupt-always=3"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  CommError::Kind kind{};
  const std::string message = failureOf([&] { link->getSmartDump(); }, &kind);
  EXPECT_EQ(kind, CommError::Kind::CorruptData);
  // The message counts packets from 1 and names the one that could not be repaired. The two
  // packets received intact before it are given up too, so no caller takes a partial dump for a
  // whole one.
  EXPECT_NE(message.find("Packet 3 of the dump"), std::string::npos) << message;
  EXPECT_NE(message.find("none of its records were kept"), std::string::npos) << message;
}

// A logger that keeps sending past its count and never ends the dump is stopped at the margin.
TEST(DumpTest, EndlessDumpFailsPastTheAnnouncedCountWithAMargin) {
  StandinLoggerProcess logger({"--records", "50", "--fault", "endless-dump"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  CommError::Kind kind{};
  const std::string message = failureOf([&] { link->getSmartDump(); }, &kind);
  EXPECT_EQ(kind, CommError::Kind::CorruptData);
  // Six packets of 30: the first past 50 + 100.
  EXPECT_NE(message.find("announced 50 records but has sent 180 without ending its dump"), std::string::npos)
      << message;
  EXPECT_NE(message.find("none of its records were kept"), std::string::npos) << message;
  // The margin is 100 records for a count of 50 and a tenth, 500, for a count of 5000. Five
  // packets bring exactly 150, which is not yet past the limit, so the dump above stops at the
  // sixth, with 180.
  EXPECT_EQ(dumpRecordLimit(50), 150);
  EXPECT_EQ(dumpRecordLimit(5000), 5500);
}

// A logger whose packets stop bringing records, without ending the dump, is stopped once it has
// brought none for the stall time; the count bound never comes into play.
TEST(DumpTest, DumpThatBringsNoRecordsFailsAfterTheStallTime) {
  StandinLoggerProcess logger({"--records", "50", "--fault", "endless-dump", "--fault", "hollow-packets"});
  auto options = quickOptions(logger.path());
  // The stall time is cut to one second so that the test need not wait for the usual one.
  options.dumpStallSeconds = 1;
  auto link = connectLink<SerialCommLG4>(options);
  const auto start = std::chrono::steady_clock::now();
  CommError::Kind kind{};
  const std::string message = failureOf([&] { link->getSmartDump(); }, &kind);
  const double took = secondsSince(start);
  EXPECT_EQ(kind, CommError::Kind::CorruptData);
  EXPECT_NE(message.find("has sent no record for 1 seconds without ending its dump"), std::string::npos) << message;
  EXPECT_NE(message.find("none of its records were kept"), std::string::npos) << message;
  // The lower bound matters as much as the upper one: a dump given up sooner would also cut off a
  // logger that is merely slow.
  EXPECT_GE(took, options.dumpStallSeconds);
  EXPECT_LE(took, options.dumpStallSeconds + 3);  // the count and the rate change before it
  RecordProperty("seconds", std::to_string(took));
}

TEST(DumpTest, DoQuitCancelsTheDump) {
  StandinLoggerProcess logger({"--records", "200"});
  auto options = quickOptions(logger.path());
  // The request to quit comes from inside the progress report, so it reaches the link while its
  // dump is under way. With 200 records announced, the first report leaves most of them still to
  // come.
  options.progress = [](const DumpProgress&) { bus().publish("DoQuit"); };
  auto link = connectLink<SerialCommLG4>(options);
  const DumpResult result = link->getSmartDump();
  EXPECT_EQ(result.status, DumpResult::Status::Cancelled);
  // The records received before the cancellation are dropped, as after a failure, but the result
  // is a status and not an exception.
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(link->currentBaud(), 115200);  // a cancelled dump stays at the dump rate
}

TEST(DumpTest, LostConnectionWhileCounting) {
  StandinLoggerProcess logger({"--records", "100"});
  auto options = quickOptions(logger.path());
  options.numRetries = 1;
  auto link = connectLink<SerialCommLG4>(options);
  // The logger goes away after the link is up and before the count is asked for. This early loss
  // is returned as a status, whereas one in the middle of a packet is thrown as a communication
  // error.
  logger.stop();
  EXPECT_EQ(link->getSmartDump().status, DumpResult::Status::LostConnection);
}

TEST(DumpTest, LowBatteryRefusesTheDumpRate) {
  StandinLoggerProcess logger({"--records", "100", "--fault", "low-battery"});
  auto options = quickOptions(logger.path());
  auto link = connectLink<SerialCommLG4>(options);
  // The reading of 5 is the reason for the refusal. The dump must fail with a message that speaks
  // of the battery, so that the user knows what to change.
  EXPECT_EQ(link->getBatt(), 5);
  CommError::Kind kind{};
  const std::string message = failureOf([&] { link->getSmartDump(); }, &kind);
  EXPECT_NE(message.find("battery"), std::string::npos) << message;
}

TEST(DumpTest, HighestRateAndBack) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  link->findMaxBaud();
  EXPECT_EQ(link->currentBaud(), 115200);
  // A query at the new rate proves that both ends have changed. If only the link had switched, its
  // own record of the rate would look right while the logger's answers were unreadable. The same
  // holds on the way back.
  EXPECT_EQ(link->getVersion(), "LG4 3.07");
  link->setMinBaud();
  EXPECT_EQ(link->currentBaud(), 9600);
  EXPECT_EQ(link->getVersion(), "LG4 3.07");
}

// ---- Keep-alive ---------------------------------------------------------------------------------

class ManualTimer : public OneShotTimer {
 public:
  // Nothing runs by itself: the callback is kept until the test calls fire(). As with a real
  // one-shot timer, a new start replaces the shot that was waiting.
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    delays.push_back(delay);
    pending = std::move(fire);
  }
  void stop() override { pending = nullptr; }
  void fire() {
    // The callback is taken out before it runs, because it may call start() itself to arm the next
    // shot. Clearing the member afterwards would wipe out that new shot. With nothing pending, the
    // call does nothing.
    auto shot = std::move(pending);
    pending = nullptr;
    if (shot) shot();
  }
  // The list is never cleared, so its size is the number of starts, and the tests use it to see
  // whether the timer was started again.
  std::vector<std::chrono::milliseconds> delays;
  std::function<void()> pending;
};

TEST(KeepAliveTest, PingPublishesBatteryAndSignalOverRadio) {
  StandinLoggerProcess logger({"--radio"});
  ManualTimer timer;
  auto options = quickOptions(logger.path());
  options.keepAliveTimer = &timer;
  auto link = connectLink<SerialCommLG4>(options);
  std::vector<BatteryAndSignal> readings;
  auto subscription = bus().subscribe("updateBatteryAndSignal", [&](const std::any& payload) {
    readings.push_back(std::any_cast<BatteryAndSignal>(payload));
  });
  EXPECT_TRUE(timer.delays.empty());  // no timer before startTimer
  link->startTimer();
  ASSERT_EQ(timer.delays.size(), 1u);
  EXPECT_EQ(timer.delays.back(), std::chrono::milliseconds(5000)) << "the ping rate is in seconds from the first shot on";
  timer.fire();
  // One shot makes one ping and one message, with a battery of 87 and a signal of 78. The shot
  // also arms the next one, which the delay checked below shows.
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0], (BatteryAndSignal{87, 78}));
  EXPECT_EQ(timer.delays.back(), std::chrono::milliseconds(5000));
  // Traffic restarts the timer.
  const size_t before = timer.delays.size();
  // An ordinary query starts the timer anew, so the ping comes only after a time of silence and
  // not in between commands.
  link->query("get -name");
  EXPECT_GT(timer.delays.size(), before);
  link->stopTimer();
  EXPECT_FALSE(timer.pending);
}

TEST(KeepAliveTest, FailedPingsPublishLostConnection) {
  StandinLoggerProcess logger;  // on a cable "ping -stat" answers ERROR
  ManualTimer timer;
  auto options = quickOptions(logger.path());
  options.keepAliveTimer = &timer;
  auto link = connectLink<SerialCommLG4>(options);
  int lost = 0;
  auto subscription = bus().subscribe("lostConnection", [&](const std::any&) { ++lost; });
  link->startTimer();
  timer.fire();
  // However many attempts the ping makes, the loss is announced once.
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(timer.pending);  // not restarted
  // The line itself still works, as this query shows. A failed ping stops the keep-alive and
  // publishes the loss, but it does not close the link.
  EXPECT_EQ(link->queryConnectionType(), "direct");
}

TEST(KeepAliveTest, ShotsDuringRateChangesAndDumpsWaitForSilence) {
  StandinLoggerProcess logger({"--radio", "--records", "100"});
  ManualTimer timer;
  auto options = quickOptions(logger.path());
  options.keepAliveTimer = &timer;
  // As in a window: the timer's shot can come whenever the link lets the owner's events run.
  options.pumpEvents = [&] { timer.fire(); };
  auto link = connectLink<SerialCommLG4>(options);
  int pings = 0;
  int lost = 0;
  auto reading = bus().subscribe("updateBatteryAndSignal", [&](const std::any&) { ++pings; });
  auto lostConnection = bus().subscribe("lostConnection", [&](const std::any&) { ++lost; });
  link->startTimer();
  // The timer fires at each pump of events during this search and during the dump after it. A ping
  // sent then would mix its reply with the one being waited for, at a rate that may just be
  // changing, so these shots must send nothing and must not count as a loss.
  link->findMaxBaud();
  EXPECT_EQ(link->currentBaud(), 115200);
  const DumpResult dump = link->getSmartDump();
  EXPECT_EQ(dump.status, DumpResult::Status::Complete);
  EXPECT_EQ(dump.lines.size(), 100u);
  EXPECT_EQ(pings, 0);
  EXPECT_EQ(lost, 0);
  // The suppressed shots must still have armed the timer again. If they had used it up, there
  // would be no keep-alive after the first dump.
  ASSERT_TRUE(timer.pending);  // the keep-alive still runs once the line is quiet
  // With the line quiet, the same shot now does send its ping.
  timer.fire();
  EXPECT_EQ(pings, 1);
}

// ---- Logger command set ---------------------------------------------------------------------------

TEST(LoggerCommandsTest, ClockTraitsAndSettings) {
  StandinLoggerProcess logger({"--records", "10"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  link->setTime(322054260);
  // The clock runs on between setting and reading, hence two seconds of tolerance instead of an
  // exact match.
  EXPECT_LE(std::llabs(link->getTime() - 322054260), 2);
  EXPECT_EQ(link->getTraits().substr(0, 4), "1010");
  EXPECT_FALSE(link->hasMaxStream());
  EXPECT_TRUE(link->has35VExcitation());
  EXPECT_TRUE(link->hasGSMRadio());
  EXPECT_EQ(link->getDeluxeDeviceType(), "LG4C");
  EXPECT_EQ(link->getPorts(), (std::vector<long>{122, 251, 187, 159, 250}));
  // Five numbers, one per port. The getter reads them from the logger again, so the check covers
  // the command sent and not just a value kept in the link.
  link->ports({119, 255, 255, 255, 121});
  EXPECT_EQ(link->getPorts(), (std::vector<long>{119, 255, 255, 255, 121}));
  link->depths({5, 10, 15, 20, 25});
  EXPECT_EQ(link->getDepths().at(4), 25);
  link->setWake(600);
  EXPECT_EQ(link->getWake(), 600);
  link->name("North");
  // Without an argument the method asks the logger; with one, as in the line above, it sets the
  // value. The location and radio settings work the same way.
  EXPECT_EQ(link->name(), "North");
  // With 10 records the last id is 10, since the ids start at 1.
  EXPECT_EQ(link->getLastRid(), 10);
  EXPECT_EQ(link->teltst(), (std::vector<std::string>{"TELTST", "23", "OK"}));
  ConsoleCapture console;
  link->displayTraits();
  EXPECT_EQ(console.text(), "Supports 3 & 5V excitation\nGSM module installed\n");
}

TEST(LoggerCommandsTest, LocationIsWrittenAndReadBack) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  // Degrees, minutes and seconds become one signed decimal number: 47 + 30 / 60 = 47.5, positive
  // for North, and 122 + 15 / 60 = 122.25, negative for West. The parts may be whole numbers,
  // fractions or text such as "15".
  link->location(ValueMap{{"latitude_degree", 47LL},
                          {"latitude_minute", 30LL},
                          {"latitude_second", 0.0},
                          {"latitude_hemisphere", std::string("North")},
                          {"longitude_degree", 122LL},
                          {"longitude_minute", std::string("15")},
                          {"longitude_second", 0.0},
                          {"longitude_hemisphere", std::string("West")},
                          {"site", std::string("Orchard")}});
  EXPECT_EQ(link->query("get -lat"), "+047.50000");
  EXPECT_EQ(link->query("get -long"), "-122.25000");
  const ValueMap place = link->location();
  // The degrees come back as a floating number, so their text is "47.0" even though a whole 47 was
  // written.
  EXPECT_EQ(valueText(place.at("latitude_degree")), "47.0");
  EXPECT_EQ(valueText(place.at("longitude_hemisphere")), "West");
  EXPECT_EQ(valueText(place.at("site")), "Orchard");
  // A part that is not a number writes nothing.
  link->location(ValueMap{{"latitude_degree", std::string("north-ish")},
                          {"latitude_minute", 0LL},
                          {"latitude_second", 0LL},
                          {"latitude_hemisphere", std::string("North")},
                          {"longitude_degree", 1LL},
                          {"longitude_minute", 0LL},
                          {"longitude_second", 0LL},
                          {"longitude_hemisphere", std::string("East")},
                          {"site", std::string("Nowhere")}});
  // The new site was a valid text, yet it was not written either. The position and the site go to
  // the logger together or not at all.
  EXPECT_EQ(link->query("get -site"), "Orchard");
}

TEST(LoggerCommandsTest, EraseWaitsForTheLateConfirmation) {
  StandinLoggerProcess logger({"--records", "10"});
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));  // time-out 1 s, confirmation after 1.5 s
  // The confirmation takes longer than the port's time-out, so erase() has to wait beyond it. The
  // time-out read afterwards must be the one second set at the start, or later commands would wait
  // too long.
  EXPECT_EQ(link->erase(), "ERASED");
  EXPECT_EQ(link->getNumRecords(), 0);
  EXPECT_EQ(link->portTimeout(), 1);
}

TEST(LoggerCommandsTest, RadioSettings) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  EXPECT_EQ(link->rmode(), 2);
  link->rmode(3);
  EXPECT_EQ(link->rmode(), 3);
  EXPECT_EQ(link->rsch(), 0x1f);
  // The value is given and read as a number, but it travels as hexadecimal text: 0xab leaves as
  // "ab" and must come back as 171 in decimal.
  link->rsch(0xab);
  EXPECT_EQ(link->query("get -rsch"), "ab");  // lower-case hexadecimal without prefix
  EXPECT_EQ(link->rsch(), 0xab);
  link->rch(7);
  EXPECT_EQ(link->rch(), 7);
  EXPECT_EQ(link->rver(), "1.83");
  EXPECT_EQ(link->setPADC(1), "OK");
}

TEST(LoggerCommandsTest, VeryOldFirmwareNamesItselfThroughHelp) {
  StandinLoggerProcess logger({"--version", "?"});
  // The version query gives only "?", so the name must come from elsewhere. There are no numbers
  // to be had from it, and the pair stays at 0, 0 while the text still identifies the logger.
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  EXPECT_EQ(link->firmwareStr(), "LG4 v1-34 or earlier");
  EXPECT_EQ(link->firmware(), std::make_pair(0, 0));
}

TEST(LoggerCommandsTest, IsLG4) {
  StandinLoggerProcess logger;
  EXPECT_TRUE(SerialCommLG4::isLG4(logger.path()));
  StandinLoggerProcess other({"--version", "TK-90 2.10"});
  // A device that answers with another name is not an LG4, and a port that does not exist gives
  // false as well, without an exception, so a search over many ports can call this for each.
  EXPECT_FALSE(SerialCommLG4::isLG4(other.path()));
  EXPECT_FALSE(SerialCommLG4::isLG4(std::string("/dev/no-such-port")));
}

TEST(LoggerCommandsTest, UnknownPortSettingIsReported) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4>(quickOptions(logger.path()));
  ConsoleCapture console;
  // The setting that is known takes effect although another one in the same call is not. The
  // unknown one is only printed, so a misspelt name does not end the session.
  link->configure({{"timeout", 2}, {"parity", 1}});
  EXPECT_EQ(link->portTimeout(), 2);
  EXPECT_EQ(console.text(), "Don't know what to do with parity!\n");
}

// ---- Cellular logger --------------------------------------------------------------------------------

TEST(CellularTest, SettingsAreCheckedBeforeSending) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
  // Values outside what each setting accepts, by length or by range. For the port both ends are
  // tried: 0 and 65536 are refused, and 65535 is accepted further down. For the time zone 49 is
  // too large, while -47 passes.
  for (const auto& [setting, value] : std::vector<std::pair<std::string, std::string>>{
           {"device_id", "123456789"}, {"serial_number", "123"}, {"serial_number", std::string(16, 's')},
           {"auth_key", std::string(31, 'k')}, {"device_time_zone", "49"}, {"ip_port", "0"}, {"ip_port", "65536"}}) {
    // The value is read from the logger first, so that the check after the refusal can show that
    // nothing reached it.
    const std::string before = setting == "auth_key" ? link->auth_key() : link->setting(setting);
    CommError::Kind kind{};
    // Structured bindings are named in the capture for clang 14, which cannot capture them.
    auto assign = [&link, &setting = setting, &value = value] { link->setSetting(setting, value); };
    EXPECT_EQ(failureOf(assign, &kind), "Invalid Assignment Value");
    EXPECT_EQ(kind, CommError::Kind::InvalidValue);
    EXPECT_EQ(link->setting(setting), before) << setting;
  }
  link->ip_port("65535");
  EXPECT_EQ(link->ip_port(), "65535");
  link->device_time_zone("-47");
  EXPECT_EQ(link->device_time_zone(), "-47");
  EXPECT_EQ(link->getSIMStatus(), "1");
  EXPECT_EQ(link->getIMEI(), "356938035643809");
}

TEST(CellularTest, LoggerWithoutGsm) {
  StandinLoggerProcess logger({"--no-gsm"});
  auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
  // Each call that needs the module must be refused with the same text and kind. The functions are
  // listed rather than called so that one loop can test them all.
  for (const auto& operation : std::vector<std::function<void()>>{
           [&] { link->getSIMStatus(); }, [&] { link->getICCID(); }, [&] { link->initGsmModule(); },
           [&] { link->getModuleFWversion(); }, [&] { link->enableGsmModule(); }, [&] { link->disableGsmModule(); },
           [&] { link->gsmSelfTest(); }}) {
    CommError::Kind kind{};
    EXPECT_EQ(failureOf(operation, &kind), "Firmware has not been configured with GSM Module");
    EXPECT_EQ(kind, CommError::Kind::NoGsm);
  }
  // The telemetry test has a message of its own, worded for the person who starts it from a
  // window.
  EXPECT_EQ(failureOf([&] { link->testTelemetry(); }), "This device doesn't have a GSM Modem.");
}

// What a command does to the logger, read back with another command.
TEST(CellularTest, SettingsCommandsChangeTheLogger) {
  struct Case {
    std::string what;
    std::function<std::string(SerialCommLG4C&)> act;  // returns the reply
    std::string reply;
    std::string readBack;  // the command that shows the change
    std::string after;     // its answer afterwards
  };
  // In the trait number a cleared bit 3 means that the module is there. Switched off, the value is
  // 65535 - 2 = 65533, with bit 3 set; switched on, it is 65535 - 10 = 65525, with bit 3 clear.
  const std::vector<Case> cases{
      {"default report time", [](SerialCommLG4C& link) { return link.setDefaultReportTime(); }, "OK", "get -report",
       "16852032"},
      {"settings to factory values",
       [](SerialCommLG4C& link) {
         link.setWake(600);
         link.depths({1, 2, 3, 4, 5});
         return link.initSettings();
       },
       "OK", "get -w", "300"},
      {"self-test", [](SerialCommLG4C& link) { return link.firmwareTest(); },
       "POST OK: memory OK, clock OK, sensors 5/5", "get -depth", "10 20 30 40 50"},
      {"GSM trait off", [](SerialCommLG4C& link) { return link.disableGsmModule(), std::string(); }, "", "get -trait",
       std::to_string(0xFFFF & ~0b10)},
      {"GSM trait on", [](SerialCommLG4C& link) { return link.enableGsmModule(), std::string(); }, "", "get -trait",
       std::to_string(0xFFFF & ~0b1010)},
  };
  for (const auto& test : cases) {
    // Each case gets its own logger, so the self-test, for example, sees the factory depths and
    // not those set by the case before it.
    StandinLoggerProcess logger;
    auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
    EXPECT_EQ(test.act(*link), test.reply) << test.what;
    EXPECT_EQ(link->query(test.readBack), test.after) << test.what;
  }
}

TEST(CellularTest, ReportTimeIsTheFourDefaultHours) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
  link->setDefaultReportTime();
  std::set<std::string> on;
  // The number read from the logger is turned back into named flags, and only those that are set
  // are kept. Four hours and the flag that enables reporting make five names; comparing the whole
  // set also catches an hour too many.
  for (const auto& [column, value] : lgx::int2cellradiodict(std::stoll(link->query("get -report"))))
    if (value) on.insert(column);
  EXPECT_EQ(on, (std::set<std::string>{"ReportModeEnabled", "rt700to759AM", "rt1000to1059AM", "rt100to159PM",
                                       "rt500to559PM"}));
}

TEST(CellularTest, GsmModuleAnswers) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
  const GsmSelfTest selfTest = link->gsmSelfTest();
  EXPECT_EQ(selfTest.signalStrength, "18");
  EXPECT_EQ(selfTest.carrier, "Orvane Mobile");
  EXPECT_EQ(selfTest.testCall, "OK");
  link->disableGsmModule();
  EXPECT_FALSE(link->hasGSMRadio());
  // The type follows the module: the same logger calls itself LG4C while the module is enabled and
  // LG4 once it is off.
  EXPECT_EQ(link->getDeluxeDeviceType(), "LG4");
}

TEST(CellularTest, TelemetryWaitsLetTheWindowRunThroughEachStep) {
  StandinLoggerProcess logger({"--sim", "3"});  // fails right after the module's 10-step start
  auto options = quickOptions(logger.path());
  int pumps = 0;
  options.pumpEvents = [&] { ++pumps; };
  options.waitStep = 0.02;
  auto link = connectLink<SerialCommLG4C>(options);
  link->setTelemetryStep(0.2);
  // Connecting may run the owner's events too, so the count starts again here and covers the
  // telemetry test alone.
  pumps = 0;
  EXPECT_NE(failureOf([&] { link->testTelemetry(); }), "");
  // Ten steps of 0.2 s in slices of 0.02 s: far more than one call per step.
  EXPECT_GE(pumps, 10 * 4) << pumps;
}

TEST(CellularTest, TelemetryPasses) {
  StandinLoggerProcess logger;
  auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
  // The steps wait a fixed time for a real modem. A millisecond each keeps the whole sequence in
  // the test without its delays.
  link->setTelemetryStep(0.001);
  EXPECT_NO_THROW(link->testTelemetry());
}

TEST(CellularTest, LockedSimStopsTheTelemetryTest) {
  StandinLoggerProcess logger({"--sim", "3"});
  auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
  link->setTelemetryStep(0.001);
  // A status other than the good one, 1, ends the test at the SIM with the status in the message,
  // before any attempt to reach the network.
  EXPECT_EQ(failureOf([&] { link->testTelemetry(); }), "SIM Error: SIM is locked. Requires PIN or PUK - SIM Status: 3");
}

TEST(CellularTest, GprsThatNeverRegistersGivesUpAfter240Steps) {
  StandinLoggerProcess logger({"--gprs", "2"});
  auto link = connectLink<SerialCommLG4C>(quickOptions(logger.path()));
  // At half a millisecond each, 240 steps wait 0.12 s in all; the rest of the time goes to the
  // queries between them.
  link->setTelemetryStep(0.0005);
  ConsoleCapture console;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { link->testTelemetry(); }), "GPRS Connection Failure - 2");
  EXPECT_NE(console.text().find("extended attempt"), std::string::npos);
  // Guards against a wait that never ends or ignores the step set above. The limit is far beyond
  // the time expected, so a slow machine does not fail it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
}  // namespace orvakit::comm
