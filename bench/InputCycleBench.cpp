// The driver's per-cycle work in isolation: the DPC run of a cycle interrupt
// (input and output transfers started in OP) and the run of the finished
// transfers (the input cycle: copy, `LastPDOIdx`, move-pending marks, copy
// into `InPDOImage`, the release pass over the tracked commands, the
// per-cycle services; the output completion). The board is plain memory
// whose DMA channels finish at once and never interrupt, so only the
// driver's own work is timed. One network, then eight (four two-port
// boards), with 0, 100 and 1000 tracked board commands per network.
// Reported as microseconds per cycle of all networks ("us_per_cycle").

#include <benchmark/benchmark.h>

#include <chrono>

#include "QuietDevices.h"

namespace {

using bench_support::QuietDevices;

void PerCycle(benchmark::State& state, int boards, int netsPerBoard) {
  QuietDevices devices(boards, netsPerBoard, static_cast<int>(state.range(0)));
  const std::uint16_t before = devices.LastPDOIdx();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) devices.RunCycle();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (devices.LastPDOIdx() == before && state.iterations() > 0) state.SkipWithError("no input cycle ran");
  state.counters["us_per_cycle"] =
      std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(state.iterations());
}

void OneNetwork(benchmark::State& state) { PerCycle(state, 1, 1); }
void EightNetworks(benchmark::State& state) { PerCycle(state, 4, 2); }

BENCHMARK(OneNetwork)->Arg(0)->Arg(100)->Arg(1000)->UseRealTime();
BENCHMARK(EightNetworks)->Arg(0)->Arg(100)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
