/*
 * Reads the kernel clocks and turns them into the tick, counter and calendar forms that callers
 * expect. Tick counts are the monotonic clock plus one process-wide offset, which ScopedTickCount
 * replaces and later puts back; the performance counter and the wall clock ignore that offset.
 * Begun timer periods are tallied per value under one mutex, while both calendar functions go
 * through LocalCalendar, which holds another during the conversion.
 */
#include "Clock.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "ForkSafeLock.h"

namespace win {
namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

std::atomic<DWORD> g_tickOffset{0};

// Maps each period value to its number of open begins. An entry is erased when its count falls to
// zero, so a stored count is at least 1.
struct TimerPeriods {
  ForkSafeMutex lock{kTimerPeriodsLock};
  std::map<UINT, int> outstanding;
};

TimerPeriods& Periods() {
  // Never destroyed: threads may still end their periods while the process
  // exits. Built in static storage rather than on the heap, so that a
  // library unloaded with dlclose, its periods ended, leaves no memory behind.
  alignas(TimerPeriods) static std::byte storage[sizeof(TimerPeriods)];
  static TimerPeriods* const periods = new (storage) TimerPeriods;
  return *periods;
}

std::int64_t ReadClock(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Taken around every conversion to local time (see Clock.h).
constinit ForkSafeMutex g_localTimeLock{kLocalTimeLock};

std::optional<tm> LocalCalendar(std::int64_t seconds) {
  const auto wanted = static_cast<time_t>(seconds);
  // A time_t narrower than 64 bits would cut the value to a different moment; comparing it with
  // the original refuses such a time.
  if (wanted != seconds) return std::nullopt;
  std::lock_guard guard(g_localTimeLock);
  tm local{};
  if (::localtime_r(&wanted, &local) == nullptr) return std::nullopt;
  return local;
}

DWORD RawTickCount() {
  // The cast keeps only the low 32 bits: 4294967301 ms reads as 5.
  return static_cast<DWORD>(static_cast<std::uint64_t>(ReadClock(CLOCK_MONOTONIC)) / 1'000'000);
}

}  // namespace

DWORD timeGetTime() { return RawTickCount() + g_tickOffset.load(std::memory_order_relaxed); }

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
  if (caps == nullptr || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
  if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
  auto& periods = Periods();
  std::lock_guard guard(periods.lock);
  ++periods.outstanding[period];
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  auto& periods = Periods();
  std::lock_guard guard(periods.lock);
  auto it = periods.outstanding.find(period);
  // This also covers values out of range, since timeBeginPeriod never stores one.
  if (it == periods.outstanding.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) periods.outstanding.erase(it);
  return TIMERR_NOERROR;
}

int OutstandingTimerPeriods() {
  auto& periods = Periods();
  std::lock_guard guard(periods.lock);
  int total = 0;
  for (const auto& [period, count] : periods.outstanding) total += count;
  return total;
}

int OutstandingTimerPeriods(UINT period) {
  auto& periods = Periods();
  std::lock_guard guard(periods.lock);
  auto it = periods.outstanding.find(period);
  return it == periods.outstanding.end() ? 0 : it->second;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return kFalse;
  count->QuadPart = ReadClock(CLOCK_MONOTONIC);
  return kTrue;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return kFalse;
  frequency->QuadPart = 1'000'000'000;
  return kTrue;
}

bool EpochSecondsToLocalTime(std::int64_t seconds, SYSTEMTIME* time) {
  if (time == nullptr) return false;
  const auto converted = LocalCalendar(seconds);
  if (!converted) return false;
  const tm& local = *converted;
  // The C library counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become
  // 2024 and 1.
  time->wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  time->wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  time->wDay = static_cast<std::uint16_t>(local.tm_mday);
  time->wHour = static_cast<std::uint16_t>(local.tm_hour);
  time->wMinute = static_cast<std::uint16_t>(local.tm_min);
  // A leap second (60) is folded into 59, as Windows never reports one.
  time->wSecond = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time->wMilliseconds = 0;
  return true;
}

void GetLocalTime(SYSTEMTIME* time) {
  if (time == nullptr) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (!EpochSecondsToLocalTime(now.tv_sec, time)) *time = SYSTEMTIME{};
  // Must come after the conversion, which sets the milliseconds to 0; 987654321 ns gives 987.
  time->wMilliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1'000'000);
}

void Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void SetTickOffset(DWORD offset) { g_tickOffset.store(offset, std::memory_order_relaxed); }

DWORD TickOffset() { return g_tickOffset.load(std::memory_order_relaxed); }

ScopedTickCount::ScopedTickCount(DWORD now) : savedOffset_(TickOffset()) {
  // Unsigned arithmetic lets the offset wrap. With now 5 and a raw count of 1000 it is 4294966301;
  // when the raw count reaches 1010, timeGetTime wraps round to 15.
  SetTickOffset(now - RawTickCount());
}

// Nested scopes must end in reverse order of construction, since each puts back the offset it
// found.
ScopedTickCount::~ScopedTickCount() { SetTickOffset(savedOffset_); }

}  // namespace win
