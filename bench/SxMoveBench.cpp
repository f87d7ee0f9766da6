// A single-axis move command from the library's export to the board's
// answer (ecmSxMot_MoveStart: frame, busy test, router, sender, driver,
// firmware, move-busy confirmation) next to a board-command echo through
// the same sender, driver and firmware, on a simulated board served in this
// process with its network in OP and the axis's servo on. The move case
// reports its time as a multiple of an echo timed in the same rounds
// ("x_echo").

#include <benchmark/benchmark.h>

#include <chrono>

#include "MotionEchoBench.h"

namespace {

using bench_rig::EchoOnce;
using bench_rig::g_rig;
using bench_rig::Rig;
using bench_rig::MotionRig;
constexpr int kAxis = 0;

// Each round also times one echo while the axis settles, so that the ratio
// compares both under the same load of the machine.
void SxMoveStartExport(benchmark::State& state) {
  if (!Rig().Ready()) {
    state.SkipWithError("the board did not come up");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration moving{}, echoing{};
  for (auto _ : state) {
    const auto start = Clock::now();
    int err = 0;
    // A move of no distance: the board takes it and the axis shows it for a cycle.
    const int index = ecmSxMot_MoveStart(0, kAxis, 0.0, &err);
    moving += Clock::now() - start;
    if (index <= 0 || err != 0) {
      state.SkipWithError("move refused");
      break;
    }
    state.PauseTiming();
    const auto echoStart = Clock::now();
    const bool echoed = EchoOnce();
    echoing += Clock::now() - echoStart;
    fixtures::WaitUntil([] { return ecmSxSt_IsBusy(0, kAxis, nullptr) == 0; });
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
BENCHMARK(SxMoveStartExport)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    MotionRig rig{kAxis};
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    g_rig = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
