#pragma once
// A word a thread sleeps on until another thread changes it or a deadline on
// the steady clock passes. A wait is one system call and a wake-up returns
// straight to the sleeper: unlike a condition variable, nothing is locked
// again on the way out, which on a machine where every system call is dear
// makes the difference for a thread that sleeps once per cycle.
//
// The usual pattern: read Current() while the state it guards is seen, then
// WaitUntil(that value, ...): a Change() made in between ends the wait at
// once, so no change is missed.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace sim {

class WakeWord {
 public:
  using Clock = std::chrono::steady_clock;

  std::uint32_t Current() const { return word_.load(std::memory_order_acquire); }

  // Returns once the word no longer holds `seen`, `deadline` has passed (no
  // deadline: Clock::time_point::max()) or spuriously; the caller looks again.
  void WaitUntil(std::uint32_t seen, Clock::time_point deadline) const;

  // Changes the word and wakes every sleeper; no system call while nobody
  // sleeps.
  void Change();

 private:
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4,
                "the kernel sleeps on the 32-bit word itself");
  std::atomic<std::uint32_t> word_{0};
  // Threads in WaitUntil. A sleeper counts itself before the kernel looks at
  // the word and a changer changes the word before it looks at the count
  // (both in one total order), so either the changer wakes the sleeper or
  // the sleeper sees the change.
  mutable std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace sim
