#include "orvakit/util/bus.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvakit {
namespace {

TEST(Bus, DeliversPayloadToEverySubscriberOfTheTopic) {
  Bus bus;
  std::vector<std::string> received;
  auto first = bus.subscribe("SaveUserConfig", [&](const std::any& p) { received.push_back("1:" + std::any_cast<std::string>(p)); });
  auto second = bus.subscribe("SaveUserConfig", [&](const std::any& p) { received.push_back("2:" + std::any_cast<std::string>(p)); });
  auto other = bus.subscribe("OpenFile", [&](const std::any&) { received.push_back("wrong topic"); });
  bus.publish("SaveUserConfig", std::string("a"));
  EXPECT_EQ(received, (std::vector<std::string>{"1:a", "2:a"}));
}

TEST(Bus, TopicWithoutSubscribersDoesNothing) {
  Bus bus;
  EXPECT_NO_THROW(bus.publish("BringToFront"));
  EXPECT_EQ(bus.subscriberCount("BringToFront"), 0u);
}

TEST(Bus, ClosedSubscriberReceivesNothing) {
  Bus bus;
  int calls = 0;
  {
    auto dialog = bus.subscribe("AddLG4CSubscriptionResult", [&](const std::any&) { ++calls; });
    bus.publish("AddLG4CSubscriptionResult");
  }
  bus.publish("AddLG4CSubscriptionResult");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bus.subscriberCount("AddLG4CSubscriptionResult"), 0u);
}

TEST(Bus, SubscriberRemovedDuringDeliveryIsSkipped) {
  Bus bus;
  std::vector<std::string> received;
  Bus::Subscription second;
  auto first = bus.subscribe("t", [&](const std::any&) {
    received.push_back("first");
    second.reset();
  });
  second = bus.subscribe("t", [&](const std::any&) { received.push_back("second"); });
  bus.publish("t");
  EXPECT_EQ(received, std::vector<std::string>{"first"});
}

TEST(Bus, HandlerMaySubscribeAndPublishFromInsideADelivery) {
  Bus bus;
  int late = 0;
  Bus::Subscription added;
  auto first = bus.subscribe("t", [&](const std::any&) {
    if (!added.active()) added = bus.subscribe("t", [&](const std::any&) { ++late; });
    bus.publish("u");
  });
  bus.publish("t");
  EXPECT_EQ(late, 0) << "a subscriber added during delivery waits for the next message";
  bus.publish("t");
  EXPECT_EQ(late, 1);
}

TEST(Bus, DeliveryRunsOnThePublishingThread) {
  Bus bus;
  std::thread::id deliveredOn;
  auto sub = bus.subscribe("t", [&](const std::any&) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id publisher;
  std::thread worker([&] {
    publisher = std::this_thread::get_id();
    bus.publish("t");
  });
  worker.join();
  EXPECT_EQ(deliveredOn, publisher);
}

}  // namespace
}  // namespace orvakit
