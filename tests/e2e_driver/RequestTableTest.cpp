// The requests that need no board command, through the real path: identity,
// versions, network state, input data and board memory with the widths,
// bounds and replies the library relies on.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DriverRequests.h"
#include "EcErrCode.h"
#include "EmbeddedHost.h"
#include "VexoEcatRecords.h"

namespace e2e_driver {
namespace {

// The window number travels in slot 1 of the memory requests and is also given to the board's own
// Read8 and Write8, so the driver and the direct check address the same memory.
constexpr int kPlainWindow = 3;
constexpr int kDualPortWindow = 1;
constexpr std::uint32_t kNetState = 0x2000;  // in a network's dual-port area

// Each test gets its own host with three boards; handle_ and board_ both belong to unit 0, and a
// test that needs another unit opens it itself.
class RequestTable : public ::testing::Test {
 protected:
  // Stepped: nothing but the test changes board memory.
  fixtures::EmbeddedHost host_{
      {fixtures::DescribeBoard(0x1, 2), fixtures::DescribeBoard(0x3, 1), fixtures::DescribeBoard(0x6, 2)},
      fixtures::Cycling::Stepped};
  void SetUp() override {
    handle_ = host_.Open(0);
    ASSERT_NE(handle_, nullptr);
  }

  // Declared after host_ so that it is destroyed first: the handle goes while the host still
  // exists.
  std::unique_ptr<win::DeviceHandle> handle_;
  // Bound by a default initialiser that uses host_, so it has to stay below host_ in the class.
  sim::Board& board_ = host_.Board(0).Hardware();
};

// The board number is the four switch bits in reverse order: 0x1 (0001) gives 8 (1000), 0x3 gives
// 12, and 0x6 (0110) reads the same both ways and stays 6. The last digit of the subsystem id
// follows the number of networks, 0xA552 for two and 0xA551 for one.
TEST_F(RequestTable, BoardIdentityIsTheReversedSwitchAndTheSubsystemId) {
  struct Case {
    std::size_t unit;
    std::uint16_t boardNumber;
    std::uint16_t subsystemId;
  };
  for (const Case c : {Case{0, 8, 0xA552}, Case{1, 12, 0xA551}, Case{2, 6, 0xA552}}) {
    SCOPED_TRACE("unit " + std::to_string(c.unit));
    auto handle = host_.Open(c.unit);
    ASSERT_NE(handle, nullptr);
    // Both start at values no case expects, so a number the driver failed to write would show up.
    std::uint16_t boardNumber = 0xFFFF, subsystemId = 0;
    const Reply reply = Request(*handle, {Code(WdmReqCode::GetBoardId), Addr(&boardNumber), Addr(&subsystemId)});
    ASSERT_TRUE(reply.Completed());
    EXPECT_EQ(reply.Result(), 0);
    // The reply holds the 4-byte result alone; the two numbers arrive through the addresses in
    // slots 1 and 2.
    EXPECT_EQ(reply.bytes.size(), 4u);
    EXPECT_EQ(boardNumber, c.boardNumber);
    EXPECT_EQ(subsystemId, c.subsystemId);
  }
  // A zero address is skipped; the other is still written.
  std::uint16_t subsystemId = 0;
  EXPECT_EQ(Request(*handle_, {Code(WdmReqCode::GetBoardId), 0, Addr(&subsystemId)}).Result(), 0);
  EXPECT_EQ(subsystemId, 0xA552);
}

TEST_F(RequestTable, VersionsDebugDataAndTheNoOp) {
  Reply reply = Request(*handle_, {Code(WdmReqCode::GetVersion)});
  // The result takes the first four bytes and the version record follows it, hence the read at
  // offset 4 below.
  ASSERT_EQ(reply.bytes.size(), 4 + sizeof(TEcVerInfo));
  EXPECT_EQ(reply.Result(), 0);
  const auto info = reply.DataAt<TEcVerInfo>(4);
  EXPECT_EQ(std::vector<std::uint16_t>(info.CurVer, info.CurVer + 4), (std::vector<std::uint16_t>{2, 3, 1, 0}));
  EXPECT_EQ(std::vector<std::uint16_t>(info.CompVer2, info.CompVer2 + 4), (std::vector<std::uint16_t>{2, 36, 0, 0}));

  reply = Request(*handle_, {Code(WdmReqCode::GetDebugData)});
  EXPECT_EQ(reply.bytes.size(), 8u);
  EXPECT_EQ(reply.DataAt<std::uint32_t>(4), 0u);  // no board command pending

  reply = Request(*handle_, {Code(WdmReqCode::DbgTempCmd)});
  EXPECT_EQ(reply.bytes.size(), 4u);
  EXPECT_EQ(reply.Result(), 0);
}

TEST_F(RequestTable, UnknownNumbersSucceedEmptyAndOtherControlCodesFail) {
  for (const std::uint64_t number : {0ull, 7ull, 499ull, 9999ull}) {
    // Result() also gives 0 for an empty reply, so completion and length are checked here instead
    // of the result.
    const Reply reply = Request(*handle_, {number, 1, 2, 3});
    EXPECT_TRUE(reply.Completed()) << number;
    EXPECT_EQ(reply.bytes.size(), 0u) << number;
  }
  // A foreign control code fails the I/O call itself, even though the block carries a request
  // number that is otherwise served.
  const Reply reply = Request(*handle_, {Code(WdmReqCode::GetVersion)}, {.controlCode = 0x80002004});
  EXPECT_EQ(reply.done.error, win::IoError::kInvalidFunction);
  EXPECT_EQ(reply.bytes.size(), 0u);
}

TEST_F(RequestTable, NetworkStateIsTheLowNibbleOfEachNetworksStateByte) {
  // The high nibbles are non-zero and differ, so a reply that passed the whole byte on would fail:
  // 0x12 must come back as 2 and 0x38 as 8.
  ASSERT_TRUE(board_.DualPortArea(0).Store8(kNetState, 0x12));
  ASSERT_TRUE(board_.DualPortArea(1).Store8(kNetState, 0x38));
  for (const auto& [net, state] : {std::pair{0u, 2}, std::pair{1u, 8}}) {
    const Reply reply = Request(*handle_, {Code(WdmReqCode::GetAlState), net});
    ASSERT_EQ(reply.bytes.size(), 5u);
    EXPECT_EQ(reply.Result(), 0);
    EXPECT_EQ(reply.bytes[4], state) << net;
  }
}

TEST_F(RequestTable, InputDataOfANetworkLandsInTheCallersBuffer) {
  std::array<std::uint8_t, 64> pattern;
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(0x80 + i);
  ASSERT_TRUE(host_.Board(0).Hardware().ProcessDataArea(1).Write(0x10, pattern));
  std::array<std::uint8_t, 64> buffer{};
  // The pattern starts at 0x10, so offset 0x11 begins at its second byte, 0x81, and five bytes end
  // at 0x85. The sixth byte of the buffer must still be 0, which shows that the count is kept.
  const Reply reply = Request(*handle_, {Code(WdmReqCode::ReadInPDO), 1, 0x11, 5, Addr(buffer.data())});
  EXPECT_EQ(reply.Result(), 0);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + 6), (std::vector<std::uint8_t>{0x81, 0x82, 0x83, 0x84, 0x85, 0}));
}

// Writes by width go through the double indirection (slot 4 holds the
// address of a pointer to the data); reads come back by width, their count
// bounded by the reply area and by 128 bytes.
TEST_F(RequestTable, BoardMemoryWritesAndReadsByWidth) {
  const std::array<std::uint8_t, 3> bytes = {1, 2, 3};
  const std::array<std::uint16_t, 2> words = {0x1122, 0x3344};
  const std::array<std::uint32_t, 2> dwords = {0xA1B2C3D4, 0x01020304};
  // Here count is in units of the access width and size is the same amount in bytes: two words
  // make 4, two dwords make 8.
  struct Write {
    WdmReqCode write;
    WdmReqCode read;
    const void* data;
    std::uint32_t count;
    std::size_t size;
  };
  std::uint32_t offset = 0x201;  // odd: accesses of the width at consecutive addresses
  for (const Write w : {Write{WdmReqCode::OutpB, WdmReqCode::InpB, bytes.data(), 3, 3},
                        Write{WdmReqCode::OutpW, WdmReqCode::InpW, words.data(), 2, 4},
                        Write{WdmReqCode::OutpD, WdmReqCode::InpD, dwords.data(), 2, 8}}) {
    SCOPED_TRACE(Code(w.write));
    // This variable is the middle step of the indirection: the slot gets its address, and it holds
    // the address of the data. It has to live until Request returns.
    std::uint64_t dataAddress = Addr(w.data);
    EXPECT_EQ(Request(*handle_, {Code(w.write), kPlainWindow, offset, w.count, Addr(&dataAddress)}).Result(), 0);
    // Looking at the board directly keeps a mistake shared by the driver's write and read from
    // cancelling itself out.
    for (std::size_t i = 0; i < w.size; ++i) {
      EXPECT_EQ(board_.Read8(kPlainWindow, offset + static_cast<std::uint32_t>(i)),
                static_cast<const std::uint8_t*>(w.data)[i]);
    }
    const Reply read = Request(*handle_, {Code(w.read), kPlainWindow, offset, w.count});
    EXPECT_EQ(read.Result(), 0);
    ASSERT_EQ(read.bytes.size(), 4 + w.size);
    EXPECT_EQ(std::memcmp(read.bytes.data() + 4, w.data, w.size), 0);
    // A step of 0x100 keeps the offset odd and the three widths' data apart.
    offset += 0x100;
  }

  struct Limit {
    WdmReqCode read;
    std::uint32_t count;
    win::DWORD outputLength;
    std::size_t replyBytes;
  };
  // Counts are in units of the width, the limits in bytes: 100 words are 200 bytes and are cut to
  // 128. For 40 dwords (160 bytes) the 100-byte reply area is the tighter limit, leaving 96 bytes,
  // or 24 dwords, after the result. A count of 0 still returns the result.
  for (const Limit l : {Limit{WdmReqCode::InpB, 200, 1024, 4 + 128}, Limit{WdmReqCode::InpW, 100, 1024, 4 + 128},
                        Limit{WdmReqCode::InpD, 100, 1024, 4 + 128}, Limit{WdmReqCode::InpD, 40, 100, 100},
                        Limit{WdmReqCode::InpB, 0, 1024, 4}}) {
    const Reply reply = Request(*handle_, {Code(l.read), kPlainWindow, 0x100, l.count}, {.outputLength = l.outputLength});
    EXPECT_EQ(reply.Result(), 0);
    EXPECT_EQ(reply.bytes.size(), l.replyBytes) << Code(l.read) << " count " << l.count;
  }
}

// Raw access travels as a short block; a read answers with the block's
// first 16 bytes (the request number still in slot 0), the value from byte
// 8; a write answers nothing. Accesses merge into aligned words.
TEST_F(RequestTable, RawBoardMemoryByWidth) {
  // Each byte holds 0x10 plus its distance from 0x100, so a value tells where it was read: the
  // word at 0x103 joins 0x13 and 0x14 into 0x1413, low byte first.
  for (std::uint32_t i = 0; i < 16; ++i) board_.Write8(kDualPortWindow, 0x100 + i, static_cast<std::uint8_t>(0x10 + i));
  struct Read {
    WdmReqCode code;
    std::uint32_t offset;
    std::uint32_t value;
  };
  for (const Read r : {Read{WdmReqCode::RawRead8, 0x10F, 0x1F}, Read{WdmReqCode::RawRead16, 0x103, 0x1413},
                       Read{WdmReqCode::RawRead32, 0x102, 0x15141312}}) {
    const Reply reply = Request(*handle_, {Code(r.code), kDualPortWindow, r.offset, 0}, kShortBlock);
    ASSERT_EQ(reply.bytes.size(), vexo::kRawReadReplySize) << Code(r.code);
    // The first four bytes are the request number here, so Result() would not give a status for a
    // raw read.
    EXPECT_EQ(reply.DataAt<std::int32_t>(0), static_cast<std::int32_t>(Code(r.code)));
    EXPECT_EQ(reply.DataAt<std::uint32_t>(vexo::kRawReadValueOffset), r.value) << Code(r.code);
  }

  // The 0xAA filling makes a write that spills into neighbouring bytes visible. 0xBBCC at 0x303
  // puts 0xCC there and 0xBB at 0x304; the single byte 0x5A lands at 0x306, and the other five
  // bytes must stay as they were.
  for (std::uint32_t i = 0; i < 8; ++i) board_.Write8(kPlainWindow, 0x300 + i, 0xAA);
  EXPECT_EQ(Request(*handle_, {Code(WdmReqCode::RawWrite16), kPlainWindow, 0x303, 0xBBCC}, kShortBlock).bytes.size(), 0u);
  EXPECT_EQ(Request(*handle_, {Code(WdmReqCode::RawWrite8), kPlainWindow, 0x306, 0x5A}, kShortBlock).bytes.size(), 0u);
  const std::array<std::uint8_t, 8> expected = {0xAA, 0xAA, 0xAA, 0xCC, 0xBB, 0xAA, 0x5A, 0xAA};
  for (std::uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(board_.Read8(kPlainWindow, 0x300 + i), expected[i]) << i;
  // Raw writes return no result, so the board's memory is the evidence that this one arrived.
  Request(*handle_, {Code(WdmReqCode::RawWrite32), kPlainWindow, 0x308, 0x11223344}, kShortBlock);
  EXPECT_EQ(board_.Read32(kPlainWindow, 0x308), 0x11223344u);
}

}  // namespace
}  // namespace e2e_driver
