#pragma once
// Wrap-aware arithmetic on the millisecond clock and on free-running
// counters, used by every wait of the library.

#include <cstdint>

namespace vexo {

// later - earlier modulo 2^32: a counter that wrapped once between the two
// readings still gives the true distance.
constexpr std::uint32_t _ecUtl_GetCntDiff32(std::uint32_t earlier, std::uint32_t later) {
    return later - earlier;
}

// later - earlier modulo 65536, as 0-65535.
constexpr std::uint16_t _ecUtl_GetCntDiff16(std::uint16_t earlier, std::uint16_t later) {
    return static_cast<std::uint16_t>(later - earlier);
}

// True when more than `limitMs` has passed since `startMs` (both timeGetTime
// values), also across the clock's 32-bit wrap.
constexpr bool HasTimedOut(std::uint32_t startMs, std::uint32_t nowMs, std::uint32_t limitMs) {
    return _ecUtl_GetCntDiff32(startMs, nowMs) > limitMs;
}

// 1 when more than `limitMs` has passed since `startMs`, else 0.
int _ecUtl_IsTimeOut(std::uint32_t startMs, std::uint32_t limitMs);

}  // namespace vexo
