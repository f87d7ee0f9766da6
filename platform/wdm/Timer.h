#pragma once
// Periodic timer: runs a callback at raised level every period, the first
// time one period after Start. Cancel waits until a running callback has
// returned, so nothing of the callback runs after it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace wdm {

class PeriodicTimer {
 public:
  explicit PeriodicTimer(std::function<void()> callback);
  ~PeriodicTimer() { Cancel(); }
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // (Re)starts the timer.
  void Start(std::chrono::milliseconds period);
  void Cancel();
  bool IsRunning() const { return thread_.joinable(); }

 private:
  std::function<void()> callback_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace wdm
