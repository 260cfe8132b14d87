#pragma once
// A synchronous publish/subscribe bus of named topics. A message is delivered on the
// publishing thread to every handler subscribed to its topic when it is published.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvakit {

class Bus {
 public:
  using Handler = std::function<void(const std::any& payload)>;

  // Unsubscribes when destroyed or reset: a closed dialog receives nothing more.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Bus* bus, std::string topic, std::shared_ptr<bool> alive);
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void reset();
    bool active() const { return alive_ && *alive_; }

   private:
    Bus* bus_ = nullptr;
    std::string topic_;
    std::shared_ptr<bool> alive_;
  };

  [[nodiscard]] Subscription subscribe(const std::string& topic, Handler handler);
  // Delivers to the handlers subscribed now; a topic without subscribers does nothing.
  void publish(const std::string& topic, const std::any& payload = {});
  size_t subscriberCount(const std::string& topic) const;

 private:
  struct Entry {
    std::shared_ptr<bool> alive;
    std::shared_ptr<Handler> handler;
  };
  void remove(const std::string& topic, const std::shared_ptr<bool>& alive);

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Entry>> topics_;
};

// The program's one bus.
Bus& bus();

}  // namespace orvakit
