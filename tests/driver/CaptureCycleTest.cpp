// Input capture in the input cycle: which cycles a channel captures for
// each kind of start and stop trigger, common triggers shared by channels,
// the records' bytes and the queue's limits.

#include "CaptureFixture.h"

namespace drivertest {
namespace {

using InputCapture = CaptureFixture;

struct TriggerCase {
  const char* name;
  TEcInQueTrgCfg start;
  TEcInQueTrgCfg stop;
  // A record is taken in every interval-th cycle, counted from the cycle in which the start
  // trigger fires.
  std::uint32_t interval;
  std::vector<std::uint32_t> watched;  // per cycle from 1; the last one repeats
  Cycles captured;                     // over cycles 1-12
};

// Every case runs the same twelve cycles on its own channel, so an expected list also proves that
// nothing was captured before the start or after the stop.
TEST_F(InputCapture, EachTriggerKindCapturesExactlyItsCycles) {
  const std::uint32_t ffff = 0xFFFF;
  // A timer used as stop counts records, not cycles: with interval 2, Timer(3) ends after cycles
  // 2, 4 and 6. A start level must hold on beyond the cycle that first meets it: met in cycle 4
  // with hold 2, it fires in cycle 6. With hold 3, the values 50, 150, 150, 50, 150 lose their
  // first run in cycle 4, start again in cycle 5 and fire in cycle 8. A stop level met in cycle 4
  // with hold 2 still lets cycle 5 be recorded. The mask is applied before comparing: 0x35 & 0x0F
  // = 5.
  const TriggerCase cases[] = {
      {"mode 0 start and stop: the first cycle only", NoTrigger(), NoTrigger(), 1, {0}, {1}},
      {"interval 3 with a mode 0 stop: nothing", NoTrigger(), NoTrigger(), 3, {0}, {}},
      {"stop timer 5", NoTrigger(), Timer(5), 1, {0}, Range(1, 5)},
      {"stop timer 0 acts as 1", NoTrigger(), Timer(0), 1, {0}, {1}},
      {"start timer 3, stop timer 2", Timer(3), Timer(2), 1, {0}, {3, 4}},
      {"interval 2 counts from the first capturing cycle", NoTrigger(), Timer(3), 2, {0}, {2, 4, 6}},
      {"level > 100 held 2 fires two cycles after first met", Level(1, 100, 2), Timer(3), 1, {50, 50, 50, 150},
       {6, 7, 8}},
      {"a miss during the hold starts it anew", Level(1, 100, 3), Timer(2), 1, {50, 150, 150, 50, 150}, {8, 9}},
      {"level without hold fires in its first cycle", Level(2, 150), Timer(2), 1, {100, 149, 150}, {3, 4}},
      {"rising past the reference since the first value", Level(5, 100), Timer(2), 1, {50, 80, 120}, {3, 4}},
      {"rising needs a first value below", Level(5, 100), Timer(2), 1, {120, 80, 130}, {}},
      {"falling past the reference", Level(6, 100), Timer(2), 1, {150, 120, 90}, {3, 4}},
      {"two watched bytes FF FF read 65535", Level(0, 65535, 0, 2), Timer(1), 1, {ffff}, {1}},
      {"four watched bytes FF FF FF FF read -1", Level(0, -1, 0, 4), Timer(1), 1, {0xFFFFFFFF}, {1}},
      {"a mask keeps its bits", Level(0, 5, 0, 4, 0x0F), Timer(1), 1, {0x35}, {1}},
      {"mask 0 compares the whole value", Level(0, 5, 0, 4, 0), Timer(1), 1, {0x35}, {}},
      {"watched bytes past the image never meet", Level(4, 0, 0, 4, 0, 2046), Timer(1), 1, {0}, {}},
      {"stop level held 2 ends two records after it is met", NoTrigger(), Level(0, 7, 2), 1, {0, 0, 0, 7},
       Range(1, 5)},
      {"mode 1 without a common trigger never fires", OnCommon(0), Timer(1), 1, {0}, {}},
  };
  for (const TriggerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t channel = Running(kCycleItem, c.start, c.stop, c.interval);
    // Cycles count from 1 and the list from 0. Past its end the last value stays: with four
    // values, cycle 9 reads index 3.
    Steps(1, 12, [&](std::uint16_t cycle) { return c.watched[std::min<std::size_t>(cycle, c.watched.size()) - 1]; });
    EXPECT_EQ(DequeCycles(channel), c.captured);
    ASSERT_EQ(Request({50, 0, channel}).Result(), 0);
  }
}

TEST_F(InputCapture, RecordIsTheItemsBytesEndToEndFromTheSameImage) {
  // Items may overlap and need not follow the image's order. These give 2 + 3 + 1 = 6 bytes a
  // record, the last being the low byte of the cycle number again.
  const std::uint64_t channel = Running({{kCycleAt, 2}, {kWatchAt + 1, 3}, {kCycleAt, 1}}, NoTrigger(), Timer(2));
  // The value lies in the image low byte first, as 11 22 33 44, so the item one byte in reads 22
  // 33 44.
  Step(1, 0x44332211);
  Step(2, 0x88776655);
  std::int32_t result = 0;
  EXPECT_EQ(Deque(channel, 2, 6, &result),
            (std::vector<std::uint8_t>{1, 0, 0x22, 0x33, 0x44, 1, 2, 0, 0x66, 0x77, 0x88, 2}));
  EXPECT_EQ(result, 0);
  std::uint32_t recordSize = 0, capacity = 0;
  std::uint8_t flag = 0xEE;
  ASSERT_EQ(Request({53, 0, channel, Addr(&recordSize), Addr(&capacity), Addr(&flag)}).Result(), 0);
  EXPECT_EQ(recordSize, 6u);
  EXPECT_EQ(capacity, 64u);
  EXPECT_EQ(flag, 0);
}

TEST_F(InputCapture, StartAgainCapturesAfreshAndStopEndsAtOnce) {
  const std::uint64_t channel = Running(kCycleItem, Level(1, 100), Timer(3));
  Steps(1, 4, [](std::uint16_t cycle) { return cycle >= 2 ? 200u : 0u; });  // captures 2, 3, 4 and ends
  // The level is still met, but a channel that has ended does not start again by itself, so cycles
  // 5 and 6 are missing below.
  Steps(5, 6, [](std::uint16_t) { return 200u; });
  ASSERT_EQ(StartChannel(channel), 0);
  Steps(7, 8, [](std::uint16_t) { return 200u; });
  // Stops the channel after two records of its second run, before Timer(3) would have ended it.
  ASSERT_EQ(Request({120, 0, channel}).Result(), 0);
  Steps(9, 10, [](std::uint16_t) { return 200u; });
  EXPECT_EQ(DequeCycles(channel), (Cycles{2, 3, 4, 7, 8})) << "the queue keeps its records across starts";
}

TEST_F(InputCapture, CommonTriggerStartsItsChannelsInTheSameCycle) {
  // The common trigger meets its condition in cycle 4; channels see that in
  // cycle 5 (they are evaluated first), one with a hold a cycle later.
  const std::uint64_t common = AddCommon(Level(2, 100));
  ASSERT_EQ(EnableCommon(common), 0);
  const std::uint64_t a = Running(kCycleItem, OnCommon(common), Timer(3));
  const std::uint64_t b = Running(kCycleItem, OnCommon(common), Timer(3));
  // The common trigger is seen in cycle 5, which is the first cycle of the interval, so the
  // records fall in cycles 6 and 8.
  const std::uint64_t c = Running(kCycleItem, OnCommon(common), Timer(2), 2);
  const std::uint64_t held = Running(kCycleItem, OnCommon(common, 1), Timer(3));
  Steps(1, 10, [](std::uint16_t cycle) { return cycle >= 4 ? 100u : 0u; });
  EXPECT_EQ(DequeCycles(a), (Cycles{5, 6, 7}));
  EXPECT_EQ(DequeCycles(b), (Cycles{5, 6, 7}));
  EXPECT_EQ(DequeCycles(c), (Cycles{6, 8}));
  EXPECT_EQ(DequeCycles(held), (Cycles{6, 7, 8}));
}

TEST_F(InputCapture, CommonTriggersSetByHandStartAndStopChannels) {
  const std::uint64_t go = AddCommon(NoTrigger());
  const std::uint64_t halt = AddCommon(NoTrigger());
  const std::uint64_t channel = Running(kCycleItem, OnCommon(go), OnCommon(halt));
  Steps(1, 2);
  // A state set between cycles is seen by the very next one, so capturing begins in cycle 3,
  // without the one-cycle delay of a trigger that meets its condition during a cycle.
  ASSERT_EQ(SetCommonState(go, 1), 0);  // not enabled: the state stays as set
  Steps(3, 5);
  // Set before cycle 6 runs, so cycle 5 is the last one recorded.
  ASSERT_EQ(SetCommonState(halt, 2), 0);
  Steps(6, 8);
  EXPECT_EQ(DequeCycles(channel), (Cycles{3, 4, 5}));
}

TEST_F(InputCapture, CommonTimerCountsOnlyEnabledCycles) {
  const std::uint64_t timer = AddCommon(Timer(3));
  // The third enabled evaluation falls in cycle 5 and the channel sees it in cycle 6. Had cycles 1
  // and 2 counted too, the record would come earlier.
  const std::uint64_t channel = Running(kCycleItem, OnCommon(timer), Timer(1));
  Steps(1, 2);
  ASSERT_EQ(EnableCommon(timer), 0);
  Steps(3, 8);  // enabled evaluations 1, 2, 3 in cycles 3, 4, 5
  EXPECT_EQ(DequeCycles(channel), (Cycles{6}));
}

TEST_F(InputCapture, DeletedCommonTriggerLetsItsWaitingChannelsStart) {
  const std::uint64_t common = AddCommon(NoTrigger());
  const std::uint64_t channel = Running(kCycleItem, OnCommon(common), Timer(2));
  Steps(1, 3);
  // Deleting the trigger turns the channel's start into mode 0 with no handle. That fires at once,
  // so the channel captures from cycle 4 instead of waiting forever.
  ASSERT_EQ(Request({151, 0, common}).Result(), 0);
  const TEcInQueTrgCfg start = GetTrg(channel, true);
  EXPECT_EQ(start.TrgMode, 0);
  EXPECT_EQ(start.CommonTrgHandle, 0);
  Steps(4, 7);
  EXPECT_EQ(DequeCycles(channel), (Cycles{4, 5}));
  EXPECT_EQ(EnableCommon(common), ecErr_OutOfRange) << "the trigger is gone";
}

TEST_F(InputCapture, FullQueueLosesNewRecordsAndKeepsTheOldest) {
  // The queue holds 4 records and the timer allows 6, so cycles 5 and 6 find it full and are lost.
  const std::uint64_t channel = Running(kCycleItem, NoTrigger(), Timer(6), 1, 4);
  Steps(1, 8);
  EXPECT_EQ(Queued(channel), 4u);
  std::int32_t result = 0;
  // Asking for more than is queued returns what there is with result 0; only an empty queue
  // answers ecErr_InQueEmpty.
  EXPECT_EQ(DequeCycles(channel, 10, &result), (Cycles{1, 2, 3, 4}));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(DequeCycles(channel, 10, &result), Cycles{});
  EXPECT_EQ(result, ecErr_InQueEmpty);
}

TEST_F(InputCapture, QueueKeepsOrderAcrossItsEnd) {
  const std::uint64_t channel = Running(kCycleItem, NoTrigger(), Timer(100), 1, 3);
  Steps(1, 3);
  // Taking two of three records leaves cycle 3 and makes room for 4 and 5, which have to be stored
  // past the queue's end and still come out after 3.
  EXPECT_EQ(DequeCycles(channel, 2), (Cycles{1, 2}));
  Steps(4, 6);  // 6 finds the queue full
  EXPECT_EQ(DequeCycles(channel), (Cycles{3, 4, 5}));
  Steps(7, 8);
  EXPECT_EQ(DequeCycles(channel), (Cycles{7, 8}));
}

TEST_F(InputCapture, PeekCopiesWithoutTakingAndStopsAtTheLastRecord) {
  const std::uint64_t channel = Running(kCycleItem, NoTrigger(), Timer(4), 1, 8);
  Steps(1, 5);
  // Filled with 0xEE so that a byte written past the copied records shows.
  std::vector<std::uint8_t> buffer(10 * 2, 0xEE);
  const auto peek = [&](std::uint32_t first, std::uint32_t count, std::uint64_t address) {
    return Request({142, 0, channel, address, first, count});
  };
  // Positions count from 0 at the oldest record. From position 2 only cycles 3 and 4 remain, so a
  // request for five copies two and reports the shortage.
  Reply reply = peek(2, 5, Addr(buffer.data()));
  EXPECT_EQ(reply.Result(), ecErr_InQueShort);
  ASSERT_EQ(reply.DataAt<std::uint32_t>(4), 2u);
  EXPECT_EQ(AsCycles({buffer.begin(), buffer.begin() + 4}), (Cycles{3, 4}));
  EXPECT_EQ(buffer[4], 0xEE) << "nothing written past the records copied";
  reply = peek(0, 4, Addr(buffer.data()));
  EXPECT_EQ(reply.Result(), 0);
  EXPECT_EQ(AsCycles({buffer.begin(), buffer.begin() + 8}), (Cycles{1, 2, 3, 4}));
  reply = peek(1, 9, 0);
  EXPECT_EQ(reply.Result(), ecErr_InQueShort);
  EXPECT_EQ(reply.DataAt<std::uint32_t>(4), 3u) << "without a buffer the records are counted";
  EXPECT_EQ(DequeCycles(channel), (Cycles{1, 2, 3, 4})) << "peeking took nothing";
}

TEST_F(InputCapture, LongQueueIsTakenInOrderWhateverItsSize) {
  // Records of a whole image: a request moves them in several pieces.
  const std::uint64_t channel = Running({{0, 2048}}, NoTrigger(), Timer(300), 1, 300);
  Steps(1, 300);
  ASSERT_EQ(Queued(channel), 300u);
  const std::vector<std::uint8_t> records = Deque(channel, 300, 2048);
  // The size is asserted first because the loop copies from offsets up to the last record, which
  // begins at 299 * 2048.
  ASSERT_EQ(records.size(), 300u * 2048);
  for (std::uint16_t cycle = 1; cycle <= 300; ++cycle) {
    std::uint16_t number;
    std::memcpy(&number, records.data() + (cycle - 1) * 2048 + kCycleAt, 2);
    ASSERT_EQ(number, cycle);
  }
}

}  // namespace
}  // namespace drivertest
