/*
 * Brings a simulated board and the library up in one process, then gives tests short steps to
 * drive an axis and to read back what the board was sent. Start runs Serve, which opens the
 * devices and waits for network 0 to cycle, and then BringToOp, which needs that open board. State
 * changes are polled for with WaitUntil, because the cycles run free of the test's own thread.
 * TearDown takes it all down again.
 */
#include "MotionFixture.h"

#include <filesystem>

#include "NetFlags.h"
#include "SharedWord.h"
#include "WdmMgr.h"
#include "network/SlaveAlState.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace motion_test {

void MotionTest::Start(const std::vector<sim::BoardDescription>& boards) {
    // A fatal failure inside Serve leaves only Serve; without this wrapper BringToOp would go on
    // with a board that never opened.
    ASSERT_NO_FATAL_FAILURE(Serve(boards));
    BringToOp(boards.front().networks[0]);
}

void MotionTest::Serve(const std::vector<sim::BoardDescription>& boards) {
    host_ = std::make_unique<fixtures::EmbeddedHost>(boards, fixtures::Cycling::FreeRunning);
    CWdmMgr& mgr = vexo::WdmMgr();
    ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
    int err = 0, count = 0;
    ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] {
        const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(0, nullptr);
        return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
    })) << "network 0 never cycled";
}

void MotionTest::BringToOp(const sim::NetworkDescription& network) {
    int err = 0;
    const auto path = host_->Root() / "net0.vxc";
    sim::WriteVxcFile(path, sim::VxcImage(sim::DescribeVxc(network)).Bytes());
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
    ASSERT_GT(ecNet_SetAlState(0, 8, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8; }));
    // The slaves' states reach the host tables a little after the network's.
    const auto slaves = static_cast<std::uint16_t>(network.slaves.size());
    ASSERT_TRUE(fixtures::WaitUntil([slaves] {
        for (std::uint16_t slave = 0; slave < slaves; ++slave)
            if (vexo::_ecSlv_GetAlState(0, slave, nullptr) != 8) return false;
        return true;
    }));
    // Commands recorded during the bring-up are dropped here, so CommandCodes and Payloads return
    // only what the test itself caused.
    Board().Script().ClearRecord();
}

void MotionTest::TearDown() {
    // The library closes its devices while the host serving them still exists; the other order
    // would leave it holding devices of a destroyed host.
    vexo::WdmMgr().CloseDevices();
    host_.reset();
}

void MotionTest::ServoOn(int axis) {
    int err = -1;
    ASSERT_GT(ecmSxCtl_SetSvon(0, axis, 1, &err), 0) << err;
    EXPECT_EQ(err, 0);
    // The board answers once the drive is in operation; the record follows in a cycle.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return ecmSxCtl_GetSvon(0, axis, nullptr) == 1; }));
}

void MotionTest::Pattern(int axis, double work, double acc, double dec, std::uint32_t mode) {
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, axis, mode, 0.0, 0.0, work, acc, dec, &err), 0) << err;
}

std::vector<std::uint16_t> MotionTest::CommandCodes() {
    std::vector<std::uint16_t> codes;
    for (const sim::RecordedCommand& command : Board().Script().Commands())
        if (command.network == 0) codes.push_back(command.code);
    return codes;
}

std::vector<std::vector<std::uint8_t>> MotionTest::Payloads(std::uint16_t code) {
    std::vector<std::vector<std::uint8_t>> payloads;
    for (const sim::RecordedCommand& command : Board().Script().Commands())
        if (command.network == 0 && command.code == code) payloads.push_back(command.payload);
    return payloads;
}

}  // namespace motion_test
