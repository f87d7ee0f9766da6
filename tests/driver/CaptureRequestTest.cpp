// Input-capture requests: handles looked up before use, refused arguments
// that change nothing, what belongs to which application, the removal of
// an application's objects when its handle closes, and caller memory that
// cannot be reached.

#include <sys/mman.h>

#include <set>

#include "CaptureFixture.h"

namespace drivertest {
namespace {

using CaptureRequests = CaptureFixture;

// Each entry of `requests` is a request code followed by the arguments that come after the handle.
// The loop puts network 0 and the bad handle between them, so {140, out, 1} goes out as {140, 0,
// bad, out, 1}. The other arguments are plausible, which leaves the handle as the reason for the
// refusal.
TEST_F(CaptureRequests, EveryChannelRequestRefusesAHandleItsNetworkDoesNotHold) {
  const std::uint64_t channel = AddChannel(kCycleItem);
  const std::uint64_t common = AddCommon(NoTrigger());
  const std::uint64_t deleted = AddChannel(kCycleItem);
  ASSERT_EQ(Request({50, 0, deleted}).Result(), 0);
  // A live channel, but of network 1. Asking for it through network 0 must fail, so a handle
  // counts only together with its network.
  const std::uint64_t onOtherNet = Request({40, 1, Addr(kCycleItem.data()), 1, 4, 0}).DataAt<std::uint64_t>(4);
  ASSERT_NE(onOtherNet, 0u);
  const TEcInQueTrgCfg cfg = Timer(1);
  std::uint32_t out[8] = {};
  const std::vector<Slots> requests = {
      {51}, {52, 0, Addr(out)}, {53, Addr(out), Addr(out), Addr(out)}, {70, Addr(&cfg)}, {80}, {90, Addr(&cfg)},
      {100}, {110, 1}, {120}, {130}, {140, Addr(out), 1}, {142, Addr(out), 0, 1}};
  // In order: null, a live handle of the wrong kind, a handle that was valid until its deletion,
  // one of the other network, and two values that were not handed out here.
  for (const std::uint64_t bad : {std::uint64_t{0}, common, deleted, onOtherNet, channel + 1000, ~std::uint64_t{0}}) {
    for (const Slots& tail : requests) {
      Slots slots = {tail[0], 0, bad};
      slots.insert(slots.end(), tail.begin() + 1, tail.end());
      const Reply reply = Request(slots);
      EXPECT_EQ(reply.Result(), ecErr_InQueBadHandle) << "request " << tail[0] << " handle " << bad;
    }
  }
  EXPECT_EQ(out[0], 0u) << "nothing written through the caller's pointers";
  std::int32_t result = 0;
  const TEcInQueTrgCfg zeros = GetTrg(common, true, &result);
  EXPECT_EQ(result, ecErr_InQueBadHandle);
  // `out` serves as the block of zeros to compare with, which holds only while the refused
  // requests above have left it untouched.
  EXPECT_EQ(std::memcmp(&zeros, &out, sizeof zeros), 0) << "the refused read answers zeros";
}

// With InPDOSize at 100, an item fits when position plus size is at most 100: {90, 11} ends at 101
// and is refused, {90, 10} ends at 100 and is taken. The queue case asks for 100 * 200000 =
// 20,000,000 bytes, above the 16,777,216 of 16 MiB.
TEST_F(CaptureRequests, RefusedArgumentsCreateAndChangeNothing) {
  vexo::StoreShared(Ctx(0).InPDOSize, std::uint16_t{100});
  // Counted before the refused requests, so that a block left behind by a half-made channel shows
  // up as a higher count.
  const std::size_t before = PoolAllocations();
  struct Case {
    const char* name;
    Items items;
    std::uint32_t count;
    std::uint32_t depth;
    std::int32_t result;
  };
  const Items many(33, TEcInQueDataDesc{0, 1});
  const Case cases[] = {
      {"no item", {{0, 1}}, 0, 4, ecErr_OutOfRange},
      {"33 items", many, 33, 4, ecErr_OutOfRange},
      {"an item past InPDOSize", {{0, 1}, {90, 11}}, 2, 4, ecErr_OutOfRange},
      {"an item at InPDOSize", {{100, 1}}, 1, 4, ecErr_OutOfRange},
      {"a queue over 16 MiB", {{0, 100}}, 1, 200000, ecErr_NoMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Request({40, 0, Addr(c.items.data()), c.count, c.depth, 0});
    EXPECT_EQ(reply.Result(), c.result);
    EXPECT_EQ(reply.DataAt<std::uint64_t>(4), 0u);
    EXPECT_EQ(PoolAllocations(), before);
  }
  // Starts at -1 so that the later check for 0 proves the reply was really stored here.
  std::int32_t result = -1;
  EXPECT_NE(AddChannel({{0, 1}, {90, 10}}, 4, nullptr, &result), 0u) << "up to InPDOSize is fine";
  EXPECT_EQ(result, 0);
}

// Reading the start trigger has a side effect: the first read answers the record as stored, with
// width 6, and later ones show 4. The byte-for-byte comparison must therefore use the very first
// start read. The stop trigger keeps its 6 however often it is read.
TEST_F(CaptureRequests, TriggerRequestsStoreOnlyWhatTheyMayAndReadBackAsGiven) {
  const std::uint64_t channel = AddChannel(kCycleItem);
  TEcInQueTrgCfg wide = Level(1, 5, 2, 6);
  // A marked reserved byte shows that the record is kept whole, not only the fields the driver
  // uses.
  wide.Reserved2[1] = 0x5A;
  ASSERT_EQ(SetTrg(channel, true, wide), 0);
  ASSERT_EQ(SetTrg(channel, false, wide), 0);
  TEcInQueTrgCfg read = GetTrg(channel, true);
  EXPECT_EQ(std::memcmp(&read, &wide, sizeof read), 0) << "read back byte for byte";
  EXPECT_EQ(GetTrg(channel, true).TrgDataSize, 4) << "a second start read shows the width in use";
  EXPECT_EQ(GetTrg(channel, false).TrgDataSize, 6);
  EXPECT_EQ(GetTrg(channel, false).TrgDataSize, 6) << "the stop read changes nothing";

  // Mode 1 naming no common trigger of the network: refused, nothing stored.
  const std::uint64_t otherNet = Request({150, 1, Addr(&wide)}).DataAt<std::uint64_t>(4);
  // A common trigger of network 1, a channel handle and an unknown number. After each refusal the
  // stop trigger must still be in mode 3, as `wide` set it.
  for (const std::uint64_t bad : {otherNet, channel, otherNet + 7}) {
    EXPECT_EQ(SetTrg(channel, false, OnCommon(bad)), ecErr_OutOfRange);
    EXPECT_EQ(GetTrg(channel, false).TrgMode, 3);
  }
  EXPECT_EQ(Request({70, 0, channel, 0}).Result(), 0) << "no record given: nothing stored";
  EXPECT_EQ(GetTrg(channel, true).TrgMode, 3);
}

TEST_F(CaptureRequests, SmallRequestsAnswerTheirErrors) {
  const std::uint64_t channel = AddChannel({{0, 1}, {4, 2}}, 8, nullptr, nullptr, 0x7E);
  TEcInQueDataDesc item{};
  EXPECT_EQ(Request({52, 0, channel, 1, Addr(&item)}).Result(), 0);
  EXPECT_EQ(item.DataPdoPos, 4);
  EXPECT_EQ(item.DataSize, 2);
  // The channel has items 0 and 1, so 2 is the first index out of range. 0xFFFFFFFF would pass a
  // bounds check that treated the index as signed.
  for (const std::uint32_t index : {2u, 0xFFFFFFFFu})
    EXPECT_EQ(Request({52, 0, channel, index, Addr(&item)}).Result(), ecErr_OutOfRange) << index;
  EXPECT_EQ(Request({51, 0, channel}).DataAt<std::uint32_t>(4), 2u);
  std::uint8_t flag = 0;
  EXPECT_EQ(Request({53, 0, channel, 0, 0, Addr(&flag)}).Result(), 0) << "null outputs are skipped";
  EXPECT_EQ(flag, 0x7E);
  EXPECT_EQ(StartChannel(channel, 0x8000), ecErr_OutOfRange) << "beyond a signed 16-bit interval";
  // Handle 0 is an error for the delete request, while an unknown nonzero handle is not. Enabling
  // or setting an unknown trigger is refused, since there is nothing to act on.
  EXPECT_EQ(Request({151, 0, 0}).Result(), ecErr_OutOfRange);
  EXPECT_EQ(Request({151, 0, 0x1234}).Result(), 0) << "deleting nothing is no error";
  EXPECT_EQ(Request({152, 0, 0x1234, 1}).Result(), ecErr_OutOfRange);
  EXPECT_EQ(Request({153, 0, channel, 1}).Result(), ecErr_OutOfRange) << "a channel is no common trigger";
  EXPECT_EQ(Request({40, 2, Addr(kCycleItem.data()), 1, 4, 0}).Result(), ecErr_DrvBadPort);
}

// An item of size 0 is accepted, and the channel can be started and stepped. Its records have no
// bytes, so reading them gives an error of its own instead of an empty success.
TEST_F(CaptureRequests, ChannelWithoutBytesHasNoStorage) {
  const std::uint64_t channel = Running({{10, 0}}, NoTrigger(), Timer(3));
  Steps(1, 4);
  std::uint8_t buffer[4];
  EXPECT_EQ(Request({140, 0, channel, Addr(buffer), 1}).Result(), ecErr_InQueNoStorage);
  EXPECT_EQ(Request({142, 0, channel, Addr(buffer), 0, 1}).Result(), ecErr_InQueNoStorage);
  EXPECT_EQ(Queued(channel), 0u);
}

// Each round deletes both objects before the next one creates new ones, which gives the pool the
// chance to hand out the same memory again. Handles must still differ, also between channels and
// common triggers, because both go into one set.
TEST_F(CaptureRequests, HandlesAreNeverReused) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 20; ++i) {
    const std::uint64_t channel = AddChannel(kCycleItem);
    const std::uint64_t common = AddCommon(NoTrigger());
    EXPECT_TRUE(seen.insert(channel).second);
    EXPECT_TRUE(seen.insert(common).second);
    ASSERT_EQ(Request({50, 0, channel}).Result(), 0);
    ASSERT_EQ(Request({151, 0, common}).Result(), 0);
    EXPECT_EQ(Request({130, 0, channel}).Result(), ecErr_InQueBadHandle);
  }
}

TEST_F(CaptureRequests, ChannelsAreSharedButOnlyTheirCreatorRemovesThem) {
  auto other = Open();
  const std::uint64_t mine = Running(kCycleItem, NoTrigger(), Timer(2));
  const std::uint64_t theirs = AddChannel(kCycleItem, 8, other.get());
  // Deleting somebody else's channel answers 0 but does nothing: `mine` still captures and is
  // drained below.
  EXPECT_EQ(Request(*other, {50, 0, mine}).Result(), 0);
  EXPECT_EQ(Request(*other, {30, 0}).Result(), 0);
  EXPECT_EQ(Request({130, 0, theirs}).Result(), ecErr_InQueBadHandle) << "the other application cleared its own";
  Steps(1, 3);
  std::uint16_t records[4] = {};
  const Reply drained = Request(*other, {140, 0, mine, Addr(records), 4});
  EXPECT_EQ(drained.Result(), 0) << "another application drains a channel whose handle it knows";
  // The stop timer of 2 ends the capture after cycles 1 and 2, so asking for four records yields
  // two.
  EXPECT_EQ(drained.DataAt<std::uint32_t>(4), 2u);
  EXPECT_EQ(records[0], 1);
  EXPECT_EQ(records[1], 2);
  EXPECT_EQ(Request({30, 0}).Result(), 0);
  EXPECT_EQ(Request({130, 0, mine}).Result(), ecErr_InQueBadHandle);
  Close(other);
}

// `waiting` starts on a common trigger of the other application that nobody fires, so cycles 1 and
// 2 leave it empty. The close turns that start trigger into mode 0, which starts the capture at
// the next cycle; with a stop timer of 2 it holds 3 and 4.
TEST_F(CaptureRequests, ClosingAHandleRemovesItsObjectsAndNothingElse) {
  auto other = Open();
  const std::uint64_t theirCommon = AddCommon(NoTrigger(), other.get());
  const std::uint64_t theirChannel = AddChannel(kCycleItem, 8, other.get());
  ASSERT_EQ(Request(*other, {110, 0, theirChannel, 1}).Result(), 0);
  const std::uint64_t waiting = Running(kCycleItem, OnCommon(theirCommon), Timer(2));
  const std::uint64_t steady = Running({{kCycleAt, 2}, {kWatchAt, 1}}, NoTrigger(), Timer(100));
  const std::uint64_t myCommon = AddCommon(NoTrigger());
  Steps(1, 2);
  Close(other);
  EXPECT_EQ(Queued(theirChannel), 0u);
  EXPECT_EQ(Request({130, 0, theirChannel}).Result(), ecErr_InQueBadHandle);
  EXPECT_EQ(Request({152, 0, theirCommon, 1}).Result(), ecErr_OutOfRange);
  EXPECT_EQ(GetTrg(waiting, true).TrgMode, 0) << "a trigger on the closed application's common trigger";
  EXPECT_EQ(EnableCommon(myCommon), 0);
  Steps(3, 5);
  EXPECT_EQ(DequeCycles(waiting), (Cycles{3, 4}));
  const std::vector<std::uint8_t> records = Deque(steady, 10, 3);
  ASSERT_EQ(records.size(), 5u * 3);
  // A record is two bytes of cycle number and one watched byte, so cycle 3 has its low byte at
  // index 6.
  for (std::uint16_t cycle = 1; cycle <= 5; ++cycle)
    EXPECT_EQ(records[(cycle - 1) * 3], cycle) << "this application's capture went on through the close";
}

TEST_F(CaptureRequests, UnreachableCallerMemoryFailsTheRequestAndLosesNoRecord) {
  // A page without access rights: the address is not null and looks ordinary, so the failure comes
  // only when the driver touches the memory.
  void* unmapped = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(unmapped, MAP_FAILED);
  const std::uint64_t bad = Addr(unmapped);
  const std::size_t before = PoolAllocations();
  EXPECT_EQ(Request({40, 0, bad, 1, 4, 0}).Result(), ecErr_NullData);
  EXPECT_EQ(Request({150, 0, bad}).Result(), ecErr_NullData);
  EXPECT_EQ(PoolAllocations(), before) << "nothing made";
  const std::uint64_t channel = Running(kCycleItem, NoTrigger(), Timer(3));
  // The stop timer of 3 leaves records 1 to 3 queued, so the delivery requests below have
  // something to lose. Records may leave the queue only once they have reached the caller.
  Steps(1, 4);
  EXPECT_EQ(Request({70, 0, channel, bad}).Result(), ecErr_NullData);
  EXPECT_EQ(Request({52, 0, channel, 0, bad}).Result(), ecErr_NullData);
  EXPECT_EQ(Request({140, 0, channel, bad, 3}).Result(), ecErr_NullData);
  EXPECT_EQ(Request({142, 0, channel, bad, 0, 3}).Result(), ecErr_NullData);
  EXPECT_EQ(DequeCycles(channel), (Cycles{1, 2, 3})) << "a failed delivery keeps the records";
  ::munmap(unmapped, 4096);
}

}  // namespace
}  // namespace drivertest
