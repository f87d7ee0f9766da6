// The list-motion feeder: queued commands per second that one feeder pass
// moves from this process's host queue to the board's list (each one a
// board command through the sender, driver and firmware's list routing),
// next to the board-command echo rate through the same path, on a simulated
// board served in this process. The feeder case reports both rates and the
// feeder's time per command as a multiple of an echo timed in the same
// rounds ("x_echo").

#include <benchmark/benchmark.h>

#include <chrono>

#include "MotionEchoBench.h"
#include "coord/LmChannel.h"

namespace {

using bench_rig::EchoOnce;
using bench_rig::g_rig;
using bench_rig::Rig;
using bench_rig::MotionRig;
using Clock = std::chrono::steady_clock;

constexpr int kLm = 0;
constexpr int kBatch = 1000;     // commands queued before each pass
constexpr int kEchoesPerRound = 100;

void LmFeederPass(benchmark::State& state) {
  if (!Rig().Ready()) {
    state.SkipWithError("the board did not come up");
    return;
  }
  Clock::duration feeding{}, echoing{};
  std::int64_t moved = 0, echoes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int err = 0;
    // The board's list is emptied (nothing runs, the list is not started),
    // the host queue filled with delay steps.
    bool ready = ecmLmCtl_ClearQue(0, kLm, &err) == 1;
    for (int i = 0; ready && i < kBatch; ++i) ready = ecmLmCmd_Delay(0, kLm, 1, &err) == 1;
    if (!ready) {
      state.SkipWithError("queueing failed");
      break;
    }
    state.ResumeTiming();
    const auto start = Clock::now();
    vexo::_ecmLm_FlushCmdList(0, kLm);
    feeding += Clock::now() - start;
    state.PauseTiming();
    const std::size_t left = vexo::_ecmLm_QueuedCount(0, kLm);
    moved += kBatch - static_cast<std::int64_t>(left);
    const auto echoStart = Clock::now();
    for (int i = 0; i < kEchoesPerRound; ++i) {
      if (!EchoOnce()) {
        state.SkipWithError("echo failed");
        break;
      }
    }
    echoing += Clock::now() - echoStart;
    echoes += kEchoesPerRound;
    state.ResumeTiming();
    if (left != 0) {
      state.SkipWithError("the board refused commands");
      break;
    }
  }
  const double feedSeconds = std::chrono::duration<double>(feeding).count();
  const double echoSeconds = std::chrono::duration<double>(echoing).count();
  if (feedSeconds > 0 && echoSeconds > 0 && moved > 0) {
    state.counters["fed_per_s"] = static_cast<double>(moved) / feedSeconds;
    state.counters["echo_per_s"] = static_cast<double>(echoes) / echoSeconds;
    state.counters["x_echo"] = (feedSeconds / static_cast<double>(moved)) / (echoSeconds / static_cast<double>(echoes));
  }
}
BENCHMARK(LmFeederPass)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    MotionRig rig{0};
    int err = 0;
    if (rig.Ready()) {
      rig.Board().ListMotion(0).SetCapacity(kBatch);
      if (ecmLmCtl_Begin(0, kLm, 0b1, 0, &err) != 1) return 1;
    }
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    g_rig = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
