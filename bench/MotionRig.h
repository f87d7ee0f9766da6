#pragma once
// The library on the default simulated board served in this process,
// network 0 configured and in OP and the given axes' servos on, with a
// board-command echo through the same sender, driver and firmware: the
// rig of the motion benchmarks.

#include <chrono>
#include <cstdint>
#include <initializer_list>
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

namespace bench_rig {

inline constexpr std::uint16_t kEchoCode = 9001;  // a code the firmware does not serve otherwise

class MotionRig {
 public:
  explicit MotionRig(std::initializer_list<int> axes) : host_(std::make_unique<fixtures::EmbeddedHost>()) {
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
             fixtures::WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8; });
    for (int axis : axes) {
      ready_ = ready_ && ecmSxCtl_SetSvon(0, axis, 1, &err) > 0 &&
               fixtures::WaitUntil([axis] { return ecmSxCtl_GetSvon(0, axis, nullptr) == 1; });
    }
  }
  ~MotionRig() {
    vexo::WdmMgr().CloseDevices();
    host_.reset();
  }
  bool Ready() const { return ready_; }
  sim::SimulatedBoard& Board() { return host_->Board(0); }

 private:
  std::unique_ptr<fixtures::EmbeddedHost> host_;
  bool ready_ = false;
};

inline bool EchoOnce() {
  std::uint32_t payload = 0x12345678;
  int err = 0;
  return vexo::_ecGn_SendDspCmd(0, vexo::kDspTargetNet, kEchoCode, sizeof payload, &payload, &err) > 0 && err == 0;
}

}  // namespace bench_rig
