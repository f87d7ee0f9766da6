// The house-keeping duties of the elected process: the saved configuration
// is downloaded once per network and clearing of NetFlags 0x10, a board
// restart is noticed and answered with a new download, and the slave marks
// the driver sets are cleared.

#include <atomic>
#include <fstream>

#include "Clock.h"
#include "InstanceRoot.h"
#include "LoadFixture.h"

namespace load_test {
namespace {

TEST_F(DeviceLoadTest, SavedConfigurationIsTriedOncePerNetworkEvenWhenMissing) {
    Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_TRUE(vexo::_ecGn_IsHouseKeeper());
    ASSERT_TRUE(RunPasses(50));
    const auto downloads = ReadDownloads(DownloadFile());
    ASSERT_EQ(downloads.size(), 2u) << "one try per network, not one per pass";
    for (const Download& d : downloads) {
        EXPECT_EQ(d.boardIdx, 0);
        EXPECT_NE(d.error, 0) << "no saved file for port " << d.port;
    }
    EXPECT_EQ(Downloads(0, 0), 1u);
    EXPECT_EQ(Downloads(0, 1), 1u);
    EXPECT_TRUE(NetFlagsSet(0, vexo::NetFlags::HostTablesBuilt)) << "set whatever the outcome";

    // A new configuration (or anything else that clears 0x10) earns one more try.
    vexo::ClearBits(Ctxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
    ASSERT_TRUE(WaitUntil([&] { return Downloads(0, 0) == 2; }));
    ASSERT_TRUE(RunPasses(50));
    EXPECT_EQ(Downloads(0, 0), 2u);
    EXPECT_EQ(Downloads(0, 1), 1u);
}

// The saved file an outside tool wrote for the network is downloaded at load;
// the network then runs its slaves in OP.
TEST_F(DeviceLoadTest, SavedConfigurationIsDownloadedAndTheNetworkReachesOp) {
    Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    const sim::VxcNetwork file = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
    sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0), sim::VxcImage(file).Bytes());

    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);
    const auto downloads = ReadDownloads(DownloadFile());
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(Downloads(0, 0), 1u);
    for (const Download& d : downloads) EXPECT_EQ(d.error == 0, d.port == 0) << "only port 0 has a file";
    EXPECT_EQ(ecGn_IsDevLoaded(0, &err), 1);
    EXPECT_EQ(vexo::LoadShared(Ctxt(0).NumSlvs), file.slaves.size());

    ASSERT_NE(ecNet_SetAlState(0, 8, &err), 0) << err;
    EXPECT_TRUE(WaitUntil([] {
        int e = 0;
        return ecNet_GetAlState(0, &e) == 8;
    }));
    ASSERT_TRUE(RunPasses(50));
    EXPECT_EQ(Downloads(0, 0), 1u) << "downloaded once";
}

// Every network built is told to the board, the one without slaves too (it
// is settled), and before its tables read built: a load of another process
// that finds them built and asks the board meanwhile is never told that the
// board holds none.
TEST_F(DeviceLoadTest, TheBoardIsToldOfTheTablesBeforeTheyReadBuilt) {
    Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    const sim::VxcNetwork file = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
    sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0), sim::VxcImage(file).Bytes());
    BoardHostCfgFlags board(host_->Board(0));
    std::array<std::atomic<int>, 2> told{};
    std::array<std::atomic<int>, 2> toldLate{};
    board.OnSet([&](int net, std::uint8_t value) {
        if (value == 0) return;
        ++told.at(net);
        if (vexo::TestBits(host_->Device(0).NetCtxt(net).NetFlags, vexo::NetFlags::HostTablesBuilt)) ++toldLate.at(net);
    });
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
    for (int net = 0; net < 2; ++net) {
        EXPECT_EQ(told[net], 1) << "network " << net;
        EXPECT_EQ(toldLate[net], 0) << "network " << net;
    }
}

TEST_F(DeviceLoadTest, SavedConfigurationPathNamesBoardIndexAndPort) {
    Serve();
    const std::string path = vexo::_ecGn_SavedCfgPath(1, 0);
    EXPECT_EQ(win::TranslatePath(path).value_or("(refused)"), (host_->Root() / "config" / "DUVESSA" / "VEcatNetCfg_1_0.vxc").string());
}

TEST_F(DeviceLoadTest, ScriptedBoardRestartIsNoticedAndTheConfigurationDownloadedAgain) {
    Serve();
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    ASSERT_EQ(Downloads(0, 0), 1u);

    // The board restarts: its network falls silent, forgets its
    // configuration and cycles again.
    sim::CycleSource& cycles = host_->Board(0).CycleSourceOf(0);
    cycles.Stop();
    flags_[0]->Set(0, 0);
    ASSERT_TRUE(host_->AwaitCyclingEnd(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return NetFlagsSet(0, vexo::NetFlags::RestartCheck); }));
    cycles.Start();

    ASSERT_TRUE(WaitUntil([&] { return Downloads(0, 0) == 2; }));
    EXPECT_TRUE(WaitUntil([&] { return !NetFlagsSet(0, vexo::NetFlags::RestartCheck); }));
    EXPECT_EQ(Downloads(0, 1), 1u) << "the other network kept its configuration";

    // A restart check that the board answers with "configured" changes nothing.
    const int queries = flags_[0]->Queries();
    vexo::SetBits(Ctxt(0).NetFlags, vexo::NetFlags::RestartCheck);
    ASSERT_TRUE(WaitUntil([&] { return !NetFlagsSet(0, vexo::NetFlags::RestartCheck); }));
    EXPECT_GT(flags_[0]->Queries(), queries);
    ASSERT_TRUE(RunPasses(20));
    EXPECT_EQ(Downloads(0, 0), 2u);
}

TEST_F(DeviceLoadTest, SlaveMarksAndTheConfigurationStartMarkAreCleared) {
    // Without cycles the driver leaves the slave table to the test.
    Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::Stepped);
    int err = -1;
    ecGn_SetBootWaitMode(0, &err);
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    WdmNetCtxt& ctxt = Ctxt(0);
    namespace SlvInfo = vexo::SlvInfo;
    struct Slave {
        std::uint32_t info;
        std::uint32_t expected;
    } const slaves[] = {
        {SlvInfo::kEnteredOp | SlvInfo::State.with(0, 8), SlvInfo::State.with(0, 8)},       // re-initialised
        {SlvInfo::kEnteredOp | SlvInfo::State.with(0, 4), SlvInfo::kEnteredOp | SlvInfo::State.with(0, 4)},  // not in OP yet
        {SlvInfo::kLost | SlvInfo::State.with(0, 2), SlvInfo::State.with(0, 2)},             // back on the wire
        {SlvInfo::kLost, SlvInfo::kLost},                                                    // still absent
    };
    // The table is filled before its count is published.
    for (std::size_t s = 0; s < std::size(slaves); ++s) vexo::StoreShared(ctxt.SlvTbl[s].Info, slaves[s].info);
    vexo::StoreShared(ctxt.CfgStartTime, win::timeGetTime());
    vexo::SetBits(ctxt.NetFlags, vexo::NetFlags::CfgStarted);
    vexo::StoreShared(ctxt.NumSlvs, static_cast<std::uint16_t>(std::size(slaves)));

    ASSERT_TRUE(WaitUntil([&] { return !NetFlagsSet(0, vexo::NetFlags::CfgStarted); }));
    ASSERT_TRUE(RunPasses(5));
    for (std::size_t s = 0; s < std::size(slaves); ++s)
        EXPECT_EQ(vexo::LoadShared(ctxt.SlvTbl[s].Info), slaves[s].expected) << "slave " << s;
    vexo::StoreShared(ctxt.NumSlvs, std::uint16_t{0});
}

// A saved configuration written after the first load on the host (the
// board holding none then) is downloaded by the next load, whichever process
// keeps the house: the network then has its slaves, axes and channels and
// reads as configured. A saved file that cannot be downloaded makes the
// load that waited for it report why.
TEST_F(DeviceLoadTest, ASavedConfigurationWrittenAfterTheFirstLoadIsDownloadedByTheNextLoad) {
    struct Case {
        const char* what;
        bool peerKeepsTheHouse;
        bool wholeFile;
        int loadResult;
        int loadError;
    } const cases[] = {
        {"this process loaded first", false, true, 1, ecErr_None},
        {"another process loaded first and keeps the house", true, true, 1, ecErr_None},
        {"a file that ends inside a slave record", false, false, 0, ecErr_FileRead},
    };
    const sim::VxcNetwork network = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
        const std::filesystem::path peers = host_->Root() / "peers";
        std::filesystem::create_directories(peers);
        const auto peerFile = [&](pid_t pid, const char* what) { return peers / (std::to_string(pid) + "." + what); };
        std::unique_ptr<testing_support::ChildProcess> keeper;
        int err = -1;
        if (c.peerKeepsTheHouse) {
            keeper = StartPeer({"hold-downloading", peers.string()});
            ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(peerFile(keeper->Pid(), "loaded")); }, 20s));
        } else {
            ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
            ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
        }
        const WdmNetCtxt& seen = host_->Device(0).NetCtxt(0);
        ASSERT_TRUE(WaitUntil([&] { return vexo::TestBits(seen.NetFlags, vexo::NetFlags::HostTablesBuilt); }))
            << "the first load found no saved configuration";
        ASSERT_EQ(vexo::LoadShared(seen.NumSlvs), 0u);

        const sim::VxcImage image(network);
        std::vector<std::uint8_t> bytes = image.Bytes();
        if (!c.wholeFile) bytes.resize(image.Offset(sim::VxcBlock::Slaves) + 100);
        sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0), bytes);
        EXPECT_EQ(ecGn_LoadDevice(&err), c.loadResult);
        EXPECT_EQ(err, c.loadError);
        if (c.wholeFile) {
            EXPECT_EQ(ecGn_IsDevLoaded(0, &err), 1) << err;
            EXPECT_EQ(vexo::LoadShared(Ctxt(0).NumSlvs), network.slaves.size());
            ExpectDefaultNetworkConfigured();
        }

        ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
        if (keeper) {
            std::ofstream(peerFile(keeper->Pid(), "unload"));
            std::ofstream(peerFile(keeper->Pid(), "exit"));
            EXPECT_EQ(keeper->Wait(20s), 0);
        }
        host_.reset();
    }
    Serve();  // for TearDown
}

// A download that fails at once, while the load still checks another
// board's network, is reported all the same: the load does not take the
// network it waits for, built meanwhile, for one it had nothing to wait
// for.
std::atomic<int> g_failedDownloads{0};
std::uint8_t FailingLoader(const char*, int, int, int* err) {
    ++g_failedDownloads;
    *err = ecErr_FileRead;
    return 0;
}

TEST_F(DeviceLoadTest, ASavedConfigurationThatFailsBeforeTheLoadWaitsForItIsReported) {
    // Two boards of one network each: network 0 on the first, 1 on the second.
    Serve({fixtures::DescribeBoard(IdSwitchFor(0), 1), fixtures::DescribeBoard(IdSwitchFor(1), 1)});
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
    ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
    const sim::VxcNetwork network = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
    sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0), sim::VxcImage(network).Bytes());
    g_failedDownloads = 0;
    vexo::_ecGn_SetSavedCfgLoader(&FailingLoader);
    // The second board answers the load's check of network 1 only once
    // network 0's download has failed and ended (or, at the latest, within
    // the driver's patience).
    const WdmNetCtxt& first = host_->Device(0).NetCtxt(0);
    flags_[1]->BeforeQuery([&](int) {
        WaitUntil([&] {
            constexpr std::uint32_t kWatched = vexo::NetFlags::HostTablesBuilt | vexo::NetFlags::SavedCfgDownloading;
            return g_failedDownloads > 0 && (vexo::LoadShared(first.NetFlags) & kWatched) == vexo::NetFlags::HostTablesBuilt;
        }, 150ms);
    });
    EXPECT_EQ(ecGn_LoadDevice(&err), 0);
    EXPECT_EQ(err, ecErr_FileRead);
    EXPECT_EQ(g_failedDownloads, 1);
    flags_[1]->BeforeQuery({});
}

}  // namespace
}  // namespace load_test
