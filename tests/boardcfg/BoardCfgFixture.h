#pragma once
// The library against the real driver on simulated boards served in this
// process: devices opened, networks cycling, a folder for saved
// configurations, and the ways to configure a network (by the ecCfg_
// calls, by a saved file) whose outcome tests compare.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "EmbeddedHost.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "vxc/VxcFile.h"
#include "WdmMgr.h"
#include "network/HostTables.h"

namespace boardcfg_test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

template <class Record>
void Append(Bytes& bytes, const Record& record) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&record);
    bytes.insert(bytes.end(), raw, raw + sizeof(Record));
}

class BoardCfgTest : public ::testing::Test {
 protected:
    // Serves the boards, opens them in this process and waits until every network cycles.
    void Start(const std::vector<sim::BoardDescription>& boards = {sim::DefaultBoardDescription()}) {
        host_ = std::make_unique<fixtures::EmbeddedHost>(boards, fixtures::Cycling::FreeRunning);
        CWdmMgr& mgr = vexo::WdmMgr();
        ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
        int err = 0, count = 0;
        ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
        for (const vexo::NetMapPair& pair : mgr.NetMap()) {
            ASSERT_TRUE(WaitFor([&] { return Cycling(pair.net); })) << "network " << pair.net << " never cycled";
        }
    }
    void TearDown() override {
        vexo::WdmMgr().CloseDevices();
        host_.reset();
    }

    sim::SimulatedBoard& Board(std::size_t unit = 0) { return host_->Board(unit); }
    WdmNetCtxt& Ctxt(int net = 0) { return *vexo::WdmMgr().GetNetCtxt(net, nullptr); }
    bool Cycling(int net) {
        const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(net, nullptr);
        return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
    }
    std::filesystem::path WriteFile(const std::string& name, const Bytes& bytes) {
        const auto path = host_->Root() / "cfg" / name;
        sim::WriteVxcFile(path, bytes);
        return path;
    }

    // Feeds the records to the ecCfg_ exports in the file's order and, unless
    // told not to, builds the host tables.
    void ConfigureByCalls(int net, sim::VxcNetwork file, bool buildTables = true);

    // The board's configuration of network 0 as bytes: header, the counted
    // sections, slave records and maps, the ESC data items.
    Bytes BoardConfiguration(int network = 0);
    // What the host-table build and the driver's mirror made of it in the
    // context (the slave-state bits left out), and the configuration bits of NetFlags.
    Bytes HostTables(int net = 0);

    std::unique_ptr<fixtures::EmbeddedHost> host_;
};

}  // namespace boardcfg_test
