// Device load and unload in one process: numbering, reloading, the checks
// load makes per network (versions, restart, boot wait), no board, duplicate
// board numbers and the output mutexes.

#include <algorithm>
#include <thread>

#include "Clock.h"
#include "EcmQueCtl.h"
#include "LoadFixture.h"
#include "NamedMutex.h"

namespace load_test {
namespace {

TEST_F(DeviceLoadTest, LoadUnloadAndReloadInOneProcess) {
    Serve();
    int err = -1;
    EXPECT_EQ(ecGn_UnloadDevices(&err), 1) << "unload before any load";
    EXPECT_EQ(err, 0);

    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_GetNumDevices(&err), 1);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 2);
    EXPECT_EQ(CountLibThreads(), 2);
    // Load returns once the house-keeping thread has given every cycling
    // network its configuration.
    EXPECT_EQ(ecGn_IsDevLoaded(0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_IsDevLoaded(1, &err), 0);
    EXPECT_EQ(err, ecErr_BadHandle) << "one board: device index 1 names none";

    EXPECT_EQ(ecGn_LoadDevice(&err), 1) << "a second load opens nothing";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(host_->OpenHandles(0).size(), 1u);

    ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_GetNumDevices(&err), 0);
    EXPECT_EQ(CountLibThreads(), 0);
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty(); }));

    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 2);
    EXPECT_EQ(CountLibThreads(), 2);
    EXPECT_EQ(Downloads(0, 0), 1u) << "the board kept its configuration over the reload";
    EXPECT_EQ(Downloads(0, 1), 1u);
}

// Outputs written just before an unload reach the slave, although no output
// transfer runs once the process's handle is closed: on a slow cycle, an
// unload that returned at once would close it before the next transfer.
TEST_F(DeviceLoadTest, OutputsWrittenJustBeforeAnUnloadReachTheSlave) {
    constexpr std::size_t kOutputs = 3;  // the default network's 16 digital outputs
    sim::BoardDescription board = sim::DefaultBoardDescription();
    board.networks[0].cycleTime = std::chrono::milliseconds(20);
    Serve({board}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0),
                      sim::VxcImage(sim::DescribeVxc(board.networks[0])).Bytes());
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
    ASSERT_NE(ecNet_SetAlState(0, 8, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8; }));
    const std::uint16_t station = ecSlv_SlvIdx2PhysAddr(0, static_cast<int>(kOutputs), &err);
    const int offset = ecSlv_OutPDO_GetOffset(0, station, 0, &err);
    ASSERT_EQ(err, 0);

    for (const std::uint16_t value : {0x1234, 0xA5C3, 0x0F0F}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
        ASSERT_EQ(ecNet_OutPDO_SetData_U16(0, offset, value, &err), 1) << err;
        ASSERT_EQ(ecGn_UnloadDevices(&err), 1) << err;
        const std::vector<std::uint8_t> expected{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        EXPECT_TRUE(WaitUntil([&] { return host_->Board(0).Network(0).SlaveOutputs(kOutputs) == expected; }))
            << "the slave holds " << std::hex << int{host_->Board(0).Network(0).SlaveOutputs(kOutputs).at(0)};
    }
}

// Load asks the board of a configured network whether it still holds the
// configuration; a board that lost it gets the saved file again.
TEST_F(DeviceLoadTest, LoadChecksWhetherTheBoardKeptItsConfiguration) {
    struct Case {
        const char* what;
        std::uint8_t boardFlag;
        bool queryFails;
        int loadResult;
        int loadError;
        std::size_t downloads;
    } const cases[] = {
        {"board kept it", 1, false, 1, 0, 1},
        {"board restarted meanwhile", 0, false, 1, 0, 2},
        {"the check fails", 1, true, 0, ecErr_BoardNotServed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve();
        int err = -1;
        ASSERT_EQ(ecGn_LoadDevice(&err), 1);
        ASSERT_EQ(Downloads(0, 0), 1u);
        ASSERT_EQ(ecGn_UnloadDevices(&err), 1);

        flags_[0]->Set(0, c.boardFlag);
        flags_[0]->FailQueries(c.queryFails);
        EXPECT_EQ(ecGn_LoadDevice(&err), c.loadResult);
        EXPECT_EQ(err, c.loadError);
        EXPECT_EQ(ecGn_GetNumDevices(&err), 1) << "the boards stay loaded";
        ASSERT_TRUE(RunPasses(20));
        EXPECT_EQ(Downloads(0, 0), c.downloads);

        ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
        host_.reset();
        flags_.clear();
    }
    Serve();  // for TearDown
}

TEST_F(DeviceLoadTest, VersionMismatchIsReportedAndLoadingGoesOn) {
    sim::BoardDescription board = sim::DefaultBoardDescription();
    board.firmware.minor = 30;  // the library needs firmware 2.38 or later
    Serve({board});
    int err = -1;
    EXPECT_EQ(ecGn_LoadDevice(&err), 0);
    EXPECT_EQ(err, ecErr_VerMismatch);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 2);
    EXPECT_EQ(ecGn_IsDevLoaded(0, &err), 1) << "the networks were configured all the same";
    EXPECT_EQ(Downloads(0, 0), 1u);
    ecNet_GetAlState(0, &err);
    EXPECT_EQ(err, 0) << "exports work on the loaded boards";
}

// Boot wait holds load while the computer is in its first minute and the
// networks do not cycle yet; later a silent network is reported at once.
TEST_F(DeviceLoadTest, BootWaitOnNetworksThatDoNotCycle) {
    struct Case {
        const char* what;
        win::DWORD uptimeMs;
        std::uint8_t bootWait;
        bool startCyclesDuringLoad;
        int loadResult;
        int loadError;
    } const cases[] = {
        {"after the first minute", 70000, 1, false, 0, ecErr_BoardNotReady},
        {"boot wait off", 70000, 0, false, 1, 0},
        {"first minute, cycles start", 20000, 1, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::Stepped);
        const win::ScopedTickCount uptime(c.uptimeMs);
        int err = -1;
        EXPECT_EQ(ecGn_SetBootWaitMode(c.bootWait, &err), 1);
        EXPECT_EQ(ecGn_GetBootWaitMode(&err), c.bootWait);

        std::thread starter;
        if (c.startCyclesDuringLoad) {
            // The networks start cycling only once the library has opened the board.
            starter = std::thread([this] {
                if (WaitUntil([&] { return host_->OpenHandles(0).size() == 1; })) host_->Board(0).StartCycles();
            });
        }
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(ecGn_LoadDevice(&err), c.loadResult);
        EXPECT_EQ(err, c.loadError);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s) << "no wait beyond the networks' start";
        if (starter.joinable()) starter.join();
        EXPECT_EQ(ecGn_GetNumDevices(&err), 1);
        EXPECT_EQ(NetFlagsSet(0, vexo::NetFlags::Cycling), c.startCyclesDuringLoad);

        ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
        host_.reset();
        flags_.clear();
    }
    ecGn_SetBootWaitMode(1, nullptr);
    Serve();
}

// No board leaves nothing loaded. A host that serves no board is no error;
// a root where no host runs (nothing ever served there, or its host
// stopped) is: the user learns that the load looked in the wrong place.
TEST_F(DeviceLoadTest, NoBoardLeavesNothingLoadedAndNoThread) {
    enum class Root { HostWithoutBoards, NoHostEver, HostStopped };
    const struct {
        const char* what;
        Root root;
        int loadResult;
        int loadError;
    } cases[] = {
        {"a host that serves no board", Root::HostWithoutBoards, 1, 0},
        {"a root where no host ever ran", Root::NoHostEver, 0, ecErr_DevOpenFailed},
        {"a root whose host stopped", Root::HostStopped, 0, ecErr_DevOpenFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<testing_support::ScopedInstanceRoot> bareRoot;
        if (c.root == Root::NoHostEver) {
            bareRoot.emplace();
        } else {
            Serve(c.root == Root::HostStopped ? std::vector{sim::DefaultBoardDescription()}
                                              : std::vector<sim::BoardDescription>{});
            if (c.root == Root::HostStopped) host_->Stop();
        }
        int err = -1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(ecGn_LoadDevice(&err), c.loadResult);
            EXPECT_EQ(err, c.loadError);
            EXPECT_EQ(ecGn_GetNumDevices(&err), 0);
            EXPECT_FALSE(vexo::WdmMgr().IsLoaded());
            EXPECT_EQ(CountLibThreads(), 0) << "no thread may hold the house-keeping election for nothing";
        }
        host_.reset();
        flags_.clear();
    }
}

TEST_F(DeviceLoadTest, DuplicateBoardNumbersUnderBoardNumbering) {
    Serve({fixtures::DescribeBoard(IdSwitchFor(3), 1), fixtures::DescribeBoard(IdSwitchFor(3), 1)});
    int err = -1;
    EXPECT_EQ(ecGn_LoadDeviceEx(&err), 0);
    EXPECT_EQ(err, ecErr_DupNetNumber);
    EXPECT_EQ(ecGn_GetNumDevices(&err), 0);
    EXPECT_EQ(CountLibThreads(), 0);
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty() && host_->OpenHandles(1).empty(); }))
        << "nothing stays open";

    // Index numbering has no such conflict.
    EXPECT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 2);
}

// One output mutex per network number, named by it; network numbers reach
// beyond 7 under board-number numbering.
TEST_F(DeviceLoadTest, OutputMutexesFollowTheNetworkNumbers) {
    Serve({fixtures::DescribeBoard(IdSwitchFor(7), 2)});
    auto exists = [](const char* name) {
        win::NamedMutex probe;
        return !probe.Create(name) && probe.AlreadyExisted();
    };
    int err = -1;
    ASSERT_EQ(ecGn_LoadDeviceEx(&err), 1);
    EXPECT_TRUE(exists("VexoECATSDK_DO_MUTEX_07"));
    EXPECT_TRUE(exists("VexoECATSDK_DO_MUTEX_08"));
    EXPECT_FALSE(exists("VexoECATSDK_DO_MUTEX_00"));
    ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
    EXPECT_FALSE(exists("VexoECATSDK_DO_MUTEX_07")) << "closed at unload";
}

// A load call of the other numbering while the devices are loaded changes
// the numbers every lookup takes; each network is still looked after by the
// house-keeping thread and, at unload, released under the number it has now.
TEST_F(DeviceLoadTest, EveryNetworkIsServedAndReleasedAfterTheNumberingChanged) {
    struct Case {
        const char* what;
        bool firstByBoardNumber;
        int laterNet;  // port 1's number after the second load
    } const cases[] = {
        {"board numbers, then indexes", true, 1},
        {"indexes, then board numbers", false, 1},  // the map keeps the numbers of the opening
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve({fixtures::DescribeBoard(IdSwitchFor(5), 2)});
        int err = -1;
        ASSERT_EQ(c.firstByBoardNumber ? ecGn_LoadDeviceEx(&err) : ecGn_LoadDevice(&err), 1);
        ASSERT_EQ(Downloads(0, 1), 1u);
        ASSERT_EQ(c.firstByBoardNumber ? ecGn_LoadDevice(&err) : ecGn_LoadDeviceEx(&err), 1);
        EXPECT_EQ(err, 0);
        ASSERT_EQ(vexo::WdmMgr().GetPortIdx(c.laterNet), 1);

        // Served: a cleared "host tables built" earns port 1 a new download.
        ASSERT_TRUE(RunPasses(2)) << "the duties that set it at load have ended";
        vexo::ClearBits(Ctxt(c.laterNet).NetFlags, vexo::NetFlags::HostTablesBuilt);
        EXPECT_TRUE(WaitUntil([&] { return Downloads(0, 1) == 2; })) << "house-keeping passes the network by";

        // Released: this process's list-motion channel ends with the unload.
        TEcmLmCtl& channel = Ctxt(c.laterNet).LmCtl[3];
        vexo::StoreShared(channel.OwnerPid, win::GetCurrentProcessId());
        vexo::SetBits(channel.Flags, vexo::QueCtlFlags::kActive);
        ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
        const TEcmLmCtl& after = host_->Device(0).NetCtxt(1).LmCtl[3];
        EXPECT_FALSE(vexo::TestBits(after.Flags, vexo::QueCtlFlags::kActive));
        EXPECT_EQ(vexo::LoadShared(after.OwnerPid), 0u);

        host_.reset();
        flags_.clear();
    }
    Serve();  // for TearDown
}

// Device load opens the boards before it starts the threads, so that the
// house-keeping thread never reads the network table while opening fills
// it in.
TEST_F(DeviceLoadTest, TheThreadsStartOnlyOnceTheBoardsAreOpen) {
    // Watches the library's threads while the board manager opens the boards.
    class WatchingAccess : public vexo::WdmDeviceAccess {
     public:
        std::optional<std::vector<std::string>> EnumerateInterfaces(int& systemError, std::string& refusal) override {
            Watch();
            return vexo::PlatformDeviceAccess().EnumerateInterfaces(systemError, refusal);
        }
        vexo::WdmOpenResult Open(const std::string& path) override {
            Watch();
            return vexo::PlatformDeviceAccess().Open(path);
        }
        std::atomic<int> threadsSeen{0};

     private:
        void Watch() { threadsSeen = std::max(threadsSeen.load(), CountLibThreads()); }
    };
    Serve();
    WatchingAccess access;
    ASSERT_TRUE(vexo::WdmMgr().SetDeviceAccess(access));
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(access.threadsSeen.load(), 0) << "a thread ran while the boards were being opened";
    EXPECT_EQ(CountLibThreads(), 2);
    ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
    ASSERT_TRUE(vexo::WdmMgr().SetDeviceAccess(vexo::PlatformDeviceAccess()));
}

}  // namespace
}  // namespace load_test
