// Input capture through the whole path: channels and common triggers made
// with the library's exports capture, cycle by cycle, the values a slave of
// the simulated board reports, and the driver's answers to handles it does
// not hold reach the caller.

#include "CaptureHostFixture.h"

namespace capture_test {
namespace {

TEST_F(CaptureHostTest, ChannelCapturesExactlyTheCyclesBetweenItsTriggers) {
    // Start once the value reaches 5; stop once it reaches 12, a cycle that
    // is not captured itself.
    const std::int64_t everyCycle = Running(AtLeast(valueAt_, 5), AtLeast(valueAt_, 12));
    // The interval counts from the cycle that meets the start trigger and the record is taken in
    // the last cycle of each group: 5, 6, 7 gives 7 and 8, 9, 10 gives 10. The next would be 13,
    // but the stop at 12 comes first.
    const std::int64_t everyThird = Running(AtLeast(valueAt_, 5), AtLeast(valueAt_, 12), 3);
    const std::int64_t fourRecords = Running(AtLeast(valueAt_, 5), Timer(4));
    Steps(1, 20);
    EXPECT_EQ(Take(everyCycle), Range(5, 11));
    EXPECT_EQ(Take(everyThird), (Values{7, 10}));
    EXPECT_EQ(Take(fourRecords), Range(5, 8));

    // Started again, each waits for its start trigger anew.
    int err = -1;
    KeepCycling();
    EXPECT_EQ(ecNet_InQue_StartChannel(kNet, everyCycle, 1, &err), 1);
    // 3 is below the start level and is passed over, 6 starts the capture, and 13 ends it. The
    // closing 8 lies between both levels again, so its absence from the records shows that a
    // stopped channel does not rearm itself.
    for (const std::uint32_t value : {3, 6, 7, 13, 8}) Step(value);
    EXPECT_EQ(Take(everyCycle), (Values{6, 7}));
}

TEST_F(CaptureHostTest, CommonTriggerStartsItsChannelsInTheSameCycle) {
    int err = -1;
    KeepCycling();
    const TEcInQueTrgCfg condition = AtLeast(valueAt_, 8);
    const std::int64_t common = ecNet_InQue_AddCommonTrg(kNet, &condition, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(ecNet_InQue_EnableCommonTrg(kNet, common, 1, &err), 1);
    const std::int64_t a = Running(OnCommon(common), Timer(3));
    const std::int64_t b = Running(OnCommon(common), Timer(3));
    // Timer counts records, not cycles: started with 9, this channel skips 9 and 11, records 10
    // and 12, and so needs four cycles for its two records.
    const std::int64_t everyOther = Running(OnCommon(common), Timer(2), 2);
    Steps(1, 15);
    // The common trigger meets its condition with 8; the channels, evaluated
    // before it in each cycle, start with the next value.
    EXPECT_EQ(Take(a), Range(9, 11));
    EXPECT_EQ(Take(b), Range(9, 11));
    EXPECT_EQ(Take(everyOther), (Values{10, 12}));
}

TEST_F(CaptureHostTest, CommonTriggerFiredByHandStartsWaitingChannels) {
    int err = -1;
    KeepCycling();
    // Without a condition of its own this trigger stays unmet whatever the slave reports, so the
    // values 1 to 3 pass while both channels wait.
    const TEcInQueTrgCfg byHand = NoTrigger();
    const std::int64_t common = ecNet_InQue_AddCommonTrg(kNet, &byHand, &err);
    ASSERT_EQ(err, 0);
    const std::int64_t a = Running(OnCommon(common), Timer(2));
    const std::int64_t b = Running(OnCommon(common), Timer(3));
    Steps(1, 3);
    // An idle cycle must come before the trigger is fired. After it, the idle value 0 would be
    // captured as the first record and use up one of the timer's counts.
    KeepCycling();
    // State 2 marks the trigger as met. Set between two cycles, it lets both channels capture the
    // very next value, 4.
    ASSERT_EQ(ecNet_InQue_SetCommonTrgState(kNet, common, 2, &err), 1);
    Steps(4, 9);
    EXPECT_EQ(Take(a), Range(4, 5));
    EXPECT_EQ(Take(b), Range(4, 6));
    KeepCycling();
    ASSERT_EQ(ecNet_InQue_DelCommonTrg(kNet, common, &err), 1);
    TEcInQueTrgCfg start{};
    ASSERT_EQ(ecNet_InQue_GetStaTrgEnv(kNet, a, &start, &err), 1);
    EXPECT_EQ(start.TrgMode, 0) << "a deleted common trigger leaves its channels in mode 0";
}

TEST_F(CaptureHostTest, FullQueueKeepsTheOldestRecordsAndPeekLeavesThem) {
    // Seven values, 3 to 9, qualify for a queue of depth 4, so 3 to 6 are kept and 7 to 9 are
    // dropped.
    const std::int64_t channel = Running(AtLeast(valueAt_, 3), AtLeast(valueAt_, 10), 1, 4);
    Steps(1, 12);
    int err = -1;
    KeepCycling();
    EXPECT_EQ(ecNet_InQue_GetQueuedCount(kNet, channel, &err), 4);
    std::uint32_t recordSize = 0, queueSize = 0;
    EXPECT_EQ(ecNet_InQue_GetQueSizeInfo(kNet, channel, &recordSize, &queueSize, nullptr, &err), 1);
    EXPECT_EQ(recordSize, 4u);
    // The queue size is given in records, as the depth was; in bytes it would be 16.
    EXPECT_EQ(queueSize, 4u);

    // The filler shows which entries the peek leaves untouched.
    Values peeked(5, 0xEEEEEEEE);
    // Skipping two of the four records leaves 5 and 6 for a request of five: they are delivered,
    // and the error code tells that fewer came than were asked for.
    EXPECT_EQ(ecNet_InQue_PeekData(kNet, channel, peeked.data(), 20, 2, 5, &err), 2);
    EXPECT_EQ(err, ecErr_InQueShort);
    EXPECT_EQ(peeked, (Values{5, 6, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}));

    std::uint32_t small[2];
    // Three records need 12 bytes and the buffer has 8. The request is refused as a whole and
    // takes nothing out, as the next Take shows.
    EXPECT_EQ(ecNet_InQue_Deque(kNet, channel, small, sizeof small, 3, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange) << "three records do not fit the buffer";

    // Unlike the peek, a deque that finds fewer records than requested reports no error as long as
    // it finds one.
    EXPECT_EQ(Take(channel, 10, &err), Range(3, 6));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Take(channel, 10, &err), Values{});
    EXPECT_EQ(err, ecErr_InQueEmpty);
}

TEST_F(CaptureHostTest, HandlesTheDriverDoesNotHoldAreRefused) {
    int err = -1;
    const std::int64_t channel = Running(AtLeast(valueAt_, 1), Timer(1));
    KeepCycling();
    const TEcInQueTrgCfg byHand = NoTrigger();
    const std::int64_t common = ecNet_InQue_AddCommonTrg(kNet, &byHand, &err);
    ASSERT_EQ(ecNet_InQue_DelChannel(kNet, channel, &err), 1);
    ASSERT_EQ(ecNet_InQue_DelCommonTrg(kNet, common, &err), 1);

    TEcInQueDataDesc item{};
    TEcInQueTrgCfg cfg = Timer(1);
    std::uint32_t value = 0;
    // Clearing err before each call ties the code seen to that call, and the idle cycle keeps a
    // pause from turning it into the not-cycling error.
    const auto expectError = [&](const char* what, int expected, auto call) {
        KeepCycling();
        err = 0;
        call();
        EXPECT_EQ(err, expected) << what;
    };
    // A deleted channel, a deleted common trigger, the null handle and a number that neither call
    // above is expected to have returned.
    for (const std::int64_t stale : {channel, common, std::int64_t{0}, std::int64_t{0x7654321}}) {
        SCOPED_TRACE(stale);
        const int noChannel = ecErr_InQueBadHandle;
        expectError("items", noChannel, [&] { EXPECT_EQ(ecNet_InQue_GetNumDataDescItems(kNet, stale, &err), 0); });
        expectError("item", noChannel, [&] { EXPECT_EQ(ecNet_InQue_GetDataDesc(kNet, stale, 0, &item, &err), 0); });
        expectError("sizes", noChannel,
                    [&] { EXPECT_EQ(ecNet_InQue_GetQueSizeInfo(kNet, stale, &value, &value, nullptr, &err), 0); });
        expectError("set start", noChannel, [&] { EXPECT_EQ(ecNet_InQue_SetStaTrgEnv(kNet, stale, &cfg, &err), 0); });
        expectError("get stop", noChannel, [&] { EXPECT_EQ(ecNet_InQue_GetStopTrgEnv(kNet, stale, &cfg, &err), 0); });
        expectError("start", noChannel, [&] { EXPECT_EQ(ecNet_InQue_StartChannel(kNet, stale, 1, &err), 0); });
        expectError("stop", noChannel, [&] { EXPECT_EQ(ecNet_InQue_StopChannel(kNet, stale, &err), 0); });
        expectError("count", noChannel, [&] { EXPECT_EQ(ecNet_InQue_GetQueuedCount(kNet, stale, &err), 0); });
        expectError("deque", noChannel, [&] { EXPECT_EQ(ecNet_InQue_Deque(kNet, stale, &value, 4, 1, &err), 0); });
        expectError("peek", noChannel, [&] { EXPECT_EQ(ecNet_InQue_PeekData(kNet, stale, &value, 4, 0, 1, &err), 0); });
        expectError("enable", ecErr_OutOfRange,
                    [&] { EXPECT_EQ(ecNet_InQue_EnableCommonTrg(kNet, stale, 1, &err), 0); });
        expectError("state", ecErr_OutOfRange,
                    [&] { EXPECT_EQ(ecNet_InQue_SetCommonTrgState(kNet, stale, 1, &err), 0); });
        // Deleting is lenient: an unknown handle counts as already gone, and just the null handle
        // is an error here. Deleting a channel accepts even that.
        expectError("delete", stale == 0 ? ecErr_OutOfRange : 0, [&] { ecNet_InQue_DelCommonTrg(kNet, stale, &err); });
        expectError("delete channel", 0, [&] { EXPECT_EQ(ecNet_InQue_DelChannel(kNet, stale, &err), 1); });
    }
    EXPECT_EQ(value, 0u) << "nothing written for a refused request";
    // Still the mode that Timer set, so the refused read of the stop trigger did not overwrite the
    // caller's configuration.
    EXPECT_EQ(cfg.TrgMode, 2);
}

TEST_F(CaptureHostTest, QueueLargerThanTheDriverGivesIsRefused) {
    int err = -1;
    KeepCycling();
    const TEcInQueDataDesc wholeImage{0, 2048};
    EXPECT_EQ(ecNet_InQue_AddChannel(kNet, &wholeImage, 1, 10000, 0, &err), -1);
    EXPECT_EQ(err, ecErr_NoMemory);
    // 10000 records of 2048 bytes come to 20,480,000 bytes and are refused; 8000 come to
    // 16,384,000 and are granted, so the limit lies between them.
    EXPECT_NE(ecNet_InQue_AddChannel(kNet, &wholeImage, 1, 8000, 0, &err), -1);
    EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace capture_test
