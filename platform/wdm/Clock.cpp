#include "Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "Level.h"

namespace wdm {
namespace {
std::atomic<std::uint32_t> millisecondOffset{0};
constexpr std::int64_t kRunning = -1;
std::atomic<std::int64_t> frozenMilliseconds{kRunning};

std::int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::uint32_t Clock::Milliseconds() {
  const std::int64_t frozen = frozenMilliseconds.load(std::memory_order_relaxed);
  const std::int64_t base = frozen != kRunning ? frozen : MonotonicNanoseconds() / 1000000;
  return static_cast<std::uint32_t>(base) + millisecondOffset.load(std::memory_order_relaxed);
}

void Clock::SetMillisecondOffset(std::uint32_t offset) { millisecondOffset.store(offset, std::memory_order_relaxed); }

void Clock::FreezeMilliseconds() {
  frozenMilliseconds.store(MonotonicNanoseconds() / 1000000, std::memory_order_relaxed);
}

void Clock::ThawMilliseconds() { frozenMilliseconds.store(kRunning, std::memory_order_relaxed); }

std::int64_t Clock::PerformanceCounter() { return MonotonicNanoseconds(); }
std::int64_t Clock::PerformanceFrequency() { return 1000000000; }
std::int64_t Clock::MicrosecondsSince(std::int64_t stamp) {
  return (PerformanceCounter() - stamp) * 1000000 / PerformanceFrequency();
}

void Clock::StallMicroseconds(std::uint32_t microseconds) {
  const std::int64_t end = MonotonicNanoseconds() + std::int64_t{microseconds} * 1000;
  while (MonotonicNanoseconds() < end) {
  }
}

void Clock::YieldProcessor() { std::this_thread::yield(); }

void Clock::SleepMilliseconds(std::uint32_t milliseconds) {
  AssertPassiveLevel("sleep");
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace wdm
