#pragma once
// The cycle clock of one network: runs the network's cycle work once per
// cycle time, either free-running (on the process's CycleClock thread, at
// absolute due times, so the cycles do not drift) or stepped one cycle at a
// time by a test. Stopping it silences the network: no more cycles, so no
// more cycle interrupts.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace sim {

class CycleSource {
 public:
  using CycleWork = std::function<void()>;
  static constexpr std::chrono::microseconds kDefaultPeriod{1000};
  static constexpr std::chrono::microseconds kMinPeriod{50};
  static constexpr std::chrono::microseconds kMaxPeriod{1'000'000};

  explicit CycleSource(CycleWork work, std::chrono::microseconds period = kDefaultPeriod);
  ~CycleSource();  // stops
  CycleSource(const CycleSource&) = delete;
  CycleSource& operator=(const CycleSource&) = delete;

  // The cycle time from the next cycle on; false (nothing changed) outside
  // [kMinPeriod, kMaxPeriod].
  bool SetPeriod(std::chrono::microseconds period);
  std::chrono::microseconds Period() const {
    return std::chrono::microseconds(periodUs_.load(std::memory_order_relaxed));
  }

  // Free-running; nothing happens when already running.
  void Start();
  // Returns when no cycle runs any more.
  void Stop();
  bool Running() const;

  // Runs `count` cycles in the calling thread; false (nothing run) while
  // free-running.
  bool Step(std::uint32_t count = 1);

  // Cycles run so far, free-running and stepped.
  std::uint64_t Cycles() const { return cycles_.load(std::memory_order_acquire); }

 private:
  friend class CycleClock;
  void RunCycle() {
    work_();
    cycles_.fetch_add(1, std::memory_order_acq_rel);
  }

  const CycleWork work_;
  std::atomic<std::int64_t> periodUs_;
  std::atomic<std::uint64_t> cycles_{0};

  mutable std::mutex controlMutex_;  // serialises Start, Stop and Step
  bool running_ = false;             // under controlMutex_: free-running
};

}  // namespace sim
