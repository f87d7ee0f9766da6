// The direct requests of the control code: widths, bounds and replies.

#include <random>

#include "DriverFixture.h"
#include "EcErrCode.h"
#include "NotServedRequests.h"
#include "Trace.h"
#include "VexoEcatRecords.h"

namespace drivertest {
namespace {

using Requests = DriverFixture;

// The low four switch bits are read in reverse order: 0x1 (0001) gives 8 (1000) and 0x3 (0011)
// gives 12 (1100). The case 0xA3 also gives 12, so the upper four bits do not count.
TEST_F(Requests, BoardIdReversesTheSwitchBitsAndGivesTheSubsystemId) {
  struct Case {
    std::uint8_t idSwitch;
    std::uint16_t boardNumber;
  };
  for (const Case c : {Case{0x0, 0}, Case{0x1, 8}, Case{0x2, 4}, Case{0x3, 12}, Case{0xF, 15}, Case{0xA3, 12}}) {
    *board_->Memory(1, 0xC000) = c.idSwitch;
    std::uint16_t boardNumber = 0xFFFF, deviceId = 0;
    const Reply reply = Request(*file_, {1, Addr(&boardNumber), Addr(&deviceId)});
    EXPECT_EQ(reply.Result(), 0);
    // The reply holds only the result; both ids are written through the addresses in slots 1 and
    // 2.
    EXPECT_EQ(reply.information, 4u);
    EXPECT_EQ(boardNumber, c.boardNumber) << int(c.idSwitch);
    EXPECT_EQ(deviceId, 0xA552);
  }
  std::uint16_t deviceId = 0;
  EXPECT_EQ(Request(*file_, {1, 0, Addr(&deviceId)}).Result(), 0);  // zero address skipped
  EXPECT_EQ(deviceId, 0xA552);
  // Only a zero address is skipped. 0x10 is not zero, so it is tried and refused.
  EXPECT_EQ(Request(*file_, {1, 0x10, 0}).Result(), ecErr_NullData);
}

TEST_F(Requests, VersionDebugDataAndNoOp) {
  Reply reply = Request(*file_, {5});
  EXPECT_EQ(reply.Result(), 0);
  // Four bytes of result and the 32 bytes of the version record; asserted because the record is
  // read from the buffer next.
  ASSERT_EQ(reply.information, 36u);
  const auto info = reply.DataAt<TEcVerInfo>(4);
  EXPECT_EQ(std::vector<std::uint16_t>(info.CurVer, info.CurVer + 4), (std::vector<std::uint16_t>{2, 3, 1, 0}));
  EXPECT_EQ(std::vector<std::uint16_t>(info.CompVer1, info.CompVer1 + 4), (std::vector<std::uint16_t>{2, 3, 1, 0}));
  EXPECT_EQ(std::vector<std::uint16_t>(info.CompVer2, info.CompVer2 + 4), (std::vector<std::uint16_t>{2, 36, 0, 0}));
  EXPECT_EQ(info.nCompResult1, 0);
  EXPECT_EQ(info.nCompResult2, 0);

  reply = Request(*file_, {3});
  // The double word after the result is the number of pending board commands, zero here because
  // none was sent.
  EXPECT_EQ(reply.information, 8u);
  EXPECT_EQ(reply.DataAt<std::uint32_t>(4), 0u);

  reply = Request(*file_, {4});
  EXPECT_EQ(reply.Result(), 0);
  EXPECT_EQ(reply.information, 4u);
}

// Numbers outside the table.
TEST_F(Requests, UnknownNumbersSucceedWithNoReplyBytes) {
  for (std::uint64_t code : {0ull, 7ull, 499ull, 9999ull, 0xFFFFFFFFull}) {
    const Reply reply = Request(*file_, {code, 1, 2, 3});
    EXPECT_EQ(reply.status, wdm::STATUS_SUCCESS);
    // Not even a result is returned, so a caller can tell an unknown number only by the empty
    // reply.
    EXPECT_EQ(reply.information, 0u);
  }
}

// Requests of services this driver does not have yet must not read as
// success; the numbers next to them outside the table stay silent.
TEST_F(Requests, ServicesStillToComeAnswerNotServed) {
  std::uint8_t scratch[256] = {};
  for (const WdmReqCode request : vexo::kNotServedRequests) {
    const auto code = static_cast<std::uint64_t>(request);
    const Reply reply = Request(*file_, {code, 0, 1, Addr(scratch), 4, 5, 6});
    EXPECT_EQ(reply.status, wdm::STATUS_SUCCESS) << code;
    // Asserted before the result is read: with no reply bytes the start of the buffer would be no
    // answer.
    ASSERT_EQ(reply.information, 4u) << code;
    EXPECT_EQ(reply.Result(), ecErr_BoardNotServed) << code;
  }
  for (const std::uint64_t code : {789ull, 813ull, 849ull, 852ull, 879ull}) {
    EXPECT_EQ(Request(*file_, {code, 0, 1, 2}).information, 0u) << code;
  }
}

TEST_F(Requests, BoardMemoryReadsLimitCountsByReplyAreaAndSize) {
  // Each byte holds its distance from 0x100, so data byte i must read i at every access width.
  for (std::uint32_t i = 0; i < 256; ++i) *board_->Memory(3, 0x100 + i) = static_cast<std::uint8_t>(i);
  struct Case {
    std::uint64_t code;
    std::uint32_t count;
    std::uint32_t outputLength;
    std::size_t information;  // reply bytes
    bool outputWarning;
    bool cutWarning;
  };
  // The count is limited first and the reply is cut afterwards. In the first case 40 double words
  // become 100 / 4 = 25, which is 100 data bytes, but the result takes 4 of the 100 reply bytes
  // and leaves 96. In the next three the limit is 128 data bytes, plus 4 for the result.
  const Case cases[] = {
      {22, 40, 100, 100, true, true},    // count 25 by the reply area, 100 data bytes cut to 96
      {20, 200, 1024, 132, false, false},  // at most 128 bytes
      {21, 100, 1024, 132, false, false},  // at most 64 words
      {22, 100, 1024, 132, false, false},  // at most 32 double words
      {21, 10, 1024, 24, false, false},
      {20, 0, 1024, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 1000 + c.count);
    wdm::TraceCapture capture;
    const Reply reply = Request(*file_, {c.code, 3, 0x100, c.count}, c.outputLength);
    EXPECT_EQ(reply.Result(), 0);
    EXPECT_EQ(reply.information, c.information);
    for (std::size_t i = 4; i < reply.information; ++i) ASSERT_EQ(reply.buffer[i], i - 4);
    // The text names API_InpB whatever the width: the one case that expects it is request 22,
    // which reads double words.
    EXPECT_EQ(capture.Contains("in the API_InpB() function"), c.outputWarning);
    EXPECT_EQ(capture.Contains("SetIrpOutBuf_WithData"), c.cutWarning);
  }
}

// Slot 4 does not hold the address of the data but the address of a variable that holds it, so
// that variable must live until the request returns.
TEST_F(Requests, BoardMemoryWritesGoThroughTheDoubleIndirection) {
  const std::uint8_t bytes[3] = {1, 2, 3};
  const std::uint16_t words[2] = {0x1122, 0x3344};
  const std::uint32_t dwords[2] = {0xA1B2C3D4, 0x01020304};
  struct Case {
    std::uint64_t code;
    const void* data;
    std::uint32_t count;
    std::size_t size;
  };
  std::uint32_t offset = 0x201;  // odd: accesses of the width at consecutive addresses
  for (const Case c : {Case{10, bytes, 3, 3}, Case{11, words, 2, 4}, Case{12, dwords, 2, 8}}) {
    std::uint64_t dataAddress = Addr(c.data);
    const Reply reply = Request(*file_, {c.code, 3, offset, c.count, Addr(&dataAddress)});
    EXPECT_EQ(reply.Result(), 0);
    EXPECT_EQ(std::memcmp(board_->Memory(3, offset), c.data, c.size), 0) << c.code;
    // Adding 0x100 keeps the offset odd for the word and double word cases too.
    offset += 0x100;
  }
}

TEST_F(Requests, RawAccessByWidthMergesIntoAlignedWords) {
  for (std::uint32_t i = 0; i < 16; ++i) *board_->Memory(1, 0x100 + i) = static_cast<std::uint8_t>(0x10 + i);
  // A raw request works on its block in place: the reply is the first 16 bytes of the block, with
  // the value read in the second slot. The word at 0x103 crosses an aligned boundary and joins
  // 0x13 and 0x14 to 0x1413.
  Reply reply = Request(*file_, {9288, 1, 0x103, 0}, 16, 32);
  EXPECT_EQ(reply.information, 16u);
  // The first slot still holds the request number; there is no result code in this reply.
  EXPECT_EQ(reply.DataAt<std::int32_t>(0), 9288);
  EXPECT_EQ(reply.DataAt<std::uint16_t>(8), 0x1413);
  EXPECT_EQ(reply.buffer[10], 0);  // the rest of the slot keeps what the caller sent

  reply = Request(*file_, {9289, 1, 0x102, 0}, 16, 32);
  EXPECT_EQ(reply.DataAt<std::uint32_t>(8), 0x15141312u);
  reply = Request(*file_, {9287, 1, 0x10F, 0}, 16, 32);
  EXPECT_EQ(reply.buffer[8], 0x1F);

  std::memset(board_->Memory(1, 0x200), 0xAA, 8);
  // The low byte 0xCC goes to 0x203 and 0xBB to 0x204, in the next aligned word. The other six
  // bytes must survive the merge.
  reply = Request(*file_, {9285, 1, 0x203, 0xBBCC}, 16, 32);
  EXPECT_EQ(reply.information, 0u);
  const std::uint8_t expected[8] = {0xAA, 0xAA, 0xAA, 0xCC, 0xBB, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(board_->Memory(1, 0x200), expected, 8), 0);
  // Empties the log, so that the loop below sees only the accesses of the next write.
  board_->TakeLog();
  Request(*file_, {9286, 1, 0x205, 0x11223344}, 16, 32);
  for (const auto& access : board_->TakeLog()) {
    EXPECT_EQ(access.width, 4u);
    EXPECT_EQ(access.offset % 4, 0u);
  }
  // 0x44, 0x33 and 0x22 land at 0x205 to 0x207, and 0x11 falls into the next word. The lowest byte
  // is the 0xBB left by the write before.
  EXPECT_EQ(board_->Peek32(1, 0x204), 0x223344BBu);
  // The last byte of window 3 is still a valid target for a byte access.
  Request(*file_, {9284, 3, 0xFFF, 0x5A}, 16, 32);
  EXPECT_EQ(*board_->Memory(3, 0xFFF), 0x5A);
}

TEST_F(Requests, NetworkMemoryBlockWriteUsesOnlyAlignedWords) {
  std::memset(board_->Memory(1, 0x600), 0x77, 4);
  board_->TakeLog();
  const std::uint8_t bytes[3] = {1, 2, 3};
  device_->Windows().WriteNetMem(0, 0x601, bytes, 3);
  const auto log = board_->TakeLog();
  // One read to fetch the word and one write to put it back: the three bytes fill 0x601 to 0x603
  // and the 0x77 at 0x600 is kept.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].write);
  EXPECT_TRUE(log[1].write);
  EXPECT_EQ(log[1].offset, 0x600u);
  EXPECT_EQ(log[1].width, 4u);
  EXPECT_EQ(board_->Peek32(1, 0x600), 0x03020177u);
}

TEST_F(Requests, InputDataAndNetworkState) {
  // The input areas of the two networks lie 0x8000 apart in window 2; the high bit in the second
  // pattern shows which one was read.
  for (std::uint32_t i = 0; i < 64; ++i) {
    *board_->Memory(2, 0x10 + i) = static_cast<std::uint8_t>(i);
    *board_->Memory(2, 0x8010 + i) = static_cast<std::uint8_t>(0x80 + i);
  }
  std::uint8_t buffer[64] = {};
  EXPECT_EQ(Request(*file_, {23, 1, 0x11, 5, Addr(buffer)}).Result(), 0);
  EXPECT_EQ(buffer[0], 0x81);
  EXPECT_EQ(buffer[4], 0x85);
  EXPECT_EQ(Request(*file_, {23, 0, 0x10, 64, Addr(buffer)}).Result(), 0);
  EXPECT_EQ(buffer[63], 63);

  *board_->Memory(1, 0x4000 + 0x2000) = 0x38;
  *board_->Memory(1, 0x2000) = 0x12;
  // Only the low four bits of the status byte are the state: 0x38 gives 8 and 0x12 gives 2. The
  // reply is the result and this one byte.
  Reply reply = Request(*file_, {24, 1});
  EXPECT_EQ(reply.information, 5u);
  EXPECT_EQ(reply.buffer[4], 8);
  EXPECT_EQ(Request(*file_, {24, 0}).buffer[4], 2);
}

// Requests that carry a network, a window, a range or an address that does
// not fit answer with an error result and leave the board alone.
TEST_F(Requests, OutOfRangeArgumentsAnswerAnErrorAndTouchNothing) {
  std::uint8_t buffer[16] = {};
  // A usable address, so that the cases passing it are refused for their other arguments.
  std::uint64_t dataAddress = Addr(buffer);
  struct Case {
    const char* what;
    Slots slots;
    std::int32_t result;
    std::uint32_t inputLength = 128;
  };
  // Several cases sit just past a limit: 0x7FFF + 2 exceeds the 0x8000 bytes of a network, and
  // 0xFFE + 4 exceeds the 0x1000 of window 3. Others catch 32-bit arithmetic: 0x40000001 double
  // words are 0x100000004 bytes, which would wrap to 4. The short blocks end before the last slot
  // their request needs; a read block of 24 bytes, for example, carries no count.
  const std::vector<Case> cases = {
      {"state, network 2", {24, 2}, ecErr_DrvBadPort},
      {"view, network 7", {25, 7, 1, Addr(&dataAddress)}, ecErr_DrvBadPort},
      {"input data, network 2", {23, 2, 0, 4, Addr(buffer)}, ecErr_DrvBadPort},
      {"input data past the network area", {23, 0, 0x7FFF, 2, Addr(buffer)}, ecErr_OutOfRange},
      {"input data, huge length", {23, 1, 0, 0xFFFFFFFF, Addr(buffer)}, ecErr_OutOfRange},
      {"input data, bad buffer", {23, 0, 0, 4, 0x10}, ecErr_NullData},
      {"read, window 4", {20, 4, 0, 4}, ecErr_OutOfRange},
      {"read past window end", {22, 3, 0xFFE, 1}, ecErr_OutOfRange},
      {"read, offset wraps", {21, 3, 0xFFFFFFFF, 2}, ecErr_OutOfRange},
      {"write, window 9", {10, 9, 0, 1, Addr(&dataAddress)}, ecErr_OutOfRange},
      {"write past window end", {12, 3, 0xFF0, 8, Addr(&dataAddress)}, ecErr_OutOfRange},
      {"write, count overflows", {12, 3, 0, 0x40000001, Addr(&dataAddress)}, ecErr_OutOfRange},
      {"write, bad indirection", {10, 3, 0, 1, 0x10}, ecErr_NullData},
      {"raw write past window end", {9286, 3, 0xFFE, 0}, ecErr_OutOfRange, 32},
      {"raw read, window 5", {9289, 5, 0, 0}, ecErr_OutOfRange, 32},
      {"id, bad address", {1, 0x18, 0x20}, ecErr_NullData},
      {"short id block", {1, 0, 0}, ecErr_OutOfRange, 16},
      {"short write block", {10, 3, 0, 1, Addr(&dataAddress)}, ecErr_OutOfRange, 32},
      {"short read block", {20, 3, 0, 1}, ecErr_OutOfRange, 24},
      {"short raw block", {9284, 3, 0, 0}, ecErr_OutOfRange, 24},
      {"short view block", {25, 0, 1, Addr(&dataAddress)}, ecErr_OutOfRange, 24},
      {"no request number", {}, ecErr_OutOfRange, 2},
  };
  const std::vector<std::uint8_t> window3(board_->Memory(3, 0), board_->Memory(3, 0) + 0x1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board_->TakeLog();
    const Reply reply = Request(*file_, c.slots, 128, c.inputLength);
    EXPECT_EQ(reply.status, wdm::STATUS_SUCCESS);
    EXPECT_EQ(reply.information, 4u);
    EXPECT_EQ(reply.Result(), c.result);
    // Reads are allowed; a write to the board in any refused request fails the test.
    for (const auto& access : board_->TakeLog()) EXPECT_FALSE(access.write);
  }
  EXPECT_EQ(std::memcmp(board_->Memory(3, 0), window3.data(), window3.size()), 0);
}

TEST_F(Requests, ReplyNeverExceedsTheCallersOutputArea) {
  // Lengths below 4 cannot hold even the result, and 31 ends inside the 36 bytes of the version
  // reply.
  for (std::uint32_t outputLength : {0u, 2u, 4u, 5u, 31u}) {
    const Reply reply = Request(*file_, {5}, outputLength);
    EXPECT_EQ(reply.status, wdm::STATUS_SUCCESS);
    EXPECT_LE(reply.information, outputLength);
  }
}

// Random blocks of every size at every request number the driver knows (and
// some it does not): the device answers each one and never crashes.
TEST_F(Requests, RandomBlocksNeverCrashTheDevice) {
  // A fixed seed gives the same blocks in every run, so a failing round can be repeated.
  std::mt19937_64 random(20240611);
  const std::uint64_t known[] = {1, 3, 4, 5, 10, 11, 12, 20, 21, 22, 23, 24, 25, 26, 27,
                                 500, 850, 9284, 9285, 9286, 9287, 9288, 9289, 7, 30, 888};
  std::uint8_t scratch[256] = {};
  std::uint64_t scratchAddress = Addr(scratch);
  // Mixes zero, addresses that cannot be used, a plain buffer, and a variable holding the buffer's
  // address for the requests with double indirection.
  const std::uint64_t addresses[] = {0, 0x10, Addr(scratch), Addr(&scratchAddress), ~0ull, 0x7FFFFFFFF000ull};
  for (int round = 0; round < 20000; ++round) {
    Slots slots(16);
    slots[0] = known[random() % std::size(known)];
    // Small numbers pass as networks, windows and counts, the middle range lies around the window
    // sizes, and the addresses reach the copying code. Wholly random slots alone would mostly stop
    // at the first range check.
    for (std::size_t i = 1; i < 16; ++i) {
      switch (random() % 4) {
        case 0: slots[i] = random() % 4; break;
        case 1: slots[i] = random() % 0x11000; break;
        case 2: slots[i] = addresses[random() % std::size(addresses)]; break;
        default: slots[i] = random(); break;
      }
    }
    // Up to 139 bytes: blocks that end inside a slot, empty ones, and ones longer than the sixteen
    // slots.
    const auto inputLength = static_cast<std::uint32_t>(random() % 140);
    const auto outputLength = static_cast<std::uint32_t>(random() % 300);
    const Reply reply = Request(*file_, slots, outputLength, inputLength);
    ASSERT_EQ(reply.status, wdm::STATUS_SUCCESS);
    ASSERT_LE(reply.information, outputLength);
  }
}

}  // namespace
}  // namespace drivertest
