/*
 * Runs a network's work on the process's cycle thread or in the caller's, never in both at once:
 * Start, Stop and Step hold one lock and check the flag it guards. Cycle work must not call them
 * or Running, since Stop waits for the current cycle with that lock held.
 */
#include "firmware/CycleSource.h"

#include <utility>

#include "firmware/CycleClock.h"

namespace sim {

// A period out of range becomes the default here, so 20 us gives 1000 us, whereas SetPeriod
// refuses it.
CycleSource::CycleSource(CycleWork work, std::chrono::microseconds period)
    : work_(std::move(work)),
      periodUs_(period >= kMinPeriod && period <= kMaxPeriod ? period.count() : kDefaultPeriod.count()) {}

CycleSource::~CycleSource() { Stop(); }

bool CycleSource::SetPeriod(std::chrono::microseconds period) {
  if (period < kMinPeriod || period > kMaxPeriod) return false;
  periodUs_.store(period.count(), std::memory_order_relaxed);
  return true;
}

void CycleSource::Start() {
  std::lock_guard control(controlMutex_);
  if (running_) return;
  CycleClock::Shared().Add(*this);
  running_ = true;
}

void CycleSource::Stop() {
  std::lock_guard control(controlMutex_);
  if (!running_) return;
  CycleClock::Shared().Remove(*this);
  running_ = false;
}

bool CycleSource::Running() const {
  std::lock_guard control(controlMutex_);
  return running_;
}

bool CycleSource::Step(std::uint32_t count) {
  std::lock_guard control(controlMutex_);
  if (running_) return false;
  for (std::uint32_t i = 0; i < count; ++i) RunCycle();
  return true;
}

}  // namespace sim
