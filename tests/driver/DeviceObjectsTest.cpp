// Device creation, start values, opens and closes, views, and what a closing
// handle of an ended process leaves of its list-motion channels.

#include <unistd.h>

#include <vector>

#include "DriverFixture.h"
#include "EcErrCode.h"
#include "EcmQueCtl.h"
#include "NetFlags.h"
#include "Pool.h"
#include "AppFileCtxt.h"

namespace drivertest {
namespace {

using DeviceObjects = DriverFixture;
using vexo::SetBits;
using vexo::TestBits;

// Also holds for a network that was never started, which is why the flag word, different for each
// case, is left to the caller. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void ExpectConstructorValuesBesidesFlags(const WdmNetCtxt& ctx) {
  EXPECT_EQ(ctx.InPDOSize, 2048);
  EXPECT_EQ(ctx.OutPDOSize, 2048);
  for (const auto& axis : ctx.AxisTbl) ASSERT_EQ(axis.Flags, 0x1Fu << 24);
  for (const auto& lm : ctx.LmCtl) ASSERT_EQ(lm.HostQueDepth, 50000);
  for (const auto& ptm : ctx.PtmCtl) ASSERT_EQ(ptm.HostQueDepth, 100000);
  EXPECT_EQ(ctx.DspCmdSeq, 0);
  EXPECT_EQ(ctx.NumPendCmds, 0);
}

// The low two bits of network 0's flag word hold the number of networks, here 2. Bit 0x20 is there
// even in a network that was not started, as the one-port test shows, while 0x80 and 0x200 come
// with the start.
TEST_F(DeviceObjects, TwoPortBoardStartsBothNetworks) {
  EXPECT_EQ(device_->Name(), "VexoECATMaster0");
  EXPECT_EQ(device_->GetNetCount(), 2u);
  const WdmNetCtxt& net0 = device_->NetCtxt(0);
  const WdmNetCtxt& net1 = device_->NetCtxt(1);
  EXPECT_EQ(net0.NetFlags, 0x20u | 0x80u | 0x200u | 2u);
  EXPECT_EQ(net1.NetFlags, 0x20u | 0x80u | 0x200u);  // the count lives in network 0's word only
  for (const WdmNetCtxt* ctx : {&net0, &net1}) {
    ExpectConstructorValuesBesidesFlags(*ctx);
    EXPECT_EQ(ctx->DevSubsysId, 0xA552);
    for (const auto& slave : ctx->SlvTbl) ASSERT_EQ(slave.Info, 1u << 12);
  }
  // Mailbox words cleared at start.
  EXPECT_EQ(board_->Peek32(1, 0x4600), 0u);
}

// The context of network 1 exists on a one-port board too and can be read, but it keeps its
// constructor values and requests for its views are refused. The three live views are the context,
// input image and output image of network 0.
TEST_F(DeviceObjects, OnePortBoardStartsNetworkZeroOnlyAndMapsOnlyItsViews) {
  MakeBoard(0x1234);
  EXPECT_EQ(device_->GetNetCount(), 1u);
  EXPECT_EQ(device_->NetCtxt(0).NetFlags & 0x3u, 1u);
  EXPECT_EQ(device_->NetCtxt(0).DevSubsysId, 0x1234);
  const WdmNetCtxt& net1 = device_->NetCtxt(1);
  EXPECT_EQ(net1.NetFlags, 0x20u);
  EXPECT_EQ(net1.DevSubsysId, 0);
  ExpectConstructorValuesBesidesFlags(net1);
  for (std::uint64_t code : {25, 26, 27}) {
    // A start value that is no view address, so that an answer which writes nothing can be told
    // from one that does.
    std::uint64_t address = 0xDEAD;
    EXPECT_EQ(Request(*file_, {code, 0, 1, Addr(&address)}).Result(), 0);
    EXPECT_NE(address, 0u);
    EXPECT_EQ(Request(*file_, {code, 1, 1, Addr(&address)}).Result(), ecErr_DrvBadPort);
  }
  EXPECT_EQ(process_.LiveViews().size(), 3u);
}

TEST_F(DeviceObjects, ViewRequestsHandBackTheCallersOwnViewsOfTheDeviceBlocks) {
  struct Case {
    std::uint64_t code;
    unsigned net;
  };
  for (const Case c : {Case{25, 0}, Case{26, 0}, Case{27, 0}, Case{25, 1}, Case{26, 1}, Case{27, 1}}) {
    // Code and network in one number: 251 is request 25 on network 1.
    SCOPED_TRACE(c.code * 10 + c.net);
    std::uint64_t address = 0xDEAD;
    Reply reply = Request(*file_, {c.code, c.net, 0, Addr(&address)});
    EXPECT_EQ(reply.Result(), 0);
    EXPECT_EQ(reply.information, 4u);
    EXPECT_EQ(address, 0xDEADu);  // flag 0 writes nothing
    reply = Request(*file_, {c.code, c.net, 1, Addr(&address)});
    EXPECT_EQ(reply.Result(), 0);
    ASSERT_TRUE(process_.LiveViews().count(address));
    std::uint8_t* view = reinterpret_cast<std::uint8_t*>(address);
    std::uint8_t* device = c.code == 25   ? reinterpret_cast<std::uint8_t*>(&device_->NetCtxt(c.net))
                           : c.code == 26 ? device_->InPDOImage(c.net)
                                          : device_->OutPDOImage(c.net);
    // The caller gets a second mapping of the block, not the driver's own pointer. A byte written
    // through one address must therefore appear at the other.
    EXPECT_NE(view, device);
    device[7] = static_cast<std::uint8_t>(c.code + c.net);
    EXPECT_EQ(view[7], device[7]);  // same memory
    EXPECT_EQ(Request(*file_, {c.code, c.net, 1, 0x10}).Result(), ecErr_NullData);  // unwritable out
  }
}

// AppNumber counts opens and does not go back, whereas AppCount counts the handles open now. Three
// opens come before the last one here, so it gets number 4 although the count had dropped to 0 in
// between.
TEST_F(DeviceObjects, OpensAreNumberedAndClosesUnmapAndCount) {
  SelfProcess second;
  auto other = Open(second);
  auto* first = dynamic_cast<vexo::AppFileCtxt*>(file_->fsContext.get());
  auto* next = dynamic_cast<vexo::AppFileCtxt*>(other->fsContext.get());
  ASSERT_TRUE(first && next);
  EXPECT_EQ(first->AppNumber, 1);
  EXPECT_EQ(next->AppNumber, 2);
  EXPECT_NE(first->NetCtxtAddr[0], next->NetCtxtAddr[0]);
  EXPECT_EQ(device_->AppCount(), 2);

  // 0x40 is forgotten only by an open while no other handle is open.
  SetBits(device_->NetCtxt(0).NetFlags, vexo::NetFlags::CfgFileLoading);
  // Two handles are still open at this point, so this open has to keep the flag. Only the open
  // after the last close, further down, may clear it.
  auto third = Open(second);
  EXPECT_TRUE(TestBits(device_->NetCtxt(0).NetFlags, vexo::NetFlags::CfgFileLoading));
  Close(third);
  Close(other);
  // Both `other` and `third` were opened by `second`, so its views are gone only after both
  // closes.
  EXPECT_TRUE(second.LiveViews().empty());
  Close(file_);
  EXPECT_EQ(device_->AppCount(), 0);
  EXPECT_TRUE(process_.LiveViews().empty());

  file_ = Open(process_);
  EXPECT_EQ(dynamic_cast<vexo::AppFileCtxt*>(file_->fsContext.get())->AppNumber, 4);
  EXPECT_FALSE(TestBits(device_->NetCtxt(0).NetFlags, vexo::NetFlags::CfgFileLoading));
  EXPECT_FALSE(TestBits(device_->NetCtxt(1).NetFlags, vexo::NetFlags::CfgFileLoading));
}

// The list-motion and point-table channels of a process whose handle closes
// lose their owner once that process has ended (the house-keeping process
// then ends them); a live owner, or another process, keeps its own.
TEST_F(DeviceObjects, ChannelsOfAnEndedOwnerLoseTheirOwnerWhenItsHandleCloses) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  WdmNetCtxt& net0 = device_->NetCtxt(0);
  WdmNetCtxt& net1 = device_->NetCtxt(1);
  // List-motion and point-table channels share one control record type, so one helper prepares
  // both.
  const auto owned = [](TEcmLmCtl& ctl, std::uint32_t owner) {
    ctl.Flags = vexo::QueCtlFlags::kActive;
    ctl.OwnerPid = owner;
  };
  owned(net0.LmCtl[2], self);
  owned(net1.PtmCtl[5], self);
  owned(net0.LmCtl[3], self + 1);  // another process's
  // Only the owner is set, without the active flag, so the close must pass over this channel even
  // when its owner has ended.
  net0.LmCtl[4].OwnerPid = self;   // not active: left alone
  const auto owners = [&] {
    return std::vector<std::uint32_t>{net0.LmCtl[2].OwnerPid, net1.PtmCtl[5].OwnerPid, net0.LmCtl[3].OwnerPid,
                                      net0.LmCtl[4].OwnerPid};
  };

  // `file_` belongs to the same process and stays open throughout. What decides is whether the
  // process has ended, not whether this was its last handle.
  auto handle = Open(process_);
  Close(handle);
  EXPECT_EQ(owners(), (std::vector<std::uint32_t>{self, self, self + 1, self})) << "the owner lives";

  handle = Open(process_);
  // Set before the close, because the close is where the driver looks at it.
  process_.ended = true;
  Close(handle);
  EXPECT_EQ(owners(), (std::vector<std::uint32_t>{0, 0, self + 1, self}));
  EXPECT_TRUE(TestBits(net0.LmCtl[2].Flags, vexo::QueCtlFlags::kActive)) << "still active, for the house-keeper";
  process_.ended = false;
}

TEST_F(DeviceObjects, OpenFailsCleanlyWhenItsContextCannotBeAllocated) {
  Close(file_);
  // Taken with no handle open, so that the final comparison also shows that the successful open
  // and its close left nothing behind.
  const std::size_t deviceAllocations = wdm::Pool::UsageOf(vexo::kDriverPoolTag).allocations;  // the device's own
  file_ = Open(process_);
  wdm::Pool::SetFailurePredicate([](std::size_t, wdm::PoolTag tag) { return tag == vexo::kDriverPoolTag; });
  wdm::NTSTATUS status = 0;
  SelfProcess other;
  auto file = Open(other, &status);
  // Removed right after the one open it is meant for; otherwise later allocations with the
  // driver's tag would fail as well.
  wdm::Pool::SetFailurePredicate(nullptr);
  EXPECT_EQ(status, wdm::STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(file->fsContext, nullptr);
  EXPECT_TRUE(other.LiveViews().empty());
  EXPECT_EQ(device_->AppCount(), 1);
  // The failed open was not counted, so its close must not count down either, or the one real
  // handle would vanish from AppCount.
  Close(file);  // a close of the failed handle changes nothing
  EXPECT_EQ(device_->AppCount(), 1);
  Close(file_);
  EXPECT_EQ(wdm::Pool::UsageOf(vexo::kDriverPoolTag).allocations, deviceAllocations);
}

// The views are mapped during the open, so the refusal has to be set before it. The open and the
// request both succeed, and a caller learns of the missing view only from the address, which is
// overwritten with 0.
TEST_F(DeviceObjects, FailedMappingLeavesTheAddressZero) {
  SelfProcess refusing;
  refusing.failMapping = true;
  auto file = Open(refusing);
  std::uint64_t address = 0xDEAD;
  EXPECT_EQ(Request(*file, {25, 0, 1, Addr(&address)}).Result(), 0);
  EXPECT_EQ(address, 0u);
  Close(file);
}

// A stop must neither free nor reset the context block: the CycTime written before it is read back
// through a view that a new process gets after the restart.
TEST_F(DeviceObjects, StopAndStartKeepTheBlocksMappable) {
  device_->NetCtxt(0).CycTime = 1000;
  ASSERT_EQ(device_->Stop(), wdm::STATUS_SUCCESS);
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  SelfProcess other;
  auto file = Open(other);
  std::uint64_t address = 0;
  EXPECT_EQ(Request(*file, {25, 0, 1, Addr(&address)}).Result(), 0);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(reinterpret_cast<const WdmNetCtxt*>(address)->CycTime, 1000u);
  Close(file);
}

// A start whose interrupt cannot be connected fails and leaves the board as
// a stop does: interrupts and DMA channels off, the mailbox closed. The next
// start with the interrupt works, and so does its stop.
TEST_F(DeviceObjects, StartWithoutItsInterruptLeavesNothingRunning) {
  ASSERT_EQ(device_->Stop(), wdm::STATUS_SUCCESS);
  pdo_->Interrupt().SetAssigned(false);
  EXPECT_EQ(device_->Start(), wdm::STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(device_->CurrentState(), wdm::PnpDevice::State::Stopped);
  // The mask 0xC0900 covers bits 8, 11, 18 and 19. The working start below must set all four, and
  // the stop after it must clear them again.
  EXPECT_EQ(board_->Peek32(0, 0x68) & 0xC0900u, 0u) << "board and channel interrupts off";
  EXPECT_EQ(board_->Peek32(0, 0xA8) & 0x0101u, 0u) << "both channels off";
  std::uint8_t header[24] = {};
  std::uint8_t payload[4] = {};
  // The handle opened before the stop is still usable. With the mailbox closed, the command is
  // answered with an error and does not reach the board.
  EXPECT_EQ(Request(*file_, {500, 0, Addr(header), Addr(payload)}).Result(), ecErr_DrvNoAnswer);
  EXPECT_EQ(board_->Peek32(1, 0x600), 0u) << "nothing posted";

  // The failed start must leave the device in a state from which a plain Start works, without
  // another Stop first.
  pdo_->Interrupt().SetAssigned(true);
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  EXPECT_EQ(board_->Peek32(0, 0x68) & 0xC0900u, 0xC0900u);
  ASSERT_EQ(device_->Stop(), wdm::STATUS_SUCCESS);
  EXPECT_EQ(board_->Peek32(0, 0x68) & 0xC0900u, 0u);
}

TEST_F(DeviceObjects, SecondBoardIsUnitOne) {
  wdm::PhysicalDevice pdo(std::make_unique<FakeBoard>(0xA552));
  ASSERT_EQ(driver_->AddDevice(pdo), wdm::STATUS_SUCCESS);
  EXPECT_EQ(driver_->Devices().at(1)->Name(), "VexoECATMaster1");
  // `pdo` is local to this test, so the device built on it has to go before it does.
  driver_->RemoveDevice(*driver_->Devices().at(1));
}

TEST_F(DeviceObjects, ReadsAndWritesCompleteWithNoData) {
  for (auto major : {wdm::IrpMajor::Read, wdm::IrpMajor::Write}) {
    // Lengths of zero, one and several bytes all succeed with no bytes transferred, so a caller
    // cannot take success as a sign that data moved.
    for (std::uint32_t length : {0u, 1u, 64u}) {
      Reply reply = RequestAndReply(*file_, major, length);
      EXPECT_EQ(reply.status, wdm::STATUS_SUCCESS);
      EXPECT_EQ(reply.information, 0u);
    }
  }
}

// The refusal comes from the control code itself and is reported in the request status, unlike
// driver errors, which arrive as a result inside a completed reply.
TEST_F(DeviceObjects, OtherControlCodesAreInvalidDeviceRequests) {
  Reply reply = Request(*file_, {5}, 128, 128, 0x80002004);
  EXPECT_EQ(reply.status, wdm::STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(reply.information, 0u);
}

}  // namespace
}  // namespace drivertest
