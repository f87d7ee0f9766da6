#pragma once
// The rig a motion benchmark runs on, and the board-command echo its export
// is measured against; included by one benchmark program each.

#include <benchmark/benchmark.h>

#include "MotionRig.h"

namespace bench_rig {

// Made by main before the benchmarks run and ended before main returns,
// while the library's process-wide objects still stand.
inline MotionRig* g_rig = nullptr;
inline MotionRig& Rig() { return *g_rig; }

inline void BoardCommandEcho(benchmark::State& state) {
  if (!Rig().Ready()) {
    state.SkipWithError("the board did not come up");
    return;
  }
  for (auto _ : state) {
    if (!EchoOnce()) {
      state.SkipWithError("echo failed");
      break;
    }
  }
}
BENCHMARK(BoardCommandEcho)->UseRealTime();

}  // namespace bench_rig
