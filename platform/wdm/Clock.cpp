#include "Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "Level.h"
#include "RaisedThreads.h"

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

void Clock::YieldProcessor() {
  // A poll loop's first microseconds only need the spin hint: the wait is
  // usually for another processor, and a system call per turn would cost
  // more than the wait. A poll that goes on longer gives the processor to
  // other threads each turn, for a machine with more threads than
  // processors. A turn that follows the last one closely continues its poll.
  // A thread in the real-time class would give the processor to no normal
  // thread that way: it sleeps a little each turn instead, so that it never
  // holds a processor through a long wait.
  constexpr std::int64_t kSameLoopNs = 5'000;
  constexpr std::int64_t kSpinNs = 50'000;
  constexpr std::chrono::microseconds kRealTimeTurn{20};
  thread_local std::int64_t pollSince = 0;
  thread_local std::int64_t lastTurn = 0;
  const std::int64_t now = MonotonicNanoseconds();
  if (now - lastTurn > kSameLoopNs) pollSince = now;
  lastTurn = now;
  if (now - pollSince >= kSpinNs) {
    if (InRealTimeClass()) {
      std::this_thread::sleep_for(kRealTimeTurn);
    } else {
      std::this_thread::yield();
    }
    lastTurn = MonotonicNanoseconds();
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void Clock::SleepMilliseconds(std::uint32_t milliseconds) {
  AssertPassiveLevel("sleep");
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace wdm
