#pragma once
// Clocks, sleeps and the process id, under the Windows names the library
// calls them by.
//
// timeGetTime counts milliseconds of CLOCK_MONOTONIC, which is the same for
// every process on the machine, so a value stored in shared memory by one
// process can be compared with the clock of another. It wraps after about
// 49.7 days like its Windows namesake. Linux has no global timer resolution:
// timeBeginPeriod/timeEndPeriod only check their argument and keep count, so
// that tests can see every period that was begun also ended.
//
// The C library converts to local time under a lock of its own, which a
// forked child inherits as it stood: a child forked while another thread was
// converting would wait on it for ever. Every conversion here is made under
// one of the fork-safe locks (ForkSafeLock.h), so that none is under way
// while the process forks.

#include <cstdint>

#include "WinTypes.h"

namespace win {

using MMRESULT = UINT;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};

struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;      // 1-12
  std::uint16_t wDayOfWeek;  // 0 = Sunday
  std::uint16_t wDay;        // 1-31
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

struct LARGE_INTEGER {
  std::int64_t QuadPart;
};

// Milliseconds of the system-wide monotonic clock, truncated to 32 bits, plus
// the process's test offset (see ScopedTickCount).
DWORD timeGetTime();

// Reports {1, 1000000}. Fails when caps is null or size is too small.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
// Fails for a period outside the caps; otherwise counts the period as begun.
MMRESULT timeBeginPeriod(UINT period);
// Fails when no begun period of that value is outstanding.
MMRESULT timeEndPeriod(UINT period);

// Nanoseconds of CLOCK_MONOTONIC; the frequency is 1e9. Fail on null.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// The local wall-clock time (CLOCK_REALTIME in the process's time zone).
// Nothing is written when time is null.
void GetLocalTime(SYSTEMTIME* time);

// The local calendar time of `seconds` since the epoch (a file's time, say),
// with no milliseconds. False, with nothing written, when time is null or
// the time cannot be converted.
bool EpochSecondsToLocalTime(std::int64_t seconds, SYSTEMTIME* time);

// Sleeps at least ms milliseconds; 0 gives up the rest of the time slice.
void Sleep(DWORD ms);

DWORD GetCurrentProcessId();

// Timer periods begun and not yet ended in this process: all of them, or
// those of one value.
int OutstandingTimerPeriods();
int OutstandingTimerPeriods(UINT period);

// Shifts timeGetTime for the whole process by a wrapping offset. Tests use it
// for the 32-bit wrap and for a machine that started moments ago.
void SetTickOffset(DWORD offset);
DWORD TickOffset();

// Makes timeGetTime read `now` at construction and count on from there;
// restores the previous offset at the end of the scope.
class ScopedTickCount {
 public:
  explicit ScopedTickCount(DWORD now);
  ~ScopedTickCount();
  ScopedTickCount(const ScopedTickCount&) = delete;
  ScopedTickCount& operator=(const ScopedTickCount&) = delete;

 private:
  DWORD savedOffset_;
};

}  // namespace win
