/*
 * Brings up a simulated board, opens the library on it and loads a configuration, so that a test
 * can call the exports and look at both sides of them. A test calls Start first, because the
 * helpers rely on the host and the description it stores. After that, Ctxt reaches the library's
 * shared context, Net and Board reach the simulated devices, and Sent returns the commands the
 * board received.
 */
#pragma once
// The library against the real driver on a simulated board served in this
// process, its network 0 configured from the saved configuration a
// configuration tool writes for it (station addresses: drives their first
// axis + 1, modules 0x1001 + their index), every slave seen present. The
// board's record of commands starts empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "EmbeddedHost.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"
#include "vxc/VxcFromNetwork.h"

namespace slvesc_test {

using Bytes = std::vector<std::uint8_t>;
using fixtures::WaitUntil;

class SlaveAccessTest : public ::testing::Test {
 protected:
    void Start(const sim::BoardDescription& board = sim::DefaultBoardDescription()) {
        description_ = board;
        host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{board}, fixtures::Cycling::FreeRunning);
        CWdmMgr& mgr = vexo::WdmMgr();
        ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
        int err = 0, count = 0;
        ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
        ASSERT_TRUE(WaitUntil([&] {
            const WdmNetCtxt* ctxt = mgr.GetNetCtxt(0, nullptr);
            return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
        }));
        const auto path = host_->Root() / "cfg" / "net0.vxc";
        sim::WriteVxcFile(path, sim::VxcImage(sim::DescribeVxc(board.networks[0])).Bytes());
        ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
        // A slave not yet seen reads state 0; a test that began earlier could take it for absent.
        ASSERT_TRUE(WaitUntil([&] {
            for (int slave = 0; slave < SlaveCount(); ++slave)
                if (ecSlv_GetAlState_A(0, slave, nullptr) == 0) return false;
            return true;
        })) << "the slaves never showed up in the slave table";
        Board().Script().ClearRecord();
    }
    void TearDown() override {
        // The devices are closed while the simulated board still exists; resetting the host first
        // would take the board away under open devices.
        vexo::WdmMgr().CloseDevices();
        host_.reset();
    }

    sim::SimulatedBoard& Board() { return host_->Board(0); }
    sim::NetworkEngine& Net() { return Board().Network(0); }
    WdmNetCtxt& Ctxt() { return *vexo::WdmMgr().GetNetCtxt(0, nullptr); }
    int SlaveCount() const { return static_cast<int>(description_.networks[0].slaves.size()); }
    // The station address the configuration gave a slave.
    std::uint16_t StationOf(int slave) const {
        // Works the address out from the description that Start also wrote the configuration file
        // from, so tests get an expected value that does not come from the library.
        return sim::DescribeVxc(description_.networks[0]).slaves.at(static_cast<std::size_t>(slave)).PhysAddr;
    }

    std::vector<sim::RecordedCommand> Sent() { return Board().Script().Commands(); }
    std::vector<sim::RecordedCommand> Sent(std::uint16_t code) {
        std::vector<sim::RecordedCommand> matching;
        // Sent() returns a vector of its own, so moving commands out of it leaves the board's
        // record whole.
        for (sim::RecordedCommand& command : Sent())
            if (command.code == code) matching.push_back(std::move(command));
        return matching;
    }
    std::uint16_t Register16(int slave, std::uint16_t address) {
        return *Net().SlaveRegister16(static_cast<std::size_t>(slave), address);
    }
    std::vector<std::uint16_t> EepromWords(int slave) {
        return Net().Inspect([&](sim::NetworkView view) {
            const auto words = view.network.Slave(static_cast<std::size_t>(slave)).Eeprom().Words();
            return std::vector<std::uint16_t>(words.begin(), words.end());
        });
    }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
    sim::BoardDescription description_;
};

}  // namespace slvesc_test
