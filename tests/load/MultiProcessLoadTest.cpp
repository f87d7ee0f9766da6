// Two application processes on the same boards: both load, exactly one
// house-keeps, and the other takes over when the first unloads or dies.

#include <signal.h>

#include <fstream>
#include <thread>

#include "GlobalElection.h"
#include "LoadFixture.h"
#include "ProcessDataLayout.h"

namespace load_test {
namespace {

bool SomeoneHouseKeeps() {
    win::GlobalElection probe(vexo::kHouseKeepElectionName);
    return !probe.TryAcquire();
}

class TakeOverTest : public DeviceLoadTest, public ::testing::WithParamInterface<bool> {};

// The peer loads first and house-keeps; this process loads second, waits,
// and takes over once the peer unloads
// (false) or is killed (true).
TEST_P(TakeOverTest, SecondProcessTakesOverHouseKeeping) {
    const bool peerDies = GetParam();
    Serve();
    HoldingPeer peer(host_->Root());
    ASSERT_EQ(peer.LoadOutcome(), "1 0");
    EXPECT_EQ(Downloads(0, 0, peer.Pid()), 1u) << "the elected peer downloaded the configuration";
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(vexo::_ecGn_IsHouseKeeper());
    EXPECT_TRUE(SomeoneHouseKeeps());

    // Work that comes up now is the peer's.
    vexo::ClearBits(Ctxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
    ASSERT_TRUE(WaitUntil([&] { return Downloads(0, 0, peer.Pid()) == 2; }));
    EXPECT_EQ(Downloads(0, 0, ::getpid()), 0u);
    EXPECT_FALSE(vexo::_ecGn_IsHouseKeeper());

    if (peerDies) {
        peer.Process().Kill();
    } else {
        peer.Tell("unload");
    }
    ASSERT_TRUE(WaitUntil([] { return vexo::_ecGn_IsHouseKeeper(); }, 10s))
        << "the election is retried every 50 ms";
    if (!peerDies) {
        EXPECT_TRUE(WaitUntil([&] { return peer.Unloaded(); }));
        peer.Tell("exit");
        EXPECT_EQ(peer.Process().Wait(), 0);
    }

    vexo::ClearBits(Ctxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
    EXPECT_TRUE(WaitUntil([&] { return Downloads(0, 0, ::getpid()) == 1; }));
}

INSTANTIATE_TEST_SUITE_P(PeerUnloadsOrDies, TakeOverTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PeerDies" : "PeerUnloads"; });

TEST_F(DeviceLoadTest, TwoProcessesLoadUnloadAndReloadAtOnce) {
    Serve();
    auto first = StartPeer({"cycle", host_->Root().string(), "5"});
    auto second = StartPeer({"cycle", host_->Root().string(), "5"});
    EXPECT_EQ(first->Wait(60s), 0);
    EXPECT_EQ(second->Wait(60s), 0);
    EXPECT_FALSE(SomeoneHouseKeeps()) << "both have unloaded";
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty(); }));
    // Whoever house-keeps first configures each network once; later loads
    // find the board still configured.
    EXPECT_EQ(Downloads(0, 0), 1u);
    EXPECT_EQ(Downloads(0, 1), 1u);
}

// Six applications load and unload at once on a fresh host without saved
// files (network 0 with slaves, network 1 without): whichever keeps the
// house settles each network once, and no load takes another's flags back,
// so that every load that returned 1 finds its device loaded and every
// network configured.
TEST_F(DeviceLoadTest, EveryLoadAmongSixProcessesFindsEveryNetworkConfigured) {
    Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    std::vector<std::unique_ptr<testing_support::ChildProcess>> peers;
    for (int i = 0; i < 6; ++i) peers.push_back(StartPeer({"checked-cycle", host_->Root().string(), "30"}));
    for (auto& peer : peers) {
        ASSERT_EQ(peer->Wait(120s), 0);
        std::string report;
        std::getline(std::ifstream(host_->Root() / (std::to_string(peer->Pid()) + ".checked")), report);
        EXPECT_EQ(report, "0 0 0") << "loads that then read device 0, network 0, network 1 unconfigured";
    }
    EXPECT_EQ(Downloads(0, 0), 1u);
    EXPECT_EQ(Downloads(0, 1), 1u);
}

// Counts, until it ends, the reads of each network's context that find the
// host tables not built (what ecNet_IsBootCompt answers 0 for).
class UnbuiltReads {
 public:
    UnbuiltReads(fixtures::EmbeddedHost& host, int networks)
        : reads_(static_cast<std::size_t>(networks)), watch_([this, &host, networks](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  for (int n = 0; n < networks; ++n) {
                      const WdmNetCtxt& ctxt = host.Device(0).NetCtxt(static_cast<unsigned>(n));
                      if (!vexo::TestBits(ctxt.NetFlags, vexo::NetFlags::HostTablesBuilt)) ++reads_[static_cast<std::size_t>(n)];
                  }
                  std::this_thread::sleep_for(50us);
              }
          }) {}
    // Ends the watch; the count of each network.
    std::vector<int> End() {
        watch_.request_stop();
        watch_.join();
        return reads_;
    }

 private:
    std::vector<int> reads_;
    std::jthread watch_;
};

// A second process loads beside the house-keeper of a fresh host, which
// loaded first and settled every network: the one with its saved file, and
// one without (no slaves, or a slave but no file). There is nothing left
// for the keeper to do, so the load waits for nothing of it, takes no flag
// back, and has nothing downloaded again, whether the keeper idles, holds a
// clock set-up or is stopped (a debugger, say): a load beside a stopped
// keeper completes while it stays stopped, every network configured.
TEST_F(DeviceLoadTest, ALoadBesideTheHouseKeeperLeavesTheNetworksItSettledAlone) {
    const auto withSecondNetworkSlave = [] {
        sim::BoardDescription board = sim::DefaultBoardDescription();
        board.networks[1].slaves.push_back(sim::DefaultSlave(sim::SlaveKind::DigitalInput16, 1, 7));
        EXPECT_EQ(sim::LayOutProcessData(board.networks[1]), std::nullopt);
        return board;
    };
    struct Board {
        const char* what;
        sim::BoardDescription description;
        std::vector<int> savedFiles;  // the ports with a saved file of their network as described
    } const boards[] = {
        {"one network with its saved file", fixtures::DescribeBoard(0, 1), {0}},
        {"one network without a saved file", fixtures::DescribeBoard(0, 1), {}},
        {"a second network without slaves", sim::DefaultBoardDescription(), {0}},
        {"a second network with a slave but no file", withSecondNetworkSlave(), {0}},
        {"a second network whose saved file has no slaves", sim::DefaultBoardDescription(), {0, 1}},
    };
    enum class Keeper { Idle, SettingClocksUp, Stopped };
    const std::pair<Keeper, const char*> keepers[] = {
        {Keeper::Idle, "the keeper idles"},
        {Keeper::SettingClocksUp, "the keeper holds a clock set-up"},
        {Keeper::Stopped, "the keeper is stopped"},
    };
    for (const Board& board : boards) {
        for (const auto& [keeper, keeperWhat] : keepers) {
            SCOPED_TRACE(std::string(board.what) + ", " + keeperWhat);
            Serve({board.description}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
            for (const int port : board.savedFiles) {
                const sim::VxcNetwork file = sim::DescribeVxc(board.description.networks[static_cast<std::size_t>(port)]);
                sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, port),
                                  sim::VxcImage(file).Bytes());
            }
            // The keeper finds network 0's clocks to be set up once it has settled the networks.
            if (keeper == Keeper::SettingClocksUp) host_->Board(0).Network(0).SetDcReady(false);
            HoldingPeer peer(host_->Root(), "hold-downloading");
            ASSERT_EQ(peer.LoadOutcome(), "1 0");
            const int networks = board.description.networkCount;
            for (int n = 0; n < networks; ++n)
                ASSERT_TRUE(vexo::TestBits(host_->Device(0).NetCtxt(n).NetFlags, vexo::NetFlags::HostTablesBuilt)) << n;
            if (keeper == Keeper::SettingClocksUp) {
                ASSERT_TRUE(WaitUntil([&] {
                    return vexo::TestBits(host_->Device(0).NetCtxt(0).NetFlags, vexo::NetFlags::DcSetupRunning);
                }));
            }
            if (keeper == Keeper::Stopped) {
                ASSERT_EQ(::kill(peer.Pid(), SIGSTOP), 0);
                ASSERT_TRUE(WaitUntil([&] { return AllThreadsStopped(peer.Pid()); }));
            }

            UnbuiltReads unbuilt(*host_, networks);
            int err = -1;
            EXPECT_EQ(ecGn_LoadDevice(&err), 1);
            EXPECT_EQ(err, 0);
            const std::vector<int> unbuiltReads = unbuilt.End();
            if (keeper == Keeper::Stopped) {
                EXPECT_TRUE(AllThreadsStopped(peer.Pid())) << "the load completed meanwhile";
            }
            EXPECT_EQ(ecGn_IsDevLoaded(0, &err), 1) << err;
            for (int n = 0; n < networks; ++n) {
                EXPECT_EQ(ecNet_IsBootCompt(n, &err), 1) << "network " << n;
                EXPECT_EQ(unbuiltReads[static_cast<std::size_t>(n)], 0) << "network " << n << " read unconfigured";
            }
            if (keeper == Keeper::Stopped) {
                ASSERT_EQ(::kill(peer.Pid(), SIGCONT), 0);
            }
            for (int port = 0; port < networks; ++port) EXPECT_EQ(Downloads(0, port), 1u) << "port " << port;

            EXPECT_EQ(ecGn_UnloadDevices(&err), 1);
            peer.Tell("unload");
            peer.Tell("exit");
            EXPECT_EQ(peer.Process().Wait(20s), 0);
            host_.reset();
        }
    }
    Serve();  // for TearDown
}

}  // namespace
}  // namespace load_test
