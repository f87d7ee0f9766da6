#include "firmware/CycleSource.h"

#include <utility>

namespace sim {

namespace {

// A free-running source that falls this many cycles behind (a stalled
// machine) starts afresh from now instead of running the missed cycles in a
// burst.
constexpr int kMaxCyclesBehind = 4;

}  // namespace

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
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(wakeMutex_);
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void CycleSource::Stop() {
  std::lock_guard control(controlMutex_);
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(wakeMutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool CycleSource::Running() const {
  std::lock_guard control(controlMutex_);
  return thread_.joinable();
}

bool CycleSource::Step(std::uint32_t count) {
  std::lock_guard control(controlMutex_);
  if (thread_.joinable()) return false;
  for (std::uint32_t i = 0; i < count; ++i) RunCycle();
  return true;
}

void CycleSource::Run() {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + Period();
  std::unique_lock lock(wakeMutex_);
  for (;;) {
    if (wake_.wait_until(lock, deadline, [this] { return stop_; })) return;
    lock.unlock();
    RunCycle();
    const auto period = Period();
    deadline += period;
    if (const auto now = Clock::now(); now > deadline + kMaxCyclesBehind * period) deadline = now + period;
    lock.lock();
  }
}

}  // namespace sim
