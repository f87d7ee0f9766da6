#pragma once
// The output-synchronisation tests' fixture: the default board served with
// its saved configuration, a keeper process (load_peer hold) that loads
// first and keeps the house, and the handshake, state and keeper controls
// the tests step through.

#include <signal.h>

#include <cstdio>
#include <fstream>

#include "DoMutexTable.h"
#include "EcSlvEntry.h"
#include "LoadFixture.h"
#include "NamedMutex.h"
#include "hw/BoardLayout.h"

namespace load_test {

inline constexpr std::size_t kOutputs = 3;    // the default network's 16 digital outputs
inline constexpr std::size_t kAnalogOut = 5;  // its 2 analog outputs

// Stops the process and waits until each of its threads has come to its
// stop (the signal is only sent by kill).
inline bool StopProcess(pid_t pid) {
    return ::kill(pid, SIGSTOP) == 0 && WaitUntil([&] { return AllThreadsStopped(pid); });
}

class OutputSyncTest : public DeviceLoadTest {
 protected:
    // Serves the default board with its saved configuration for network 0.
    void ServeConfigured() {
        Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
        const sim::VxcNetwork file = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
        sim::WriteVxcFile(SavedFile(), sim::VxcImage(file).Bytes());
        std::filesystem::create_directories(PeerDir());
    }
    std::filesystem::path SavedFile() const { return host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0); }
    std::filesystem::path PeerDir() const { return host_->Root() / "peers"; }
    std::filesystem::path PeerFile(pid_t pid, const char* what) const {
        return PeerDir() / (std::to_string(pid) + "." + what);
    }
    std::string ReadPeerFile(pid_t pid, const char* what) {
        std::string text;
        std::getline(std::ifstream(PeerFile(pid, what)), text);
        return text;
    }
    std::uint16_t StationAddress(std::size_t slave) {
        return static_cast<std::uint16_t>(vexo::LoadField(Ctxt(0).SlvTbl[slave].Info, vexo::SlvInfo::StaAddr));
    }
    std::uint8_t Handshake(std::size_t slave) {
        return host_->Board(0).Hardware().Read8(sim::layout::kDualPortWindow,
                                                sim::layout::kOutputSyncHandshake + static_cast<std::uint32_t>(slave));
    }
    void SetState(std::uint8_t state) {
        int err = 0;
        ASSERT_NE(ecNet_SetAlState(0, state, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([&] {
            return vexo::LoadField(Ctxt(0).SlvTbl[kOutputs].Info, vexo::SlvInfo::State) == state;
        }));
    }
    // Another process loads first and keeps the house (it only records its
    // downloads); then this process loads and configures network 0.
    void LoadBesideAKeeper(std::unique_ptr<testing_support::ChildProcess>& keeper) {
        keeper = StartPeer({"hold", PeerDir().string()});
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(PeerFile(keeper->Pid(), "loaded")); }, 20s));
        ASSERT_EQ(ReadPeerFile(keeper->Pid(), "loaded"), "1 0");
        int err = -1;
        ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
        EXPECT_FALSE(vexo::_ecGn_IsHouseKeeper()) << "the peer loaded first and keeps the house";
        ASSERT_EQ(ecCfgFile_Download(SavedFile().c_str(), 0, 0, &err), 1) << err;
    }
    // In OP, the application gives the output slave 0x34 0x12 through its unit's image.
    void GiveTheSlaveOutputs(std::uint8_t*& image) {
        SetState(8);
        int err = -1;
        image = ecSlv_OutPDO_GetBufPtr(0, StationAddress(kOutputs), 0, &err);
        ASSERT_NE(image, nullptr) << err;
        image[0] = 0x34;
        image[1] = 0x12;
        ASSERT_TRUE(SlaveHolds({0x34, 0x12}));
    }
    bool SlaveHolds(const std::vector<std::uint8_t>& expected, std::size_t slave = kOutputs) {
        return WaitUntil([&] { return host_->Board(0).Network(0).SlaveOutputs(slave) == expected; });
    }
    // Until the keeper has ended the house-keeping pass it was in and run a whole one.
    void SettleKeeper(const testing_support::ChildProcess& keeper) {
        std::filesystem::remove(PeerFile(keeper.Pid(), "settled"));
        std::ofstream(PeerFile(keeper.Pid(), "settle"));
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(PeerFile(keeper.Pid(), "settled")); }, 20s));
    }
    // The output slave holds 0x34 0x12 from OP, its unit is put in mode 3,
    // and the network leaves OP: the driver zeroes the unit and asks for
    // synchronisation, and the keeper brings the slave's outputs back into
    // the image (`image`, the unit's bytes). The keeper reads its mark back
    // after writing it, and writes it again into what it read when the mark
    // is missing: a round begun before that read would be marked without its
    // copy, so the keeper's pass is let end.
    void SynchroniseLeavingOp(std::unique_ptr<testing_support::ChildProcess>& keeper, std::uint8_t*& image) {
        ServeConfigured();
        LoadBesideAKeeper(keeper);
        if (HasFatalFailure()) return;
        GiveTheSlaveOutputs(image);
        if (HasFatalFailure()) return;
        int err = -1;
        ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, StationAddress(kOutputs), 0, 3, &err), 1) << err;
        EXPECT_EQ(Handshake(kOutputs), 0);
        SetState(4);
        ASSERT_TRUE(WaitUntil([&] { return Synchronised(); }));
        SettleKeeper(*keeper);
        EXPECT_EQ(image[0], 0x34);
        EXPECT_EQ(image[1], 0x12);
    }
    bool Synchronised(std::size_t slave = kOutputs) { return (Handshake(slave) & 0x07) == 0x07; }
    // Stops the keeper where it holds no output mutex of network 0: stopped
    // inside a pass that holds it, as a pass may, it would keep every writer
    // waiting out its bound (-115).
    void StopKeeperOutsideTheOutputMutex(const testing_support::ChildProcess& keeper) {
        win::NamedMutex outputMutex;
        char name[32];
        std::snprintf(name, sizeof name, vexo::kDoMutexNameFormat, 0);
        ASSERT_FALSE(outputMutex.Create(name));
        const bool stopped = WaitUntil([&] {
            if (!StopProcess(keeper.Pid())) return false;
            if (outputMutex.Wait(0) == win::NamedMutex::WaitResult::Obtained) {
                outputMutex.Release();
                return true;
            }
            ::kill(keeper.Pid(), SIGCONT);
            return false;
        });
        ASSERT_TRUE(stopped) << "the keeper never stood outside the output mutex";
    }
    // Ends a peer that loaded and holds (the keeper, a writer).
    void EndPeer(testing_support::ChildProcess& peer) {
        std::ofstream(PeerFile(peer.Pid(), "unload"));
        std::ofstream(PeerFile(peer.Pid(), "exit"));
        EXPECT_EQ(peer.Wait(20s), 0);
    }
};

}  // namespace load_test
