// Channels of two application processes on one network: both capture at
// once, and when one process is killed with its channels open, the driver
// removes exactly that process's objects while the other's capture goes on.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CaptureHostFixture.h"
#include "ChildProcess.h"
#include "DriverPool.h"
#include "Pool.h"

namespace capture_test {
namespace {

std::size_t DriverAllocations() { return wdm::Pool::UsageOf(vexo::kDriverPoolTag).allocations; }

class CaptureProcessesTest : public CaptureHostTest {
 protected:
    // The next value of the sequence the slave reports, one per cycle.
    void StepNext() { Step(next_++); }
    // Once the sequence runs, a cycle that keeps the network cycling is one
    // of it, so every expectation follows from the values stepped.
    std::uint32_t IdleValue() override { return sequence_ ? next_++ : 0; }

    bool sequence_ = false;
    std::uint32_t next_ = 1;
};

TEST_F(CaptureProcessesTest, KilledProcessLeavesNothingAndTheOtherCaptureGoesOn) {
    const std::size_t withoutPeer = DriverAllocations();
    const std::filesystem::path report = host_->Root() / "peer.report";
    const std::string reportArg = report.string();
    const std::string offsetArg = std::to_string(valueAt_);
    testing_support::ChildProcess peer([&] {
        ::execl(CAPTURE_PEER_PATH, CAPTURE_PEER_PATH, reportArg.c_str(), offsetArg.c_str(), nullptr);
        return 127;
    });
    // While the peer sets up, idle cycles (value 0) keep the network cycling
    // without starting any capture.
    ASSERT_TRUE(fixtures::WaitUntil(
        [&] {
            KeepCycling();
            return std::filesystem::exists(report);
        },
        std::chrono::seconds(60)))
        << "the peer never reported";
    std::int64_t peerChannel = -1, peerCommon = -1;
    std::ifstream(report) >> peerChannel >> peerCommon;
    ASSERT_NE(peerChannel, -1);
    ASSERT_NE(peerCommon, -1);

    // This process's own channels: one capturing every value from its start,
    // one waiting for the peer's common trigger.
    sequence_ = true;
    KeepCycling();
    const std::size_t beforeMine = DriverAllocations();
    const std::int64_t mine = Running(AtLeast(valueAt_, 1), Timer(1000000));
    const std::uint32_t mineFrom = next_;
    const std::int64_t onPeersTrigger = Running(OnCommon(peerCommon), Timer(2));
    const std::size_t mineOnly = DriverAllocations() - beforeMine;

    for (int i = 0; i < 10; ++i) StepNext();
    KeepCycling();
    Values peersRecords(64);
    int err = -1;
    const int peeked = ecNet_InQue_PeekData(kNet, peerChannel, peersRecords.data(), 64 * 4, 0, 64, &err);
    peersRecords.resize(static_cast<std::size_t>(std::max(peeked, 0)));
    EXPECT_EQ(peersRecords, Range(1, next_ - 1)) << "the peer's channel captured beside this process's";

    peer.Kill();
    ASSERT_TRUE(peer.Wait().has_value());
    // The peer's handle closes on its death: its objects go, this
    // process's stay.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return DriverAllocations() == withoutPeer + mineOnly; }))
        << DriverAllocations() << " driver allocations, " << withoutPeer + mineOnly << " expected";
    const std::uint32_t afterPeer = next_;
    KeepCycling();
    EXPECT_EQ(ecNet_InQue_GetQueuedCount(kNet, peerChannel, &err), 0);
    EXPECT_EQ(err, ecErr_InQueBadHandle);
    KeepCycling();
    EXPECT_EQ(ecNet_InQue_EnableCommonTrg(kNet, peerCommon, 1, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    TEcInQueTrgCfg start{};
    KeepCycling();
    ASSERT_EQ(ecNet_InQue_GetStaTrgEnv(kNet, onPeersTrigger, &start, &err), 1);
    EXPECT_EQ(start.TrgMode, 0) << "the trigger on the peer's common trigger fell back to mode 0";

    for (int i = 0; i < 5; ++i) StepNext();
    KeepCycling();
    EXPECT_EQ(Take(mine, 64), Range(mineFrom, next_ - 1)) << "not one cycle lost or added across the kill";
    EXPECT_EQ(Take(onPeersTrigger), Range(afterPeer, afterPeer + 1));
}

}  // namespace
}  // namespace capture_test
