/*
 * Feeds the current clock reading to the wrap-aware timeout test and returns its result as an int.
 */
#include "TickMath.h"

#include "Clock.h"

namespace vexo {

int _ecUtl_IsTimeOut(std::uint32_t startMs, std::uint32_t limitMs) {
    return HasTimedOut(startMs, win::timeGetTime(), limitMs) ? 1 : 0;
}

}  // namespace vexo
