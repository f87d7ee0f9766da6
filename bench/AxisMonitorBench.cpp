// The driver's per-cycle work of one network with 8 torque and deviation
// monitors sampling, next to the same cycle without monitors (the cycle of
// InputCycleBench). Each monitored axis has a status record with torque
// and the servo on, moving at constant speed, so every cycle updates three
// sections of each monitor. Reported as microseconds per cycle
// ("us_per_cycle"), then the ratio of the two.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "EcmAxisStatus.h"
#include "CycleTimes.h"
#include "QuietDevices.h"
#include "VexoEcatRecords.h"

namespace {

using bench_support::QuietDevices;

constexpr int kMonitors = 8;
constexpr std::int64_t kCycles = 50000;
constexpr std::uint16_t kFirstRecord = 100;
constexpr std::uint32_t kInputBytes = 512;  // the records and more

bench_support::CycleTimes cycleTimes;  // by monitor count

void Send(QuietDevices& devices, WdmReqCode code, std::initializer_list<std::uint64_t> slots) {
  WdmReqBlock block{};
  block.SetReqCode(code);
  std::size_t slot = 2;
  for (const std::uint64_t value : slots) block.Slot[slot++] = value;  // slot 1: network 0
  const std::vector<std::uint8_t> reply = devices.Request(block);
  std::int32_t result;
  std::memcpy(&result, reply.data(), sizeof result);
  if (result != 0) std::fprintf(stderr, "request %d failed: %d\n", static_cast<int>(code), result);
}

// Status records of the axes in the board's input image, each with its
// own torque and deviation.
bool WriteRecords(QuietDevices& devices, vexo::VexoECATDevice& device) {
  device.NetCtxt(0).InPDOSize = kInputBytes;
  devices.RunCycle();  // starts the input transfer, so its buffer is known
  for (int axis = 0; axis < kMonitors; ++axis) {
    const auto offset = static_cast<std::uint16_t>(kFirstRecord + axis * sizeof(TEcmAxisStatus));
    TEcmAxisStatus record{};
    record.RecType = 3;
    record.Mst = 1;
    record.Flg = vexo::AxisSts::kFlgServoOn;
    record.CmdCnt = 100000 + axis * 7;
    record.FbkCnt = 100000 - axis * 11;
    record.Torq = static_cast<std::int16_t>(axis % 2 == 0 ? 350 + axis : -420 - axis);
    if (!devices.WriteInputDma(offset, &record, sizeof record)) return false;
    device.NetCtxt(0).AxisTbl[axis].StsOfs = offset;
  }
  return true;
}

void OneNetworkCycle(benchmark::State& state) {
  QuietDevices devices(1, 1, 0);
  vexo::VexoECATDevice& device = devices.Device(0);
  if (!WriteRecords(devices, device)) {
    state.SkipWithError("no input buffer");
    return;
  }
  for (int axis = 0; axis < state.range(0); ++axis)
    Send(devices, WdmReqCode::MPMon_SetAxisEnable, {static_cast<std::uint64_t>(axis), 1});
  cycleTimes.Run(state, devices);
}

BENCHMARK(OneNetworkCycle)->ArgName("monitors")->Arg(0)->Arg(kMonitors)->Iterations(kCycles)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cycleTimes.PrintRatio(kMonitors, "axis monitors");
  return 0;
}
