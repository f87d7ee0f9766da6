#pragma once
// The library's ecNet_InQue_ exports against the real driver on a simulated
// board served in this process, with the board's cycles stepped by the
// test: before each cycle the test scripts the value that the network's
// analog-input slave reports in that cycle, and each step returns once the
// driver has run that cycle's capture. Every captured record can so be
// matched to the cycle it came from.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CaptureTriggers.h"
#include "EmbeddedHost.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"

namespace capture_test {

using Values = std::vector<std::uint32_t>;

inline constexpr int kNet = 0;
// The analog-input slave of the built-in board: 8 input bytes, the first
// four of which carry the scripted value.
inline constexpr std::size_t kSlave = 4;

using testing_support::NoTrigger;
using testing_support::OnCommon;
using testing_support::Timer;

// The 32-bit value at `position` is at least `reference`.
inline TEcInQueTrgCfg AtLeast(std::uint16_t position, std::int32_t reference) {
    return testing_support::LevelAt(static_cast<std::int16_t>(position), 2, reference);
}

class CaptureHostTest : public ::testing::Test {
 protected:
    void SetUp() override {
        host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{sim::DefaultBoardDescription()},
                                                         fixtures::Cycling::Stepped);
        CWdmMgr& mgr = vexo::WdmMgr();
        ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
        int err = 0, count = 0;
        ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
        // Inputs flow from SAFE-OP on once the host tables count as built.
        ASSERT_TRUE(Board().Network(kNet).RequestAlState(4));
        vexo::SetBits(Device().NetCtxt(kNet).NetFlags, vexo::NetFlags::HostTablesBuilt);
        valueAt_ = Board().Network(kNet).Inspect([](const sim::NetworkView& view) {
            for (const sim::FmmuMapping& mapping : view.network.Slave(kSlave).Mappings())
                if (mapping.direction == sim::FmmuMapping::Direction::Input)
                    return static_cast<std::uint16_t>(mapping.logicalAddress - vexo::kInputAddrBias);
            return std::uint16_t{0};
        });
        ASSERT_NE(valueAt_, 0);
        Step(0);  // the network counts as cycling from its first cycle
    }
    void TearDown() override {
        vexo::WdmMgr().CloseDevices();
        host_.reset();
    }

    sim::SimulatedBoard& Board() { return host_->Board(0); }
    vexo::VexoECATDevice& Device() { return host_->Device(0); }
    std::uint16_t LastPDOIdx() { return vexo::LoadShared(Device().NetCtxt(kNet).LastPDOIdx); }

    // One cycle in which the slave reports `value`.
    void Step(std::uint32_t value) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, sizeof bytes);
        ASSERT_TRUE(Board().Network(kNet).SetSlaveInputs(kSlave, 0, bytes));
        const std::uint16_t before = LastPDOIdx();
        ASSERT_TRUE(Board().CycleSourceOf(kNet).Step());
        ASSERT_TRUE(fixtures::WaitUntil([&] { return LastPDOIdx() != before; })) << "value " << value;
        // The cycle's capture runs under the DPC lock: taking it waits for it.
        Device().DpcForIsr(0, 0);
    }
    void Steps(std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t value = first; value <= last; ++value) Step(value);
    }
    // An idle cycle whenever the driver no longer counts the network as
    // cycling, so that an export is not refused with -9 after a long pause
    // of the test.
    void KeepCycling() {
        if (!vexo::TestBits(Device().NetCtxt(kNet).NetFlags, vexo::NetFlags::Cycling)) Step(IdleValue());
    }
    // The value of such a cycle: 0, on which the tests' triggers never fire.
    virtual std::uint32_t IdleValue() { return 0; }

    // The channel's records, taken out; each is one 32-bit value.
    Values Take(std::int64_t channel, int count = 64, int* error = nullptr) {
        KeepCycling();
        Values values(static_cast<std::size_t>(count));
        int err = 0;
        const int taken = ecNet_InQue_Deque(kNet, channel, values.data(), count * 4, count, &err);
        if (error != nullptr) *error = err;
        values.resize(static_cast<std::size_t>(std::max(taken, 0)));
        return values;
    }
    static Values Range(std::uint32_t first, std::uint32_t last) {
        Values values;
        for (std::uint32_t value = first; value <= last; ++value) values.push_back(value);
        return values;
    }

    // A channel whose record is the slave's value, with its triggers, started.
    std::int64_t Running(const TEcInQueTrgCfg& start, const TEcInQueTrgCfg& stop, int interval = 1, int depth = 64) {
        KeepCycling();
        const TEcInQueDataDesc item{valueAt_, 4};
        int err = -1;
        const std::int64_t channel = ecNet_InQue_AddChannel(kNet, &item, 1, depth, 0, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(ecNet_InQue_SetStaTrgEnv(kNet, channel, &start, &err), 1) << err;
        EXPECT_EQ(ecNet_InQue_SetStopTrgEnv(kNet, channel, &stop, &err), 1) << err;
        EXPECT_EQ(ecNet_InQue_StartChannel(kNet, channel, interval, &err), 1) << err;
        return channel;
    }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
    std::uint16_t valueAt_ = 0;  // image offset of the slave's value
};

}  // namespace capture_test
