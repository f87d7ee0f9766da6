#pragma once
// The library against the real driver on a simulated board served in this
// process: network 0 holds the slaves a test describes, configured from the
// saved configuration a configuration tool writes for it (station addresses
// 0x1001 + index for modules, first axis + 1 for drives), every slave seen
// present, its distributed clocks not set up (DC ready clear) and the
// board's record of commands empty. The clocks' truth comes from the
// board's model.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "LibCfgPath.h"
#include "LibCfgTunes.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"
#include "slaves/AlState.h"
#include "vxc/VxcFromNetwork.h"

namespace dc_test {

using fixtures::WaitUntil;

// The first slave's system time delay the configuration gives.
inline constexpr std::uint32_t kSysDelay = 2500;
inline constexpr std::uint32_t kForward = 300;

inline sim::SlaveDescription Module(std::optional<std::uint32_t> cable = std::nullopt) {
    sim::SlaveDescription slave = sim::DefaultSlave(sim::SlaveKind::DigitalInput16);
    slave.dcSync = true;
    slave.cableDelayNs = cable;
    return slave;
}

inline sim::BoardDescription OneNetwork(std::vector<sim::SlaveDescription> slaves,
                                        std::optional<sim::PortRef> redundancy = std::nullopt) {
    sim::BoardDescription board;
    board.networkCount = 1;
    // A slow cycle: the measurement's many board commands need no process
    // data, and a busy machine keeps answering them in time.
    board.networks[0].cycleTime = std::chrono::milliseconds(10);
    board.networks[0].slaves = std::move(slaves);
    board.networks[0].forwardDelayNs = kForward;
    board.networks[0].redundancy = redundancy;
    return board;
}

class DcTest : public ::testing::Test {
 protected:
    void Start(const sim::BoardDescription& board) {
        description_ = board;
        host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{board}, fixtures::Cycling::FreeRunning);
        Net().SetDcReady(false);
        CWdmMgr& mgr = vexo::WdmMgr();
        ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
        int err = 0, count = 0;
        ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
        ASSERT_TRUE(WaitUntil([&] {
            const WdmNetCtxt* ctxt = mgr.GetNetCtxt(0, nullptr);
            return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
        }));
        const auto path = host_->Root() / "cfg" / "net0.vxc";
        sim::VxcNetwork network = sim::DescribeVxc(board.networks[0]);
        network.header.DcSysDelay = kSysDelay;
        sim::WriteVxcFile(path, sim::VxcImage(network).Bytes());
        ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
        ASSERT_TRUE(WaitUntil([&] {
            for (int slave = 0; slave < SlaveCount(); ++slave)
                if (ecSlv_GetAlState_A(0, slave, nullptr) == 0) return false;
            return true;
        })) << "the slaves never showed up in the slave table";
        Board().Script().ClearRecord();
    }
    // The devices loaded by the library as an application loads them, with
    // the network's saved configuration in the settings folder and
    // DC_Setup_Delay 0: the house-keeping thread configures the network and
    // sets its clocks up.
    void Load(const sim::BoardDescription& board) {
        description_ = board;
        if (!host_) {
            host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{board}, fixtures::Cycling::FreeRunning);
            SetUpDelay(0);
            sim::VxcNetwork network = sim::DescribeVxc(board.networks[0]);
            network.header.DcSysDelay = kSysDelay;
            sim::WriteVxcFile(SettingsFolder() / sim::VxcFileName(0, 0), sim::VxcImage(network).Bytes());
        }
        Net().SetDcReady(false);
        ASSERT_TRUE(WaitUntil([&] {
            return vexo::TestBits(host_->Device(0).NetCtxt(0).NetFlags, vexo::NetFlags::Cycling);
        }));
        Board().Script().ClearRecord();
        int err = -1;
        ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
        loaded_ = true;
        ASSERT_TRUE(WaitUntil([&] {
            for (int slave = 0; slave < SlaveCount(); ++slave)
                if (ecSlv_GetAlState_A(0, slave, nullptr) == 0) return false;
            return true;
        })) << "the slaves never showed up in the slave table";
    }
    // As Load, with the saved configuration a configuration tool writes and
    // DC_Setup_Delay `holdMs`: returns once the house-keeping thread's set-up
    // of the network's clocks holds them.
    void LoadHoldingTheClocks(const sim::BoardDescription& board, int holdMs) {
        host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{board}, fixtures::Cycling::FreeRunning);
        SetUpDelay(holdMs);
        sim::WriteVxcFile(SettingsFolder() / sim::VxcFileName(0, 0),
                          sim::VxcImage(sim::DescribeVxc(board.networks[0])).Bytes());
        Load(board);
        ASSERT_TRUE(WaitUntil([&] { return SetUpRunning() && !Steps().empty(); })) << "no set-up began";
    }
    bool SetUpRunning() { return vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::DcSetupRunning); }
    void Unload() {
        int err = -1;
        EXPECT_EQ(ecGn_UnloadDevices(&err), 1);
        loaded_ = false;
    }
    // Waits until the board has taken a set-up's closing step of success and
    // the set-up no longer marks the network.
    bool SetUpDone() {
        return WaitUntil(
            [&] {
                return !Steps().empty() && Steps().back() == 1 && Net().DcReady() &&
                       !vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::DcSetupRunning);
            },
            std::chrono::seconds(60));
    }

    void TearDown() override {
        if (loaded_) Unload();
        vexo::WdmMgr().CloseDevices();
        host_.reset();
        vexo::_ecGn_ResetLibTunes();
        vexo::_ecGn_ForgetLibCfgPath();
    }

    sim::SimulatedBoard& Board() { return host_->Board(0); }
    sim::NetworkEngine& Net() { return Board().Network(0); }
    WdmNetCtxt& Ctxt() { return *vexo::WdmMgr().GetNetCtxt(0, nullptr); }
    int SlaveCount() const { return static_cast<int>(description_.networks[0].slaves.size()); }
    std::uint16_t StationOf(int slave) const {
        return sim::DescribeVxc(description_.networks[0]).slaves.at(static_cast<std::size_t>(slave)).PhysAddr;
    }
    std::filesystem::path SettingsFolder() const { return host_->Root() / "config" / "DUVESSA"; }
    std::filesystem::path CacheFile() const { return SettingsFolder() / "VexoEcatDCSetup.ini"; }

    // DC_Setup_Delay in the library's settings file, read as at attach.
    void SetUpDelay(int ms) {
        std::filesystem::create_directories(SettingsFolder());
        vexo::_ecGn_ForgetLibCfgPath();
        std::ofstream(SettingsFolder() / "VexoEcatLibCfg.ini") << "[LIB_TUNES]\nDC_Setup_Delay=" << ms << "\n";
        vexo::_ecGn_ReadLibTunes();
        ASSERT_EQ(vexo::_ecGn_GetDcSetupDelay(), ms);
    }

    // Runs an on-demand measurement to its end; its status.
    int Measure() {
        int err = -1;
        EXPECT_EQ(ecNet_DCMeas_Start(0, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(WaitUntil([] { return ecNet_DCMeas_GetStatus(0, nullptr) != 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(ecNet_DCMeas_IsBusy(0, nullptr), 0);
        return ecNet_DCMeas_GetStatus(0, nullptr);
    }

    // --- The board's side.
    std::vector<sim::RecordedCommand> Sent(std::uint16_t code) {
        std::vector<sim::RecordedCommand> matching;
        for (sim::RecordedCommand& command : Board().Script().Commands())
            if (command.code == code) matching.push_back(std::move(command));
        return matching;
    }
    // The steps of command 27 the board was sent, in order.
    std::vector<int> Steps() {
        std::vector<int> steps;
        for (const sim::RecordedCommand& command : Sent(27)) steps.push_back(command.payload.at(0));
        return steps;
    }
    std::uint64_t Register(int slave, std::uint16_t address, std::size_t bytes) {
        std::uint64_t value = 0;
        for (std::size_t i = bytes; i-- > 0;) {
            const auto word = Net().SlaveRegister16(static_cast<std::size_t>(slave),
                                                    static_cast<std::uint16_t>(address + (i & ~std::size_t{1})));
            value = (value << 8) | ((word.value_or(0) >> (8 * (i & 1))) & 0xFF);
        }
        return value;
    }
    std::int32_t DelayRegister(int slave) { return static_cast<std::int32_t>(Register(slave, 0x0928, 4)); }
    std::vector<std::optional<std::int64_t>> Truth() {
        return Net().Inspect([](sim::NetworkView view) { return view.network.PropagationDelays(); });
    }
    // The system time each slave's clock shows at one moment, less the
    // reference's, cut to the slave's clock width.
    std::vector<std::int64_t> ClockErrors() {
        return Net().Inspect([](sim::NetworkView view) {
            const std::int64_t now = view.network.Now();
            const auto reference = *view.network.SystemTime(0, now);
            std::vector<std::int64_t> errors;
            for (std::size_t slave = 0; slave < view.network.SlaveCount(); ++slave) {
                const auto time = view.network.SystemTime(slave, now);
                if (!time) {
                    errors.push_back(0);  // no clock
                    continue;
                }
                const bool narrow = view.network.Slave(slave).Dc() == sim::DcKind::Bits32;
                const std::uint64_t difference = *time - (narrow ? reference & 0xFFFF'FFFFu : reference);
                errors.push_back(narrow ? static_cast<std::int32_t>(static_cast<std::uint32_t>(difference))
                                        : static_cast<std::int64_t>(difference));
            }
            return errors;
        });
    }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
    sim::BoardDescription description_;
    bool loaded_ = false;
};

}  // namespace dc_test
