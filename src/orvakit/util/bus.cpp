/*
 * Keeps a list of handlers per topic and calls them on the publisher's thread. A subscription
 * shares a flag with its entry in the list: clearing it makes publish() pass over the handler even
 * in a list already copied, and the same pointer finds the entry to remove. The mutex guards the
 * topic map and is not held while handlers run.
 */
#include "orvakit/util/bus.h"

#include <algorithm>

namespace orvakit {

Bus::Subscription::Subscription(Bus* bus, std::string topic, std::shared_ptr<bool> alive)
    : bus_(bus), topic_(std::move(topic)), alive_(std::move(alive)) {}

Bus::Subscription::Subscription(Subscription&& other) noexcept
    : bus_(other.bus_), topic_(std::move(other.topic_)), alive_(std::move(other.alive_)) {
  other.bus_ = nullptr;
}

Bus::Subscription& Bus::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Ends the subscription held so far; otherwise its entry would stay in the bus with nothing
    // left to remove it.
    reset();
    bus_ = other.bus_;
    topic_ = std::move(other.topic_);
    alive_ = std::move(other.alive_);
    other.bus_ = nullptr;
  }
  return *this;
}

Bus::Subscription::~Subscription() { reset(); }

void Bus::Subscription::reset() {
  if (bus_ && alive_) {
    *alive_ = false;  // a delivery already under way skips this handler from now on
    // Reaches into the bus, which therefore has to outlive its subscriptions.
    bus_->remove(topic_, alive_);
  }
  bus_ = nullptr;
  alive_.reset();
}

Bus::Subscription Bus::subscribe(const std::string& topic, Handler handler) {
  auto alive = std::make_shared<bool>(true);
  std::lock_guard lock(mutex_);
  topics_[topic].push_back({alive, std::make_shared<Handler>(std::move(handler))});
  return Subscription(this, topic, alive);
}

void Bus::publish(const std::string& topic, const std::any& payload) {
  std::vector<Entry> receivers;
  {
    std::lock_guard lock(mutex_);
    auto found = topics_.find(topic);
    if (found == topics_.end()) return;
    // Copied so that a handler may itself subscribe, publish or reset a subscription without a
    // deadlock. The shared pointers keep a handler alive that unsubscribes itself while running.
    receivers = found->second;
  }
  for (const auto& entry : receivers)
    if (*entry.alive) (*entry.handler)(payload);
}

size_t Bus::subscriberCount(const std::string& topic) const {
  std::lock_guard lock(mutex_);
  auto found = topics_.find(topic);
  return found == topics_.end() ? 0 : found->second.size();
}

void Bus::remove(const std::string& topic, const std::shared_ptr<bool>& alive) {
  std::lock_guard lock(mutex_);
  auto found = topics_.find(topic);
  if (found == topics_.end()) return;
  // Compares the pointers, not the values of the flags, so only this subscription's entry goes.
  std::erase_if(found->second, [&](const Entry& entry) { return entry.alive == alive; });
  if (found->second.empty()) topics_.erase(found);
}

Bus& bus() {
  static Bus theBus;
  return theBus;
}

}  // namespace orvakit
