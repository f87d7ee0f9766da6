// A process killed in the middle of its work on a shared network leaves
// nothing behind that holds the other processes off: neither an
// application's configuration-file download nor the house-keeper's download
// of the saved configuration. A later load finds the network free at once,
// has it downloaded again where the cut-off download left it without its
// configuration, and reports it configured. A load whose wait for a
// network's configuration runs out says so: it never reports success while
// a network is not configured.

#include <signal.h>

#include <atomic>
#include <chrono>

#include "GnDeviceLoad.h"
#include "LoadFixture.h"
#include "firmware/ConfigCommands.h"
#include "firmware/NetworkCommands.h"

namespace load_test {
namespace {

using Clock = std::chrono::steady_clock;

// Kills a process with SIGKILL when the board takes the first command of
// `code` on network 0 after Arm: before the command's handler runs and
// before it is answered, so the process dies inside its work at that step
// every time and never learns the step's outcome.
class KillAtCommand {
 public:
    KillAtCommand(sim::SimulatedBoard& board, std::uint16_t code) : board_(board) {
        board_.Script().Watch([this, code](const sim::FirmwareCommand& command) {
            if (command.network != 0 || command.Code() != code || !armed_.exchange(false)) return;
            // The victim may have been started after Arm, and reach the
            // board before its id is known here.
            WaitUntil([&] { return victim_.load() != 0; });
            // Noted first: the test may see the victim's end before kill returns here.
            fired_ = true;
            ::kill(victim_.load(), SIGKILL);
        });
    }
    ~KillAtCommand() { board_.Script().Watch({}); }
    KillAtCommand(const KillAtCommand&) = delete;
    KillAtCommand& operator=(const KillAtCommand&) = delete;

    void Arm() { armed_ = true; }
    void Victim(pid_t pid) { victim_ = pid; }
    // Whether the kill came at the command (the victim's end then tells it landed).
    bool Fired() const { return fired_; }

 private:
    sim::SimulatedBoard& board_;
    std::atomic<bool> armed_{false};
    std::atomic<pid_t> victim_{0};
    std::atomic<bool> fired_{false};
};

// Where in a download the kill lands: the board command it comes with.
struct Moment {
    const char* what;
    std::uint16_t code;
};

constexpr Moment kAtTheStart{"as the board's configuration is opened, before the download mark", sim::command::kCfgStart};
constexpr Moment kInsideTheRecords{"inside the records", sim::command::kSetSlaveConfig};
constexpr Moment kAtTheCommit{"as the board commits, before the library hears of it", sim::command::kCfgEnd};
constexpr Moment kInTheBuild{"in the host-table build after the commit", sim::command::kGetNetConfig};

class EndedMarkHolderTest : public DeviceLoadTest {
 protected:
    // A host whose network 0 has its saved configuration.
    void ServeWithSavedFile() {
        Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
        WriteSavedFile();
    }
    std::filesystem::path SavedFile() const { return host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0); }
    void WriteSavedFile() const {
        const sim::VxcNetwork network = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
        sim::WriteVxcFile(SavedFile(), sim::VxcImage(network).Bytes());
    }

    // This process loads, in a generous bound of the 20 s a load may wait
    // for a download, and finds network 0 configured: its slaves, axes and
    // channels are there.
    void LoadFindsTheNetworkConfigured() {
        int err = -1;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(ecGn_LoadDevice(&err), 1);
        const auto took = Clock::now() - start;
        EXPECT_EQ(err, 0);
        EXPECT_LT(took, 10s) << "the load waited for a download that was not coming";
        EXPECT_EQ(ecGn_IsDevLoaded(0, &err), 1) << err;
        EXPECT_EQ(ecNet_IsBootCompt(0, &err), 1) << err;
        ExpectDefaultNetworkConfigured();
    }

    // Once something asks for the network's configuration again, the
    // house-keeper (`keeper`) downloads it: no mark of the dead process
    // holds it off.
    void KeeperStillDownloads(pid_t keeper) {
        const std::size_t before = Downloads(0, 0, keeper);
        vexo::ClearBits(Ctxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
        EXPECT_TRUE(WaitUntil([&] { return Downloads(0, 0, keeper) > before; }))
            << "the keeper never downloaded the network again";
        EXPECT_TRUE(WaitUntil([&] { return NetFlagsSet(0, vexo::NetFlags::HostTablesBuilt); }));
    }
};

// A holder keeps the devices loaded (and the house); an application
// downloads the saved file over and over and is killed inside a download;
// then a third process loads.
TEST_F(EndedMarkHolderTest, ADownloadCutOffByAKillLeavesNoLoadWaiting) {
    for (const Moment& moment : {kAtTheStart, kInsideTheRecords, kAtTheCommit, kInTheBuild}) {
        SCOPED_TRACE(moment.what);
        ServeWithSavedFile();
        {
            HoldingPeer holder(host_->Root(), "hold-downloading");
            ASSERT_EQ(holder.LoadOutcome(), "1 0");
            ASSERT_EQ(Downloads(0, 0, holder.Pid()), 1u);

            KillAtCommand kill(host_->Board(0), moment.code);
            kill.Arm();
            HoldingPeer downloader(host_->Root(), "download-loop", {SavedFile().string()});
            kill.Victim(downloader.Pid());
            ASSERT_EQ(downloader.LoadOutcome(), "1 0");
            ASSERT_EQ(downloader.Process().Wait(30s), 128 + SIGKILL);
            ASSERT_TRUE(kill.Fired());

            LoadFindsTheNetworkConfigured();
            KeeperStillDownloads(holder.Pid());

            int err = -1;
            EXPECT_EQ(ecGn_UnloadDevices(&err), 1);
            holder.Tell("unload");
            holder.Tell("exit");
            EXPECT_EQ(holder.Process().Wait(20s), 0);
        }
        host_.reset();
    }
    Serve();  // for TearDown
}

// The house-keeper itself is killed inside its download of the saved
// configuration (its own load waiting for it); the next process to load
// takes the house over and downloads at once.
TEST_F(EndedMarkHolderTest, AHouseKeeperKilledInsideItsDownloadLeavesNoLoadWaiting) {
    for (const Moment& moment : {kInsideTheRecords, kInTheBuild}) {
        SCOPED_TRACE(moment.what);
        ServeWithSavedFile();
        {
            KillAtCommand kill(host_->Board(0), moment.code);
            kill.Arm();
            HoldingPeer keeper(host_->Root(), "hold-downloading");
            kill.Victim(keeper.Pid());
            ASSERT_EQ(keeper.Process().Wait(30s), 128 + SIGKILL);
            ASSERT_TRUE(kill.Fired());

            LoadFindsTheNetworkConfigured();
            EXPECT_TRUE(vexo::_ecGn_IsHouseKeeper());
            KeeperStillDownloads(::getpid());
            int err = -1;
            EXPECT_EQ(ecGn_UnloadDevices(&err), 1);
        }
        host_.reset();
    }
    Serve();  // for TearDown
}

// A distributed-clock measurement is killed while it holds the network's
// set-up mark (at its first slave scan): the next set-up of the network
// takes the mark at once and succeeds, instead of waiting 12 s for the dead
// one and failing.
TEST_F(EndedMarkHolderTest, AClockSetUpCutOffByAKillLeavesTheNextOneFree) {
    sim::BoardDescription board;
    board.networkCount = 1;
    board.networks[0].cycleTime = 10ms;
    for (int i = 0; i < 3; ++i) {
        sim::SlaveDescription slave = sim::DefaultSlave(sim::SlaveKind::DigitalInput16);
        slave.dcSync = true;
        board.networks[0].slaves.push_back(slave);
    }
    Serve({board}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    sim::WriteVxcFile(SavedFile(), sim::VxcImage(sim::DescribeVxc(board.networks[0])).Bytes());
    // The clocks run set up: the house-keeper has none to set up of its own.
    host_->Board(0).Network(0).SetDcReady(true);
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;

    KillAtCommand kill(host_->Board(0), sim::command::kScanSlaves);
    kill.Arm();
    HoldingPeer measurer(host_->Root(), "dc-measure");
    kill.Victim(measurer.Pid());
    ASSERT_EQ(measurer.Process().Wait(30s), 128 + SIGKILL);
    ASSERT_TRUE(kill.Fired());

    ASSERT_EQ(ecNet_DCMeas_Start(0, &err), 1);
    ASSERT_TRUE(WaitUntil([] { return ecNet_DCMeas_GetStatus(0, nullptr) != 0; }, 60s));
    EXPECT_EQ(ecNet_DCMeas_GetStatus(0, nullptr), 1) << "-2: it waited for the dead measurement's mark";
    EXPECT_TRUE(host_->Board(0).Network(0).DcReady());
}

// The house-keeper settled network 0 without a saved file and is stopped
// (a debugger, say) when the file is written: the next load has the
// network downloaded, which nobody does while the keeper stays stopped. Its
// wait runs out with ecErr_NetCfgTimeout, and the network reads
// unconfigured; once the keeper goes on, the network is downloaded.
TEST_F(EndedMarkHolderTest, ALoadWhoseWaitRunsOutSaysTheNetworkIsNotConfigured) {
    Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    HoldingPeer keeper(host_->Root(), "hold-downloading");
    ASSERT_EQ(keeper.LoadOutcome(), "1 0");
    ASSERT_TRUE(vexo::TestBits(host_->Device(0).NetCtxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt));
    ASSERT_EQ(vexo::LoadShared(host_->Device(0).NetCtxt(0).NumSlvs), 0u) << "settled without a saved file";
    ASSERT_EQ(::kill(keeper.Pid(), SIGSTOP), 0);
    ASSERT_TRUE(WaitUntil([&] { return AllThreadsStopped(keeper.Pid()); }));
    WriteSavedFile();

    // The wait is cut short here; it runs out as the 20 s one does.
    vexo::_ecGn_SetHostTablesWaitMs(1000);
    int err = -1;
    EXPECT_EQ(ecGn_LoadDevice(&err), 0);
    EXPECT_EQ(err, ecErr_NetCfgTimeout);
    vexo::_ecGn_SetHostTablesWaitMs(0);
    EXPECT_EQ(ecGn_IsDevLoaded(0, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_EQ(ecNet_IsBootCompt(0, &err), 0);
    std::uint8_t axes[8] = {};
    EXPECT_EQ(ecmGn_GetAxisList(0, axes, sizeof axes, &err), 0) << "no axis is configured";

    ASSERT_EQ(::kill(keeper.Pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitUntil([] { return ecNet_IsBootCompt(0, nullptr) == 1; }, 20s));
    EXPECT_EQ(ecGn_UnloadDevices(&err), 1);
    LoadFindsTheNetworkConfigured();
    keeper.Tell("unload");
    keeper.Tell("exit");
    EXPECT_EQ(keeper.Process().Wait(20s), 0);
}

}  // namespace
}  // namespace load_test
