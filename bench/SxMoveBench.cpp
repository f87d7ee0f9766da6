// A single-axis move command from the library's export to the board's
// answer (ecmSxMot_MoveStart: frame, busy test, router, sender, driver,
// firmware, move-busy confirmation) next to a board-command echo through
// the same sender, driver and firmware, on a simulated board served in this
// process with its network in OP and the axis's servo on. The move case
// reports its time as a multiple of an echo timed in the same rounds
// ("x_echo").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "DspCmdSender.h"
#include "EmbeddedHost.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace {

constexpr std::uint16_t kEchoCode = 9001;  // a code the firmware does not serve otherwise
constexpr int kAxis = 0;

// The library on the default board, network 0 configured and in OP, axis 0's servo on.
class MotionRig {
 public:
  MotionRig() : host_(std::make_unique<fixtures::EmbeddedHost>()) {
    host_->Board(0).Commands().Register(kEchoCode, [](const sim::FirmwareCommand& command) {
      return sim::CommandReply::AtOnce(sim::Answer::Completed(0, command.payload));
    });
    CWdmMgr& mgr = vexo::WdmMgr();
    int err = 0, count = 0;
    ready_ = mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()) && mgr.OpenDevices(&err, &count) &&
             fixtures::WaitUntil([] {
                 const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(0, nullptr);
                 return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
             });
    if (!ready_) return;
    const auto path = host_->Root() / "bench.vxc";
    sim::WriteVxcFile(path, sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
    ready_ = ecCfgFile_Download(path.c_str(), 0, 0, &err) == 1 && ecNet_SetAlState(0, 8, &err) > 0 &&
             fixtures::WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8; }) &&
             ecmSxCtl_SetSvon(0, kAxis, 1, &err) > 0 &&
             fixtures::WaitUntil([] { return ecmSxCtl_GetSvon(0, kAxis, nullptr) == 1; });
  }
  ~MotionRig() {
    vexo::WdmMgr().CloseDevices();
    host_.reset();
  }
  bool Ready() const { return ready_; }

 private:
  std::unique_ptr<fixtures::EmbeddedHost> host_;
  bool ready_ = false;
};

// Made by main before the benchmarks run and ended before main returns,
// while the library's process-wide objects still stand.
MotionRig* g_rig = nullptr;
MotionRig& Rig() { return *g_rig; }

bool EchoOnce() {
  std::uint32_t payload = 0x12345678;
  int err = 0;
  return vexo::_ecGn_SendDspCmd(0, vexo::kDspTargetNet, kEchoCode, sizeof payload, &payload, &err) > 0 && err == 0;
}

void BoardCommandEcho(benchmark::State& state) {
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
    MotionRig rig;
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    g_rig = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
