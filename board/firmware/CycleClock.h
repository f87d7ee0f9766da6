#pragma once
// The one thread that runs the cycles of every free-running cycle source of
// the process. A source's cycles fall on whole multiples of its period on
// the steady clock, the first at least one period after it started, so the
// networks of one cycle time, on any board, cycle in the same wake-up of
// this thread, one after the other in the order they started: waking the
// machine costs once per cycle time, not once per network. The interrupts a
// cycle raises are served on this thread right after that cycle (see
// wdm::InterruptDeliveryScope), so nothing else wakes for them.
//
// A source that falls more than kMaxCyclesBehind cycles behind (a stalled
// machine) starts afresh from now instead of running the missed cycles in a
// burst.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "hw/WakeWord.h"

namespace sim {

class CycleSource;

class CycleClock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxCyclesBehind = 4;

  // The clock of the calling process (a forked child gets its own).
  static CycleClock& Shared();

  // Runs `source`'s cycles from its next due time on.
  void Add(CycleSource& source);
  // Returns once no cycle of `source` runs or will run. Not from the
  // source's own cycle.
  void Remove(CycleSource& source);

  // The first multiple of `period` on the steady clock at or after `time`.
  static Clock::time_point AlignedAtOrAfter(Clock::time_point time, std::chrono::microseconds period);

 private:
  explicit CycleClock(pid_t process) : process_(process) {}

  struct Entry {
    CycleSource* source;
    Clock::time_point due;
    std::uint64_t serial;  // tells a source stopped and started again (or a new one in its place) apart
  };
  void Run(std::stop_token stop);
  // Runs one cycle of each source due by now. Under mutex_ (released around each cycle).
  void RunDue(std::unique_lock<std::mutex>& lock);
  Entry* Find(std::uint64_t serial);

  const pid_t process_;
  std::mutex mutex_;
  WakeWord changed_;  // changed under mutex_ whenever entries_ change, and on stop
  std::condition_variable idle_;
  std::vector<Entry> entries_;         // in the order the sources started
  std::vector<std::uint64_t> dueNow_;  // serials, reused by RunDue
  std::uint64_t nextSerial_ = 0;
  const CycleSource* running_ = nullptr;
  int removeWaiters_ = 0;
  std::jthread thread_;
};

}  // namespace sim
