#pragma once
// The driver's cycle work of one network timed with and without a feature in
// use (the benchmark's argument is how many of it), printed as a ratio after
// the runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>

#include "QuietDevices.h"

namespace bench_support {

class CycleTimes {
 public:
  // Runs the benchmark's iterations as cycles of `devices` and keeps their
  // time per cycle under the benchmark's argument.
  void Run(benchmark::State& state, QuietDevices& devices) {
    const std::uint16_t before = devices.LastPDOIdx();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) devices.RunCycle();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (devices.LastPDOIdx() == before && state.iterations() > 0) state.SkipWithError("no input cycle ran");
    const double us =
        std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(state.iterations());
    state.counters["us_per_cycle"] = us;
    usPerCycle_[state.range(0)] = us;
  }

  // "per-cycle work with <count> <what> / without: ratio (us / us)".
  void PrintRatio(std::int64_t count, const char* what) const {
    const auto with = usPerCycle_.find(count);
    const auto without = usPerCycle_.find(0);
    if (with == usPerCycle_.end() || without == usPerCycle_.end() || without->second <= 0) return;
    std::printf("per-cycle work with %lld %s / without: %.2f (%.3f us / %.3f us)\n", static_cast<long long>(count),
                what, with->second / without->second, with->second, without->second);
  }

 private:
  std::map<std::int64_t, double> usPerCycle_;
};

}  // namespace bench_support
