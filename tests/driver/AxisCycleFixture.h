#pragma once
// Stepped cycles of network 0 in OP with a cycle time of 1 ms (a mark's
// 20 ms are 20 cycles) and axis kAxis configured, its status record at an
// odd offset: the move-pending marks and the motion states the axes read.

#include <cstring>

#include "CycleFixture.h"
#include "EcmAxisInfo.h"

namespace drivertest {

class AxisCycleFixture : public CycleFixture {
 protected:
  static constexpr unsigned kAxis = 3;
  static constexpr std::uint16_t kStatusOffset = 101;  // records may start at any byte

  void SetUp() override {
    CycleFixture::SetUp();
    Network(0, 8);
    Bytes netCfg(76, 0);
    const std::uint32_t cycTime = 1000;
    std::memcpy(netCfg.data() + 4, &cycTime, sizeof cycTime);
    Send(Cmd(3).Payload(netCfg));
    ASSERT_EQ(vexo::LoadShared(Ctx(0).CycTime), 1000u);
    ConfigureAxis(kAxis, kStatusOffset);
    ASSERT_TRUE(Cycle(0));
  }
  void ConfigureAxis(unsigned axis, std::uint16_t statusOffset) {
    TEcmAxisInfo& info = Ctx(0).AxisTbl[axis];
    vexo::SetBits(info.Flags, vexo::AxisFlags::kConfigured);
    vexo::StoreShared(info.StsOfs, statusOffset);
  }
  bool Pending(unsigned axis = kAxis) {
    return vexo::TestBits(Ctx(0).AxisTbl[axis].Flags, vexo::AxisFlags::kMovePending);
  }
};

}  // namespace drivertest
