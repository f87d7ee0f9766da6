// The driver's per-cycle work of one network with 16 input-capture
// channels capturing, next to the same cycle without channels (the cycle
// of InputCycleBench). The channels are a realistic mix: each records four
// 8-byte items (a 32-byte record) every cycle; half start on a level
// condition of the image, half on one of two enabled common triggers (one
// condition, one timer), all with a stop condition that stays unmet. The
// queues are deep enough never to fill during a run, so every cycle
// captures 16 records. Reported as microseconds per cycle
// ("us_per_cycle"), then the ratio of the two.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "CycleTimes.h"
#include "QuietDevices.h"
#include "VexoEcatRecords.h"

namespace {

using bench_support::QuietDevices;

constexpr int kChannels = 16;
constexpr std::int64_t kCycles = 50000;
constexpr std::uint32_t kDepth = 65536;  // more than kCycles

bench_support::CycleTimes cycleTimes;  // by channel count

std::uint64_t SendFor(QuietDevices& devices, WdmReqCode code, std::initializer_list<std::uint64_t> slots) {
  WdmReqBlock block{};
  block.SetReqCode(code);
  std::size_t slot = 2;
  for (const std::uint64_t value : slots) block.Slot[slot++] = value;  // slot 1: network 0
  const std::vector<std::uint8_t> reply = devices.Request(block);
  std::int32_t result;
  std::uint64_t handle;
  std::memcpy(&result, reply.data(), sizeof result);
  std::memcpy(&handle, reply.data() + 4, sizeof handle);
  if (result != 0) std::fprintf(stderr, "request %d failed: %d\n", static_cast<int>(code), result);
  return handle;
}

std::uint64_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

void AddChannels(QuietDevices& devices) {
  TEcInQueTrgCfg condition{};
  condition.TrgMode = 3;
  condition.TrgLevelType = 2;  // at least 0: met on the quiet board's image
  condition.TrgDataPdoPos = 40;
  condition.TrgDataSize = 4;
  TEcInQueTrgCfg timer{};
  timer.TrgMode = 2;
  timer.TrgRefVal = 1;
  TEcInQueTrgCfg neverStop = condition;
  neverStop.TrgLevelType = 3;  // below 0: never
  const std::uint64_t commons[2] = {SendFor(devices, WdmReqCode::InQue_AddCommonTrg, {Address(&condition)}),
                                    SendFor(devices, WdmReqCode::InQue_AddCommonTrg, {Address(&timer)})};
  for (const std::uint64_t common : commons) SendFor(devices, WdmReqCode::InQue_EnableCommonTrg, {common, 1});

  for (int i = 0; i < kChannels; ++i) {
    const auto base = static_cast<std::uint16_t>(64 * i);
    const TEcInQueDataDesc items[4] = {{base, 8}, {static_cast<std::uint16_t>(base + 16), 8},
                                       {static_cast<std::uint16_t>(base + 32), 8}, {1024, 8}};
    const std::uint64_t channel =
        SendFor(devices, WdmReqCode::InQue_AddChannel, {Address(items), 4, kDepth, 0});
    TEcInQueTrgCfg start = condition;
    if (i % 2 == 1) {
      start = TEcInQueTrgCfg{};
      start.TrgMode = 1;
      start.CommonTrgHandle = static_cast<std::int64_t>(commons[(i / 2) % 2]);
    }
    SendFor(devices, WdmReqCode::InQue_SetStaTrgEnv, {channel, Address(&start)});
    SendFor(devices, WdmReqCode::InQue_SetStopTrgEnv, {channel, Address(&neverStop)});
    SendFor(devices, WdmReqCode::InQue_StartChannel, {channel, 1});
  }
}

void OneNetworkCycle(benchmark::State& state) {
  QuietDevices devices(1, 1, 0);
  if (state.range(0) != 0) AddChannels(devices);
  cycleTimes.Run(state, devices);
}

BENCHMARK(OneNetworkCycle)->ArgName("channels")->Arg(0)->Arg(kChannels)->Iterations(kCycles)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cycleTimes.PrintRatio(kChannels, "capture channels");
  return 0;
}
