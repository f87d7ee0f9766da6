// Appending to a channel's host queue, as list motion and the point table
// both do: room below the depth, a full queue refused at once or waited on
// until the feeder makes room, and a wait given up when the channel changes
// hands.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "Clock.h"
#include "HostQueue.h"
#include "TimerResol.h"
#include "VexoEcatErrCode.h"
#include "WaitUntil.h"

namespace netcfg_test {
namespace {

using vexo::HostQueueAppend;

TEcmQueCmd Command(std::uint16_t code) {
    TEcmQueCmd cmd;
    cmd.Code = code;
    cmd.Payload.assign(4, std::byte{static_cast<unsigned char>(code)});
    return cmd;
}

class HostQueueTest : public ::testing::Test {
 protected:
    void SetUp() override {
        ctl_.OwnerPid = win::GetCurrentProcessId();
        ctl_.HostQueDepth = 3;
        timerOption_ = vexo::_ecUtl_GetTimerResolOption();
        vexo::_ecUtl_SetTimerResolOption(true);
        periodsBefore_ = win::OutstandingTimerPeriods(1);
    }
    void TearDown() override { vexo::_ecUtl_SetTimerResolOption(timerOption_); }
    void Fill(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) slot_.CmdList.push_back(Command(static_cast<std::uint16_t>(i)));
    }
    void SetMode(std::uint32_t mode) { vexo::StoreField(ctl_.Flags, vexo::QueCtlFlags::QueFullMode, mode); }
    std::size_t Size() {
        std::lock_guard lock(slot_.Lock);
        return slot_.CmdList.size();
    }
    // An append on another thread, as an application thread waits on a full
    // queue: returned once it waits, with the timer period raised for it.
    std::future<HostQueueAppend> WaitingAppend(int* err) {
        auto append = std::async(std::launch::async, [this, err] {
            return vexo::AppendToHostQueue(ctl_, slot_, Command(99), err);
        });
        EXPECT_TRUE(fixtures::WaitUntil([this] { return win::OutstandingTimerPeriods(1) > periodsBefore_; }))
            << "the append waits for room";
        return append;
    }

    // The append's outcome once it has ended; a wait that outlasts the limit
    // fails the test and is then ended both ways (room and a new owner).
    HostQueueAppend Outcome(std::future<HostQueueAppend>& append) {
        if (append.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the append still waits";
            vexo::StoreShared(ctl_.OwnerPid, std::uint32_t{0});
            std::lock_guard lock(slot_.Lock);
            slot_.CmdList.clear();
        }
        return append.get();
    }

    bool timerOption_ = true;
    int periodsBefore_ = 0;
    TEcmLmCtl ctl_{};
    TEcmLmHostSlot slot_;
};

TEST_F(HostQueueTest, AppendsBelowTheDepthAndRefusesAFullQueueInModeZero) {
    struct Case {
        const char* what;
        std::int32_t depth;
        std::size_t queued;
        HostQueueAppend outcome;
        int error;
    } const cases[] = {
        {"one below the depth", 3, 2, HostQueueAppend::Queued, 7},
        {"at the depth", 3, 3, HostQueueAppend::Full, ecErr_HostQueueFull},
        {"a depth of 0 is always full", 0, 0, HostQueueAppend::Full, ecErr_HostQueueFull},
        {"a negative depth compares unsigned and never fills", -1, 5, HostQueueAppend::Queued, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        slot_.CmdList.clear();
        Fill(c.queued);
        ctl_.HostQueDepth = c.depth;
        int err = 7;
        EXPECT_EQ(vexo::AppendToHostQueue(ctl_, slot_, Command(99), &err), c.outcome);
        EXPECT_EQ(err, c.error);
        const bool queued = c.outcome == HostQueueAppend::Queued;
        ASSERT_EQ(Size(), c.queued + (queued ? 1 : 0));
        if (queued) {
            EXPECT_EQ(slot_.CmdList.back().Code, 99);
        }
    }
}

TEST_F(HostQueueTest, AFullQueueInAWaitingModeTakesTheCommandOnceTheFeederMadeRoom) {
    for (const std::uint32_t mode : {1u, 3u}) {
        SCOPED_TRACE(mode);
        slot_.CmdList.clear();
        Fill(3);
        SetMode(mode);
        int err = 7;
        auto append = WaitingAppend(&err);
        EXPECT_EQ(Size(), 3u) << "nothing goes in beyond the depth";
        {
            // The feeder sends the oldest command.
            std::lock_guard lock(slot_.Lock);
            slot_.CmdList.pop_front();
        }
        EXPECT_EQ(Outcome(append), HostQueueAppend::Queued);
        EXPECT_EQ(err, 7);
        EXPECT_EQ(win::OutstandingTimerPeriods(1), periodsBefore_) << "the wait's timer period ended";
        ASSERT_EQ(Size(), 3u);
        EXPECT_EQ(slot_.CmdList.front().Code, 1);
        EXPECT_EQ(slot_.CmdList.back().Code, 99);
    }
}

TEST_F(HostQueueTest, AWaitEndsWithoutAnErrorWhenTheChannelChangesHands) {
    Fill(3);
    SetMode(2);
    EXPECT_TRUE(vexo::IsChannelOwner(ctl_));
    int err = 7;
    auto append = WaitingAppend(&err);
    vexo::StoreShared(ctl_.OwnerPid, static_cast<std::uint32_t>(win::GetCurrentProcessId() + 1));
    EXPECT_FALSE(vexo::IsChannelOwner(ctl_));
    EXPECT_EQ(Outcome(append), HostQueueAppend::OwnerChanged);
    EXPECT_EQ(err, 7);
    EXPECT_EQ(win::OutstandingTimerPeriods(1), periodsBefore_) << "the wait's timer period ended";
    EXPECT_EQ(Size(), 3u);
}

}  // namespace
}  // namespace netcfg_test
