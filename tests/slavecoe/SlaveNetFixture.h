#pragma once
// The library against the real driver on the built-in simulated board,
// served in this process: network 0 configured from the board's own saved
// configuration (host tables built) and brought to an AL state, so that
// slave exports reach the virtual slaves through library, host, driver and
// firmware. The board's record of commands tells what was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "EmbeddedHost.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"
#include "EcSlvEntry.h"
#include "slaves/AlState.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace slavecoe_test {

using Bytes = std::vector<std::uint8_t>;
using fixtures::WaitUntil;

// The default board's network 0, in line order.
inline constexpr std::uint16_t kDrive2 = 0;    // servo drive, two axes: several hundred objects
inline constexpr std::uint16_t kDrive1 = 1;    // servo drive, one axis
inline constexpr std::uint16_t kInputs = 2;    // 16 digital inputs
inline constexpr std::uint16_t kOutputs = 3;   // 16 digital outputs
inline constexpr std::uint16_t kAnalogIn = 4;  // 4 analog inputs
inline constexpr std::uint16_t kAnalogOut = 5; // 2 analog outputs

template <class T>
Bytes BytesOf(T value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

class SlaveNetTest : public ::testing::Test {
 protected:
    // Serves the board, opens it, configures network 0 and brings it to `state`.
    void Start(std::uint8_t state = sim::al::kPreOp) {
        host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{sim::DefaultBoardDescription()},
                                                         fixtures::Cycling::FreeRunning);
        CWdmMgr& mgr = vexo::WdmMgr();
        ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
        int err = 0, count = 0;
        ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
        ASSERT_TRUE(WaitUntil([&] { return Cycling(0); }));
        const auto path = host_->Root() / "cfg" / "net0.vxc";
        sim::WriteVxcFile(path, sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
        ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
        ASSERT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::HostTablesBuilt));
        SetState(state);
        Board().Script().ClearRecord();
    }
    void TearDown() override {
        vexo::WdmMgr().CloseDevices();
        host_.reset();
    }

    // The network and the slave table both at `state`.
    void SetState(std::uint8_t state) {
        int err = 0;
        ASSERT_NE(ecNet_SetAlState(0, state, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([&] {
            for (unsigned s = 0; s < SlaveCount(); ++s)
                if (vexo::LoadField(Ctxt().SlvTbl[s].Info, vexo::SlvInfo::State) != state) return false;
            return ecNet_GetAlState(0, nullptr) == state;
        })) << "state " << int{state};
    }

    sim::SimulatedBoard& Board() { return host_->Board(0); }
    WdmNetCtxt& Ctxt() { return *vexo::WdmMgr().GetNetCtxt(0, nullptr); }
    unsigned SlaveCount() { return vexo::LoadShared(Ctxt().NumSlvs); }
    std::uint16_t StationAddress(std::uint16_t slvIdx) {
        return static_cast<std::uint16_t>(vexo::LoadField(Ctxt().SlvTbl[slvIdx].Info, vexo::SlvInfo::StaAddr));
    }
    bool Cycling(int net) {
        const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(net, nullptr);
        return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
    }

    // Board commands of `code` taken since the record was last cleared.
    std::vector<sim::RecordedCommand> Sent(std::uint16_t code) {
        std::vector<sim::RecordedCommand> sent;
        for (const sim::RecordedCommand& command : Board().Script().Commands())
            if (command.code == code) sent.push_back(command);
        return sent;
    }

    // Runs `work` on the board's virtual slave `slave` of network 0, under its network's lock.
    template <class Work>
    decltype(auto) OnSlave(std::size_t slave, Work&& work) {
        return Board().Network(0).Serve([&](sim::NetworkModel model) -> decltype(auto) {
            return work(model.network.Slave(slave));
        });
    }

    // What the slave's dictionary holds for an entry (nothing for no entry).
    Bytes Held(std::size_t slave, std::uint16_t index, std::uint8_t sub) {
        return Board().Network(0).Inspect([&](sim::NetworkView view) {
            const auto value = view.network.Slave(slave).Coe().Dictionary().Value(index, sub);
            return value ? Bytes(value->begin(), value->end()) : Bytes{};
        });
    }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
};

}  // namespace slavecoe_test
