#include "firmware/CycleClock.h"

#include <algorithm>
#include <atomic>

#include <unistd.h>

#include "InterruptDelivery.h"
#include "RaisedThreads.h"
#include "firmware/CycleSource.h"

namespace sim {

CycleClock& CycleClock::Shared() {
  // Made once per process and never destroyed: its thread may be waiting
  // when the process exits. A child forked from a process whose clock runs
  // has no such thread and gets a clock of its own; the parent's copy stays
  // untouched (its lock may have been held at the fork).
  static std::atomic<CycleClock*> shared{nullptr};
  const pid_t process = ::getpid();
  CycleClock* clock = shared.load(std::memory_order_acquire);
  while (clock == nullptr || clock->process_ != process) {
    auto* fresh = new CycleClock(process);
    if (shared.compare_exchange_weak(clock, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
  }
  return *clock;
}

CycleClock::Clock::time_point CycleClock::AlignedAtOrAfter(Clock::time_point time, std::chrono::microseconds period) {
  const auto step = std::chrono::duration_cast<Clock::duration>(period);
  const auto since = time.time_since_epoch();
  auto aligned = (since / step) * step;
  if (aligned < since) aligned += step;
  return Clock::time_point(aligned);
}

void CycleClock::Add(CycleSource& source) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back({&source, AlignedAtOrAfter(Clock::now() + source.Period(), source.Period()), nextSerial_++});
    dueNow_.reserve(entries_.size());
    changed_.Change();
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
}

void CycleClock::Remove(CycleSource& source) {
  std::unique_lock lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.source == &source; });
  changed_.Change();
  ++removeWaiters_;
  idle_.wait(lock, [&] { return running_ != &source; });
  --removeWaiters_;
}

CycleClock::Entry* CycleClock::Find(std::uint64_t serial) {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.serial == serial; });
  return found != entries_.end() ? &*found : nullptr;
}

void CycleClock::Run(std::stop_token stop) {
  // The boards' processor: their cycles and the interrupts those raise.
  wdm::EnterRaisedThread("vexo-cycle");
  const std::stop_callback wakeOnStop(stop, [this] { changed_.Change(); });
  std::unique_lock lock(mutex_);
  for (;;) {
    // Read before the stop and the entries are looked at: a change after
    // this ends the wait below at once.
    const std::uint32_t seen = changed_.Current();
    if (stop.stop_requested()) return;
    auto next = Clock::time_point::max();
    for (const Entry& entry : entries_) next = std::min(next, entry.due);
    if (next == Clock::time_point::max() || Clock::now() < next) {
      lock.unlock();
      changed_.WaitUntil(seen, next);
      lock.lock();
      continue;
    }
    RunDue(lock);
  }
}

void CycleClock::RunDue(std::unique_lock<std::mutex>& lock) {
  const auto now = Clock::now();
  dueNow_.clear();
  for (const Entry& entry : entries_) {
    if (entry.due <= now) dueNow_.push_back(entry.serial);
  }
  for (const std::uint64_t serial : dueNow_) {
    // A source stopped during an earlier cycle of this round is passed over.
    const Entry* due = Find(serial);
    if (due == nullptr) continue;
    CycleSource* source = due->source;
    running_ = source;
    lock.unlock();
    {
      // The interrupts this cycle raises are served here once its work is done.
      wdm::InterruptDeliveryScope deliverHere;
      source->RunCycle();
    }
    lock.lock();
    running_ = nullptr;
    if (removeWaiters_ > 0) idle_.notify_all();
    Entry* entry = Find(serial);
    if (entry == nullptr) continue;
    const auto period = source->Period();
    entry->due = AlignedAtOrAfter(entry->due + period, period);
    const auto after = Clock::now();
    if (after > entry->due + kMaxCyclesBehind * period) entry->due = AlignedAtOrAfter(after, period);
  }
}

}  // namespace sim
