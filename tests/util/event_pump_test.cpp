#include "orvakit/util/event_pump.h"

#include <gmock/gmock.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace orvakit {
namespace {

using namespace std::chrono_literals;

class RunWhilePumpingTest : public ::testing::Test {
 protected:
  ~RunWhilePumpingTest() override { setEventPump({}); }
};

TEST_F(RunWhilePumpingTest, WithoutAPumpTheWorkRunsHere) {
  auto work = [] { return std::this_thread::get_id(); };
  EXPECT_EQ(runWhilePumping(work), std::this_thread::get_id());
}

TEST_F(RunWhilePumpingTest, ThePumpKeepsRunningWhileTheWorkRunsElsewhere) {
  int pumped = 0;
  setEventPump([&] { ++pumped; });
  auto work = [] {
    std::this_thread::sleep_for(400ms);
    return std::this_thread::get_id();
  };
  EXPECT_NE(runWhilePumping(work), std::this_thread::get_id());
  EXPECT_GE(pumped, 4) << "every 50 ms, not once at the end";
}

TEST_F(RunWhilePumpingTest, FailuresReachTheCallerOnceTheWorkHasEnded) {
  setEventPump([] {});
  auto failing = []() -> int { throw std::runtime_error("the document is unusable"); };
  EXPECT_THROW(runWhilePumping(failing), std::runtime_error);

  // A pump that fails stops pumping, but the work it cannot stop is still waited for.
  std::atomic<bool> finished = false;
  setEventPump([] { throw std::logic_error("the window went away"); });
  auto slow = [&] {
    std::this_thread::sleep_for(200ms);
    finished = true;
    return 0;
  };
  EXPECT_THROW(runWhilePumping(slow), std::logic_error);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace orvakit
