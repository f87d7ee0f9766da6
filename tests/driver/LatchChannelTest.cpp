// Digital-input latch channels in the driver: how one channel counts the
// activations of its input cycle by cycle, and requests 880-887 on stepped
// input cycles (each application's own channels by LogBitAddr, refusals
// for a channel that does not exist, the count reset while the input is
// active, removal with the closing handle and at a stop).

#include <cstdint>
#include <vector>

#include "CaptureFixture.h"
#include "DiLtcNet.h"

namespace drivertest {
namespace {

// The watched input: bit 3 of image byte 100.
constexpr std::uint16_t kByte = 100;
constexpr unsigned kBit = 3;
// An input address holds the byte offset in its low 16 bits and the bit number from bit 16 up: 100
// + (3 << 16) = 196708. Adding 1 therefore names bit 3 of byte 101.
constexpr std::uint32_t kInput = kByte + (kBit << 16);

// The counts of one channel after each cycle of `levels` (1 the bit set).
std::vector<std::uint16_t> CountsOver(vexo::DiLtcChannel channel, const std::vector<int>& levels) {
  // The channel comes in by value, so the cycles run here leave the caller's channel as it was.
  // Only the watched bit ever changes in an otherwise zero image.
  std::vector<std::uint8_t> image(vexo::kPdoImageSize, 0);
  std::vector<std::uint16_t> counts;
  for (const int level : levels) {
    image[kByte] = static_cast<std::uint8_t>(level != 0 ? 1u << kBit : 0u);
    channel.OnInPDO(image.data(), static_cast<std::uint32_t>(image.size()));
    counts.push_back(channel.OnCount);
  }
  return counts;
}

vexo::DiLtcChannel Channel(std::uint16_t filter, std::uint8_t invert = 0, std::uint32_t address = kInput) {
  vexo::DiLtcChannel channel;
  channel.LogBitAddr = address;
  channel.Filter = filter;
  channel.Invert = invert;
  return channel;
}

TEST(LatchChannel, AnActivationCountsOnceInItsFilterPlusFirstActiveCycle) {
  struct Case {
    const char* name;
    vexo::DiLtcChannel channel;
    std::vector<int> levels;
    std::vector<std::uint16_t> counts;
  };
  // With filter 2 an activation needs three active cycles in a row. In the second row the leading
  // pair is cut off by the 0, the next run counts in its third cycle (the sixth overall), and the
  // seventh adds nothing because that activation is already counted. The 65535 row runs 70000
  // cycles to get past the point where a wider cycle counter would exceed the filter. The row at
  // the image's size is inverted, so a 0 read there would show up as a count.
  const Case cases[] = {
      {"filter 0 counts in the first active cycle", Channel(0), {0, 1, 1, 0, 1}, {0, 1, 1, 1, 2}},
      {"filter 2: two active cycles are not enough", Channel(2), {1, 1, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 1}},
      {"a gap starts the filter anew", Channel(1), {1, 0, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 1}},
      {"filter 65535 never counts", Channel(0xFFFF), std::vector<int>(70000, 1), std::vector<std::uint16_t>(70000, 0)},
      {"inverted: a 0 bit is active", Channel(0, 1), {1, 0, 0, 1, 0}, {0, 1, 1, 1, 2}},
      {"any non-zero inversion inverts", Channel(0, 0x80), {0, 1}, {1, 1}},
      {"an input at the image's size never counts", Channel(0, 1, vexo::kPdoImageSize), {0, 1, 0}, {0, 0, 0}},
      {"bit numbers above 7 name no input", Channel(0, 0, kByte + (9u << 16)), {1, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountsOver(c.channel, c.levels), c.counts);
  }
}

TEST(LatchChannel, LongActivationsAndManyOfThemStayWithinTheirCounters) {
  std::vector<std::uint8_t> image(vexo::kPdoImageSize, 0);
  const auto size = static_cast<std::uint32_t>(image.size());
  vexo::DiLtcChannel channel = Channel(0);
  image[kByte] = 1u << kBit;
  // 100000 cycles are more than 16 bits hold, so the cycle counter must stop at 65535. If it
  // wrapped it would end at 34464.
  for (int cycle = 0; cycle < 100000; ++cycle) channel.OnInPDO(image.data(), size);
  EXPECT_EQ(channel.OnCount, 1) << "one activation however long";
  EXPECT_EQ(channel.ActiveCycles, 65535u);

  // Setting the count directly avoids running 65534 activations. The two that follow take it to
  // 65535 and then to 0.
  channel.OnCount = 65534;
  for (int activation = 0; activation < 2; ++activation) {
    // The input is still active from the cycles before, and one inactive cycle is needed to end
    // that activation before another can count.
    image[kByte] = 0;
    channel.OnInPDO(image.data(), size);
    EXPECT_EQ(channel.ActiveCycles, 0u);
    image[kByte] = 1u << kBit;
    channel.OnInPDO(image.data(), size);
  }
  EXPECT_EQ(channel.OnCount, 0) << "65535 and then a wrap to 0";

  // The image's bytes beyond its size are not looked at: nothing changes.
  vexo::DiLtcChannel beyond = Channel(0, 0, 50 + (kBit << 16));
  // Values other than the initial ones make any change visible, whether the channel wrongly
  // counted on or wrongly treated the input as inactive. Byte 50 is the first one outside a size
  // of 50, although the buffer itself is longer.
  beyond.ActiveCycles = 7;
  beyond.Latched = 1;
  beyond.OnInPDO(image.data(), 50);
  EXPECT_EQ(beyond.ActiveCycles, 7u);
  EXPECT_EQ(beyond.Latched, 1);
}

// Wrappers for the requests, whose slots are the request number, the network, the input address
// and, where one is needed, a value. A reply starts with a 4-byte result, so its data is read from
// offset 4. Passing a file sends the request as another application.
class LatchRequests : public CaptureFixture {
 protected:
  std::int32_t Add(std::uint32_t address = kInput, wdm::FileObject* file = nullptr) {
    return Request(Caller(file), {880, 0, address}).Result();
  }
  std::int32_t Del(std::uint32_t address = kInput, wdm::FileObject* file = nullptr) {
    return Request(Caller(file), {881, 0, address}).Result();
  }
  std::int32_t SetFilter(std::uint32_t filter, std::uint32_t address = kInput) {
    return Request({882, 0, address, filter}).Result();
  }
  Reply GetFilter(std::uint32_t address = kInput) { return Request({883, 0, address}); }
  Reply GetCount(std::uint8_t clear = 0, std::uint32_t address = kInput, wdm::FileObject* file = nullptr) {
    return Request(Caller(file), {884, 0, address, clear});
  }
  std::uint32_t Count(std::uint32_t address = kInput, wdm::FileObject* file = nullptr) {
    // The result is not looked at here, and a missing channel also reads as 0. Tests that must
    // tell the two apart check the result of GetCount instead.
    return GetCount(0, address, file).DataAt<std::uint32_t>(4);
  }
  std::int32_t Reset(std::uint32_t address = kInput) { return Request({885, 0, address}).Result(); }
  std::int32_t SetInvert(std::uint8_t invert, std::uint32_t address = kInput, wdm::FileObject* file = nullptr) {
    return Request(Caller(file), {886, 0, address, invert}).Result();
  }
  Reply GetInvert(std::uint32_t address = kInput) { return Request({887, 0, address}); }

  // One input cycle with the watched bit at `level`.
  void Level(int level) {
    // The whole byte is written, so the other seven inputs of byte 100 are 0 in each cycle.
    const std::uint8_t byte = level != 0 ? 1u << kBit : 0u;
    WriteBoardInput(0, kByte, std::span(&byte, 1));
    // A failed assertion leaves only this function; the calling test carries on.
    ASSERT_TRUE(Cycle(0));
    // The cycle's services ran under the DPC lock: taking it waits for them.
    device_->DpcForIsr(0, 0);
  }
  // The count after each cycle of `levels`.
  std::vector<std::uint32_t> CountsOver(const std::vector<int>& levels, std::uint32_t address = kInput) {
    std::vector<std::uint32_t> counts;
    for (const int level : levels) {
      Level(level);
      // The count is read without clearing, so the values accumulate over the sequence.
      counts.push_back(Count(address));
    }
    return counts;
  }
};

TEST_F(LatchRequests, EachRequestOnTheCallersChannel) {
  // Compared again at the end, to show that adding and removing the channel leaves no pool memory
  // allocated.
  const std::size_t before = PoolAllocations();
  EXPECT_EQ(Add(), 0);
  EXPECT_EQ(Add(), 0) << "the same input again: the same channel";
  EXPECT_EQ(GetFilter().DataAt<std::uint32_t>(4), 0u);
  EXPECT_EQ(GetInvert().DataAt<std::uint8_t>(4), 0);
  EXPECT_EQ(SetFilter(0x12340002), 0);
  EXPECT_EQ(GetFilter().DataAt<std::uint32_t>(4), 2u) << "16 bits kept";
  // The byte is handed back as it was set, not reduced to 0 or 1.
  EXPECT_EQ(SetInvert(0x5A), 0);
  EXPECT_EQ(GetInvert().DataAt<std::uint8_t>(4), 0x5A);
  // Without inversion and with filter 2, the first run below counts in its third cycle, the run of
  // two after the gap is too short, and the last run brings the count to 2 in the eleventh cycle.
  ASSERT_EQ(SetInvert(0), 0);

  // Edges are counted in the cycle in which the filter is passed.
  EXPECT_EQ(CountsOver({1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1}), (std::vector<std::uint32_t>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
  const Reply read = GetCount(1);
  EXPECT_EQ(read.Result(), 0);
  EXPECT_EQ(read.DataAt<std::uint32_t>(4), 2u) << "the count as it was";
  EXPECT_EQ(Count(), 0u) << "then cleared";

  EXPECT_EQ(Del(), 0);
  EXPECT_EQ(Del(), 0) << "a channel that does not exist";
  EXPECT_EQ(PoolAllocations(), before);
}

TEST_F(LatchRequests, RequestsForAMissingChannelAreRefusedOrAnswerZero) {
  // With a channel present for a different address, the answers below depend on the address and
  // not on an empty list.
  ASSERT_EQ(Add(kInput + 1), 0);  // another input of the same byte
  struct Case {
    Slots slots;
    std::int32_t result;
    std::size_t replyBytes;
  };
  // Removing a missing channel and reading its filter or inversion give result 0, while changing
  // it or reading its count gives -1. Request 884 still returns its 4 data bytes, holding 0, along
  // with the -1.
  const Case cases[] = {
      {{881, 0, kInput}, 0, 0},        {{882, 0, kInput, 5}, -1, 0}, {{883, 0, kInput}, 0, 4},
      {{884, 0, kInput, 1}, -1, 4},    {{885, 0, kInput}, -1, 0},    {{886, 0, kInput, 1}, -1, 0},
      {{887, 0, kInput}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slots[0]);
    const Reply reply = Request(c.slots);
    EXPECT_EQ(reply.Result(), c.result);
    // The reply's length is the 4-byte result plus the data, and the data bytes are present even
    // when the request is refused.
    EXPECT_EQ(reply.information, 4 + c.replyBytes);
    if (c.replyBytes == 4) {
      EXPECT_EQ(reply.DataAt<std::uint32_t>(4), 0u);
    } else if (c.replyBytes == 1) {
      EXPECT_EQ(reply.DataAt<std::uint8_t>(4), 0);
    }
  }
  EXPECT_EQ(GetFilter(kInput + 1).Result(), 0) << "the other input's channel is untouched";
  // The address now exists on network 0, so the refusal that follows can only come from the
  // network number.
  EXPECT_EQ(Add(kInput, nullptr), 0);
  EXPECT_EQ(Request({884, 1, kInput, 0}).Result(), -1) << "the channel is on network 0 only";
}

TEST_F(LatchRequests, AResetWhileTheInputIsActiveWaitsForTheNextActivation) {
  ASSERT_EQ(Add(), 0);
  EXPECT_EQ(CountsOver({1, 1}), (std::vector<std::uint32_t>{1, 1}));
  // The activation already counted must not count again after the reset: the next two active
  // cycles stay at 0, and only the 1 after a 0 brings the count to 1.
  EXPECT_EQ(Reset(), 0);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(CountsOver({1, 1, 0, 1}), (std::vector<std::uint32_t>{0, 0, 0, 1}));

  // Reset while inactive: the activation that is about to begin counts.
  Level(0);
  // No activation is under way here, so with filter 0 the very next active cycle counts.
  EXPECT_EQ(Reset(), 0);
  EXPECT_EQ(CountsOver({1}), std::vector<std::uint32_t>{1});
}

TEST_F(LatchRequests, ApplicationsHaveTheirOwnChannelsWhichGoWithTheirHandle) {
  auto other = Open();
  ASSERT_EQ(Add(), 0);
  ASSERT_EQ(Add(kInput, other.get()), 0);
  // Set before the first cycle, so the two channels see the same levels 1, 0, 1 with opposite
  // meaning: the plain one has two activations, the inverted one only the 0 in the middle.
  ASSERT_EQ(SetInvert(1, kInput, other.get()), 0);
  Level(1);
  Level(0);
  Level(1);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(Count(kInput, other.get()), 1u) << "inverted: counted when the bit went to 0";
  EXPECT_EQ(Del(kInput, other.get()), 0);
  EXPECT_EQ(Count(), 2u) << "the other application removed only its own";

  // The channel was just removed, so it is added again to give the closing handle something to
  // take with it.
  ASSERT_EQ(Add(kInput, other.get()), 0);
  Close(other);
  other = Open();
  // The result is checked because the count alone would be 0 for a new channel as well.
  EXPECT_EQ(GetCount(0, kInput, other.get()).Result(), -1) << "gone with the closed handle";
  EXPECT_EQ(Count(), 2u);
  Close(other);
}

TEST_F(LatchRequests, AStopRemovesEveryChannel) {
  auto other = Open();
  ASSERT_EQ(Add(), 0);
  ASSERT_EQ(Add(kInput + 1, other.get()), 0);
  // Both handles stay open across the stop and restart, so the channels' disappearance is due to
  // the stop and not to a close.
  ASSERT_EQ(device_->Stop(), wdm::STATUS_SUCCESS);
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  EXPECT_EQ(GetCount().Result(), -1);
  EXPECT_EQ(GetCount(0, kInput + 1, other.get()).Result(), -1);
  EXPECT_EQ(Add(), 0) << "a new channel after the restart";
  Close(other);
}

}  // namespace
}  // namespace drivertest
