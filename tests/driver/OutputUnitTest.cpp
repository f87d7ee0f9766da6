// Output units: the unit table built from the slave table, requests 701-704
// and 888, and the initial values written when the network is commanded
// into OP and when a slave leaves OP.

#include <cstring>

#include "CycleFixture.h"
#include "EcErrCode.h"
#include "EcSlvEntry.h"

namespace drivertest {
namespace {

constexpr std::uint32_t OutputDesc(std::uint32_t address, std::uint32_t length, bool active = true) {
  return vexo::PdoUnitDesc::LogStart.with(0, address) | vexo::PdoUnitDesc::Length.with(0, length) |
         vexo::PdoUnitDesc::Kind.with(0, vexo::PdoUnitDesc::kKindOutput) | (active ? 1u << 30 : 0u);
}

// Slave 0: an input unit, then output units of 6 bytes at 10 and 2 bytes at
// 20 (an inactive one between them). Slave 1: one unit of 4 bytes at 30.
class OutputUnits : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    WdmNetCtxt& ctx = Ctx(0);
    ctx.SlvTbl[0].PdoUnit[0] = vexo::PdoUnitDesc::Kind.with(0, vexo::PdoUnitDesc::kKindInput) | (1u << 30) | 10004u;
    ctx.SlvTbl[0].PdoUnit[1] = OutputDesc(10, 6);
    ctx.SlvTbl[0].PdoUnit[2] = OutputDesc(16, 4, false);
    ctx.SlvTbl[0].PdoUnit[5] = OutputDesc(20, 2);
    ctx.SlvTbl[1].PdoUnit[0] = OutputDesc(30, 4);
    Send(Cmd(23).Payload({2, 0}));  // two slaves: the table is built
  }

  Reply SetMode(unsigned slave, unsigned unit, std::uint32_t mode, unsigned net = 0) {
    return Request({701, net, slave, unit, mode});
  }
  Reply GetMode(unsigned slave, unsigned unit) { return Request({702, 0, slave, unit}); }
  Reply SetValue(unsigned slave, unsigned unit, unsigned offset, const Bytes& bytes) {
    return Request({703, 0, slave, unit, offset, bytes.size(), Addr(bytes.data())});
  }
  Reply GetValue(unsigned slave, unsigned unit, unsigned offset, std::uint32_t* count, std::uint32_t output = 128) {
    return Request({704, 0, slave, unit, offset, Addr(count)}, output);
  }
  Reply Sync(unsigned slave) { return Request({888, 0, 0, slave}, 128, 32); }
  static Bytes ReplyData(const Reply& reply) {
    return Bytes(reply.buffer.begin() + 4, reply.buffer.begin() + static_cast<std::ptrdiff_t>(reply.information));
  }
  Bytes Out(std::uint32_t offset, std::uint32_t length) {
    return Bytes(device_->OutPDOImage(0) + offset, device_->OutPDOImage(0) + offset + length);
  }
  std::uint8_t Handshake(unsigned slave) { return board_->DualPortArea(0).Load8(0x2800 + slave); }
};

TEST_F(OutputUnits, UserValueIsCutToTheUnitAndReadBackFromAnOffset) {
  ASSERT_EQ(SetMode(0, 0, 2).Result(), 0);
  EXPECT_EQ(SetValue(0, 0, 4, {1, 2, 3, 4, 5}).Result(), 0);  // two bytes fit
  std::uint32_t count = 99;
  const Reply read = GetValue(0, 0, 2, &count);
  ASSERT_EQ(read.Result(), 0);
  EXPECT_EQ(ReplyData(read), (Bytes{0, 0, 1, 2}));
  EXPECT_EQ(count, 4u);

  // Leaving mode 2 and coming back gives a fresh zeroed buffer.
  ASSERT_EQ(SetMode(0, 0, 1).Result(), 0);
  ASSERT_EQ(SetMode(0, 0, 2).Result(), 0);
  EXPECT_EQ(ReplyData(GetValue(0, 0, 0, &count)), Bytes(6, 0));
}

TEST_F(OutputUnits, RequestsRefuseWhatTheUnitDoesNotAllow) {
  ASSERT_EQ(SetMode(0, 1, 1).Result(), 0);
  ASSERT_EQ(SetMode(0, 0, 2).Result(), 0);
  std::uint32_t count = 77;
  struct Case {
    const char* name;
    Reply reply;
    std::int32_t result;
  };
  const Case cases[] = {
      {"702 unit 3 of 2", GetMode(0, 3), ecErr_DrvNoOutUnit},
      {"702 slave beyond the table", GetMode(2, 0), ecErr_DrvNoOutUnit},
      {"701 slave 1000", SetMode(1000, 0, 1), ecErr_DrvNoOutUnit},
      {"701 network 2", SetMode(0, 0, 1, 2), ecErr_DrvBadPort},
      {"701 mode 4", SetMode(0, 1, 4), ecErr_OutOfRange},
      {"703 mode 1", SetValue(0, 1, 0, {1}), ecErr_DrvNotInitValMode},
      {"703 offset 6 of 6", SetValue(0, 0, 6, {1}), ecErr_DrvNoOutUnit},
      {"704 mode 1", GetValue(0, 1, 0, &count), ecErr_DrvNotInitValMode},
      {"704 offset 6 of 6", GetValue(0, 0, 6, &count), ecErr_DrvNoOutUnit},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reply.Result(), c.result) << c.name;
  EXPECT_EQ(count, 0u) << "704 clears the count first";
  EXPECT_EQ(GetMode(0, 1).DataAt<std::uint32_t>(4), 1u) << "a refused mode changes nothing";
  EXPECT_EQ(GetMode(1, 0).DataAt<std::uint32_t>(4), 0u);
}

TEST_F(OutputUnits, FailedBufferAllocationLeavesModeTwoWithoutBuffer) {
  wdm::Pool::SetFailurePredicate([](std::size_t size, wdm::PoolTag) { return size == 6; });
  const Reply set = SetMode(0, 0, 2);
  wdm::Pool::SetFailurePredicate(nullptr);
  ASSERT_EQ(set.Result(), 0);
  std::uint32_t count = 0;
  EXPECT_EQ(SetValue(0, 0, 0, {1}).Result(), ecErr_DrvNoValueBuffer);
  EXPECT_EQ(GetValue(0, 0, 0, &count).Result(), ecErr_DrvNoValueBuffer);
}

TEST_F(OutputUnits, RebuildStartsEveryUnitInModeZeroAndASmallerCountKeepsTheTable) {
  ASSERT_EQ(SetMode(1, 0, 3).Result(), 0);
  Send(Cmd(23).Payload({1, 0}));  // fewer slaves: the table stays
  EXPECT_EQ(GetMode(1, 0).DataAt<std::uint32_t>(4), 3u);
  Send(Cmd(2));  // end of configuration: rebuilt with the slave count 1
  EXPECT_EQ(GetMode(0, 0).DataAt<std::uint32_t>(4), 0u);
  EXPECT_EQ(GetMode(1, 0).Result(), ecErr_DrvNoOutUnit);
  Send(Cmd(25).Payload({0, 0, 0, 0}));  // host tables not built: no rebuild
  ASSERT_EQ(SetMode(0, 0, 1).Result(), 0);
  Send(Cmd(25).Payload({1, 0, 0, 0}));
  EXPECT_EQ(GetMode(0, 0).DataAt<std::uint32_t>(4), 0u);
}

TEST_F(OutputUnits, NetworkCommandedIntoOpInitialisesEveryUnit) {
  std::memset(device_->OutPDOImage(0), 0xAA, vexo::kPdoImageSize);
  ASSERT_EQ(SetMode(0, 0, 2).Result(), 0);
  ASSERT_EQ(SetValue(0, 0, 0, {1, 2, 3, 4, 5, 6}).Result(), 0);
  ASSERT_EQ(SetMode(0, 1, 1).Result(), 0);
  ASSERT_EQ(SetMode(1, 0, 3).Result(), 0);
  Network(0, 4);
  Send(Cmd(20).Payload({8}));
  EXPECT_EQ(Out(10, 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Out(20, 2), Bytes(2, 0));
  EXPECT_EQ(Out(30, 4), Bytes(4, 0));
  EXPECT_EQ(Out(16, 4), Bytes(4, 0xAA)) << "inactive units are not units";
  EXPECT_EQ(Handshake(0), 0);
  EXPECT_EQ(Handshake(1), 1);
  EXPECT_EQ(Ctx(0).SyncOPDOReq, 1);
  // The outputs went to the board with the command, before any cycle.
  EXPECT_EQ(BoardOutputImage(0)[10], 1);
}

TEST_F(OutputUnits, LastUnitDecidesTheHandshakeButASynchronisedUnitRequestsTheSync) {
  ASSERT_EQ(SetMode(0, 0, 3).Result(), 0);
  ASSERT_EQ(SetMode(0, 1, 1).Result(), 0);
  Ctx(0).SyncOPDODone = 1;
  Network(0, 2);
  Send(Cmd(20).Payload({8}));
  EXPECT_EQ(Handshake(0), 0);
  EXPECT_EQ(Ctx(0).SyncOPDOReq, 1);
  EXPECT_EQ(Ctx(0).SyncOPDODone, 0);
}

TEST_F(OutputUnits, CommandIntoOpWhileInOpDoesNothing) {
  std::memset(device_->OutPDOImage(0), 0xAA, vexo::kPdoImageSize);
  ASSERT_EQ(SetMode(0, 0, 1).Result(), 0);
  Network(0, 8);
  Send(Cmd(20).Payload({8}));
  EXPECT_EQ(Out(10, 6), Bytes(6, 0xAA));
  Network(0, 4);
  Send(Cmd(20).Payload({2}));  // not OP
  EXPECT_EQ(Out(10, 6), Bytes(6, 0xAA));
}

TEST_F(OutputUnits, SlaveLeavingOpGetsItsInitialValues) {
  std::memset(device_->OutPDOImage(0), 0xAA, vexo::kPdoImageSize);
  ASSERT_EQ(SetMode(1, 0, 1).Result(), 0);
  sim::MemoryArea area = board_->DualPortArea(0);
  area.Store32(0x2030, 2u << 16);
  area.Store32(0x2054, 0x0808);  // both slaves in OP
  Network(0, 8, false);
  ASSERT_TRUE(CycleDone(0));  // the first update reads every slave
  EXPECT_EQ(Out(30, 4), Bytes(4, 0xAA));

  area.Store32(0x2054, 0x0408);  // slave 1 falls back to SAFE-OP
  area.Store32(0x2034, 1);
  ASSERT_TRUE(CycleDone(0));
  EXPECT_EQ(Out(30, 4), Bytes(4, 0));
  EXPECT_EQ(Out(10, 6), Bytes(6, 0xAA)) << "slave 0 stays in OP";
}

// The units and their modes belong to one run of the board: after a stop
// and a start there is no table until the host tables are built again, and
// a slave leaving OP gets no initial values of the old run.
TEST_F(OutputUnits, StopForgetsTheUnitsAndTheirModes) {
  ASSERT_EQ(SetMode(1, 0, 1).Result(), 0);
  device_->Stop();
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  EXPECT_EQ(GetMode(1, 0).Result(), ecErr_DrvNoOutUnit);

  std::memset(device_->OutPDOImage(0), 0xAA, vexo::kPdoImageSize);
  sim::MemoryArea area = board_->DualPortArea(0);
  area.Store32(0x2030, 2u << 16);
  area.Store32(0x2054, 0x0808);
  Network(0, 8, false);
  ASSERT_TRUE(CycleDone(0));
  area.Store32(0x2054, 0x0408);  // slave 1 leaves OP
  area.Store32(0x2034, 1);
  ASSERT_TRUE(CycleDone(0));
  EXPECT_EQ(Out(30, 4), Bytes(4, 0xAA));
}

TEST_F(OutputUnits, SyncCopiesTheBoardsOutputsOfSynchronisedUnitsOnly) {
  std::memset(device_->OutPDOImage(0), 0xAA, vexo::kPdoImageSize);
  const Bytes live = {9, 8, 7, 6, 5, 4};
  board_->DualPortArea(0).Write(0x1800 + 10, live);
  board_->DualPortArea(0).Write(0x1800 + 20, Bytes{3, 3});
  ASSERT_EQ(SetMode(0, 0, 2).Result(), 0);
  EXPECT_EQ(Sync(0).Result(), 0);
  EXPECT_EQ(Out(10, 6), Bytes(6, 0xAA));
  ASSERT_EQ(SetMode(0, 0, 3).Result(), 0);
  EXPECT_EQ(Sync(0).Result(), 0);
  EXPECT_EQ(Out(10, 6), live);
  EXPECT_EQ(Out(20, 2), Bytes(2, 0xAA));
  EXPECT_EQ(Sync(5).Result(), 0) << "a slave beyond the table has nothing to copy";
}

// A descriptor whose unit would run past the image is left alone.
TEST_F(OutputUnits, UnitOutsideTheImageIsNotWritten) {
  Ctx(0).SlvTbl[1].PdoUnit[0] = OutputDesc(2046, 4);
  ASSERT_EQ(SetMode(1, 0, 1).Result(), 0);
  std::memset(device_->OutPDOImage(0), 0xAA, vexo::kPdoImageSize);
  Network(0, 4);
  Send(Cmd(20).Payload({8}));
  EXPECT_EQ(Out(2044, 4), Bytes(4, 0xAA));
  ASSERT_EQ(SetMode(1, 0, 3).Result(), 0);
  EXPECT_EQ(Sync(1).Result(), 0);
  EXPECT_EQ(Out(2044, 4), Bytes(4, 0xAA));
}

}  // namespace
}  // namespace drivertest
