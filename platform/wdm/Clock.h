#pragma once
// Clocks of the driver: the 32-bit millisecond clock (time since system
// start, wrapping modulo 2^32), the high-resolution counter for time stamps,
// busy stalls of a few microseconds, and waits.
//
// Tests may shift the millisecond clock by an offset to run it across the
// 32-bit wrap, and stop it to move it only by that offset.

#include <cstdint>

namespace wdm {

class Clock {
 public:
  static std::uint32_t Milliseconds();
  // Milliseconds passed since `start`, modulo 2^32.
  static std::uint32_t ElapsedMs(std::uint32_t start) { return Milliseconds() - start; }
  static bool HasElapsed(std::uint32_t start, std::uint32_t limitMs) { return ElapsedMs(start) >= limitMs; }

  // Added to every Milliseconds() reading (tests: wrap-around).
  static void SetMillisecondOffset(std::uint32_t offset);
  // Tests: the millisecond clock stands at its present reading until
  // ThawMilliseconds; meanwhile only the offset moves it, so every time
  // limit of the driver passes exactly when the test says.
  static void FreezeMilliseconds();
  static void ThawMilliseconds();

  static std::int64_t PerformanceCounter();
  static std::int64_t PerformanceFrequency();
  // Microseconds since a performance-counter stamp.
  static std::int64_t MicrosecondsSince(std::int64_t stamp);

  // Busy-waits (no sleep; allowed at raised level).
  static void StallMicroseconds(std::uint32_t microseconds);
  // One turn of a poll loop: a spin hint at first, the processor given to
  // other threads once the poll has gone on for a while (a thread of the
  // real-time class sleeps a little each turn instead).
  static void YieldProcessor();
  // Sleeps; only at passive level.
  static void SleepMilliseconds(std::uint32_t milliseconds);
};

}  // namespace wdm
