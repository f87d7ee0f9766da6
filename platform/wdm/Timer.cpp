/*
 * Runs the callback on a dedicated thread that sleeps until the next due time or a stop request.
 */
#include "Timer.h"

#include "Level.h"
#include "RaisedThreads.h"

namespace wdm {

PeriodicTimer::PeriodicTimer(std::function<void()> callback) : callback_(std::move(callback)) {}

void PeriodicTimer::Start(std::chrono::milliseconds period) {
  Cancel();
  thread_ = std::jthread([this, period](std::stop_token stop) {
    EnterRaisedThread("vexo-timer");
    auto due = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait_until(lock, stop, due, [] { return false; });
      if (stop.stop_requested()) return;
      if (std::chrono::steady_clock::now() < due) continue;
      lock.unlock();
      {
        RaisedLevelScope raised;
        callback_();
      }
      lock.lock();
      due += period;
      // A callback slower than the period does not cause a burst of runs.
      const auto now = std::chrono::steady_clock::now();
      // With a 10 ms period, a run due at 100 that ends at 135 is next due at 145, not 110.
      if (due < now) due = now + period;
    }
  });
}

// Must not be called from the callback, because the timer thread cannot join itself.
void PeriodicTimer::Cancel() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
  thread_ = std::jthread();
}

}  // namespace wdm
