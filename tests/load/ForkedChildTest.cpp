// Children forked from an application that uses the library. What a child
// inherits (the threads' objects, the handles) is the parent's, so neither
// its calls nor its unload wait for any of it; what its own load starts is
// its own, and its unload stops and joins it.

#include <fstream>
#include <sstream>

#include "BusyForkPeer.h"
#include "ForkStormPeer.h"
#include "LoadFixture.h"

namespace load_test {
namespace {

constexpr int kLm = 0;
constexpr std::uint16_t kCmdListDelay = 670;

bool BoardTook(sim::SimulatedBoard& board, std::uint16_t code) {
    for (const sim::RecordedCommand& command : board.Script().Commands())
        if (command.code == code) return true;
    return false;
}

// A peer in one of its modes that fork children among busy threads.
struct ForkingPeer {
    const char* mode;
    int children;
    int threadsOrWave;
    const char* failuresFile;  // where it writes down each failure, in the root
    std::chrono::seconds limit;
    int done;             // its exit code when every child did as it should
    const char* meaning;  // of its other exit codes
};

// Runs the peer to its end against the host, and expects it to report every
// child done and its handles all closed.
void ExpectForkingPeerDone(const fixtures::EmbeddedHost& host, const ForkingPeer& peer) {
    auto process = StartPeer(
        {peer.mode, host.Root().string(), std::to_string(peer.children), std::to_string(peer.threadsOrWave)});
    const std::optional<int> code = process->Wait(peer.limit);
    std::stringstream failures;
    failures << std::ifstream(host.Root() / peer.failuresFile).rdbuf();
    EXPECT_EQ(code, peer.done) << peer.meaning << ":\n" << failures.str();
    EXPECT_TRUE(WaitUntil([&] { return host.OpenHandles(0).empty(); }));
}

// The queue feeder is in the middle of a pass when the child is forked: the
// board takes the queued list steps but never answers them. The child's
// emptying of its host queue would wait for that pass to end, which in the
// child never comes.
TEST_F(DeviceLoadTest, AForkedChildUnloadsWithoutWaitingForItsParentsThreads) {
    // The network's saved configuration goes to the board, so the library
    // holds its axes configured and a list-motion channel takes axis 0.
    const sim::BoardDescription board = sim::DefaultBoardDescription();
    Serve({board}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0),
                      sim::VxcImage(sim::DescribeVxc(board.networks[0])).Bytes());
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
    host_->Board(0).Script().ScriptReply(kCmdListDelay, sim::CommandReply::NeverAnswered());
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, 0b1, 0, &err), 1) << err;
    for (int step = 0; step < 3; ++step) ASSERT_EQ(ecmLmCmd_Delay(0, kLm, 1, &err), 1) << err;
    ASSERT_TRUE(WaitUntil([&] { return BoardTook(host_->Board(0), kCmdListDelay); }));

    testing_support::ChildProcess child([] {
        int error = -1;
        ecmLmCtl_ClearQue(0, kLm, &error);
        if (ecGn_UnloadDevices(&error) != 1 || error != 0) return 1;
        return ecGn_GetNumDevices(&error) == 0 ? 0 : 2;
    });
    EXPECT_EQ(child.Wait(60s), 0) << "the child waited for a thread it does not have";
    // The step the feeder waits for ends past the driver's limit for a
    // deferred answer; the steps after it are answered.
    host_->Board(0).Script().ClearReplies();
    fixtures::EmbeddedHost::PassDriverTime(10s);
}

// An application that only has the library attached forks the processes
// that use the devices: each child's load starts threads of its own, which
// its unload stops and joins, so that the child can load again.
TEST_F(DeviceLoadTest, ChildrenOfAnApplicationThatOnlyAttachedLoadAndUnloadAgain) {
    Serve();
    constexpr int kChildren = 4;
    constexpr int kRounds = 3;
    auto daemon = StartPeer({"forked-cycle", host_->Root().string(), std::to_string(kChildren), std::to_string(kRounds)});
    EXPECT_EQ(daemon->Wait(240s), 0) << "10 load, 11 no threads after load, 12 board not reached, "
                                        "13 unload, 14 threads left after unload, 139 crashed";
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty(); }));
}

// An application with the devices loaded whose threads keep taking each of
// the library's process-wide locks (the attach, the settings path, the trace
// state and texts, the memory log's view and dump path, the ESI documents,
// the axis status records, the timer periods, the reserved view ranges, the
// message hooks) forks children that each load, take every such lock once,
// unload and end. A lock another thread held at the fork would stay held in
// the child for ever; every child ends, whatever the threads were doing.
TEST_F(DeviceLoadTest, ChildrenForkedAmongThreadsTakingTheLibrarysLocksAllEnd) {
#if defined(__SANITIZE_ADDRESS__)
    // The busy threads allocate while the peer forks; the address
    // sanitizer's allocator takes no lock around a fork, so a child can
    // inherit one of its locks held for good. The plain build runs the test.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe under running threads";
#elif defined(__SANITIZE_THREAD__)
    // Each child's load starts threads of its own in a copy of a process
    // that had threads, which the thread sanitizer's runtime cannot follow:
    // it ends such a child at once.
    GTEST_SKIP() << "the thread sanitizer ends a child that starts threads after a fork under running threads";
#endif
    Serve();
    constexpr int kChildren = 24;
    constexpr int kWave = 4;
    ExpectForkingPeerDone(*host_, {"forked-busy", kChildren, kWave, "child-failures", 300s, kBusyForkChildrenDone,
                                   "1 parent's load failed, 20 a child hung, 21 a child failed"});
}

// Children forked from several threads of an application whose other
// threads keep tracing calls and writing the trace settings, each child
// calling the library at once: a lock held inside the C library, or the
// settings writers' lock, by a thread of the parent at the fork would stay
// held in the child. Every child ends, and a child that stops as it starts
// holds up no setter of its parent.
TEST_F(DeviceLoadTest, ChildrenForkedAmongTracingThreadsNeverHangNorHoldUpTheirParent) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // As above: the children allocate at once, and either sanitizer's
    // allocator may have been locked by a busy thread at the fork.
    GTEST_SKIP() << "the sanitizers' allocators are not fork-safe under running threads";
#endif
    Serve();
    // Enough children that a lock left held at a fork shows in nearly every run.
    constexpr int kChildren = 600;
    constexpr int kForkers = 4;
    ExpectForkingPeerDone(*host_, {"fork-storm", kChildren, kForkers, "storm-failures", 600s, kForkStormDone,
                                   "1 parent's load or trace failed, 30 a child hung, 31 a setter waited on a "
                                   "stopped child, 32 a child failed"});
}

}  // namespace
}  // namespace load_test
