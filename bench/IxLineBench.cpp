// A line move's command from the library's export to the board's answer
// (ecmIxMot_LineStart on a map of two axes: frame, map lookup, payload,
// router, sender, driver, firmware's path start) next to a board-command
// echo through the same sender, driver and firmware, on a simulated board
// served in this process with its network in OP and both axes' servos on.
// The line case reports its time as a multiple of an echo timed in the
// same rounds ("x_echo").

#include <benchmark/benchmark.h>

#include <chrono>

#include "MotionEchoBench.h"

namespace {

using bench_rig::EchoOnce;
using bench_rig::g_rig;
using bench_rig::Rig;
using bench_rig::MotionRig;
constexpr int kMap = 0;

// Each round also times one echo while the axis settles, so that the ratio
// compares both under the same load of the machine.
void IxLineStartExport(benchmark::State& state) {
  if (!Rig().Ready()) {
    state.SkipWithError("the board did not come up");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration moving{}, echoing{};
  for (auto _ : state) {
    const auto start = Clock::now();
    int err = 0;
    // A line of no length: the board takes it and the axes show it for a cycle.
    const double distances[2] = {0.0, 0.0};
    const int index = ecmIxMot_LineStart(0, kMap, distances, &err);
    moving += Clock::now() - start;
    if (index <= 0 || err != 0) {
      state.SkipWithError("line refused");
      break;
    }
    state.PauseTiming();
    const auto echoStart = Clock::now();
    const bool echoed = EchoOnce();
    echoing += Clock::now() - echoStart;
    fixtures::WaitUntil([] { return ecmIxSt_IsBusy(0, kMap, nullptr) == 0; });
    state.ResumeTiming();
    if (!echoed) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  if (echoing.count() > 0) {
    state.counters["x_echo"] = std::chrono::duration<double>(moving).count() / std::chrono::duration<double>(echoing).count();
  }
}
BENCHMARK(IxLineStartExport)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    MotionRig rig{0, 1};
    const int axes[2] = {0, 1};
    int err = 0;
    if (rig.Ready() && ecmIxCfg_MapAxes(0, kMap, 2, axes, &err) == 0) return 1;
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    g_rig = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
