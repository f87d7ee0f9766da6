// Interrupt routine, DPC work that needs no mailbox, and the watchdog timer.

#include <chrono>
#include <thread>

#include "Clock.h"
#include "DriverFixture.h"
#include "DspCmdHdr.h"
#include "NetFlags.h"

namespace drivertest {
namespace {

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A board whose bank status bits hold until acknowledged and whose line
// follows them.
class BoardInterrupts : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    board_->onWrite = [this](int window, std::uint32_t offset, unsigned, std::uint32_t) {
      if (window != 1 || (offset != 0x801C && offset != 0x901C)) return;
      ++acks_[offset == 0x901C ? 1 : 0];
      board_->Poke32(1, offset - 0x1C + 0x08, 0);
      if (board_->Peek32(1, 0x8008) == 0 && board_->Peek32(1, 0x9008) == 0) {
        board_->Poke32(0, 0x68, board_->Peek32(0, 0x68) & ~0x8000u);
        board_->SetLevel(false);
      }
    };
  }
  void TearDown() override {
    wdm::Clock::ThawMilliseconds();  // the stop's own time limits run on it
    DriverFixture::TearDown();
    wdm::Clock::SetMillisecondOffset(0);
  }
  void RaiseCycle(unsigned net) {
    board_->Poke32(1, net == 0 ? 0x8008 : 0x9008, net == 0 ? 0x2 : 0x200);
    board_->Poke32(0, 0x68, board_->Peek32(0, 0x68) | 0x8000u);
    board_->SetLevel(true);
  }
  std::atomic<int> acks_[2] = {0, 0};
};

TEST_F(BoardInterrupts, StartEnablesTheBoardInterruptAndStopDisablesIt) {
  EXPECT_EQ(board_->Peek32(0, 0x68) & 0x900u, 0x900u);
  device_->Stop();
  EXPECT_EQ(board_->Peek32(0, 0x68) & 0x900u, 0u);
}

TEST_F(BoardInterrupts, CycleOnNetworkOneMarksOnlyNetworkOneCyclingAndIsAcknowledged) {
  RaiseCycle(1);
  ASSERT_TRUE(WaitFor([&] { return vexo::TestBits(device_->NetCtxt(1).NetFlags, vexo::NetFlags::Cycling); }));
  ASSERT_TRUE(WaitFor([&] { return acks_[1] == 1; }));
  EXPECT_FALSE(vexo::TestBits(device_->NetCtxt(0).NetFlags, vexo::NetFlags::Cycling));
  EXPECT_EQ(acks_[0], 0);
}

TEST_F(BoardInterrupts, SilentNetworkLosesCyclingAndAsksForARestartCheck) {
  RaiseCycle(0);
  WdmNetCtxt& ctx = device_->NetCtxt(0);
  ASSERT_TRUE(WaitFor([&] { return vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling); }));
  vexo::ClearBits(ctx.NetFlags, vexo::NetFlags::RestartCheck);
  // A second later on the driver's clock the next timer run notices.
  wdm::Clock::SetMillisecondOffset(1500);
  ASSERT_TRUE(WaitFor([&] { return !vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling); }));
  EXPECT_TRUE(vexo::TestBits(ctx.NetFlags, vexo::NetFlags::RestartCheck));
  EXPECT_FALSE(vexo::TestBits(device_->NetCtxt(1).NetFlags, vexo::NetFlags::RestartCheck) &&
               vexo::TestBits(device_->NetCtxt(1).NetFlags, vexo::NetFlags::Cycling));
}

// On a standing driver clock: 999 ms of silence leave the flag, 1000 ms
// clear it. A board command nobody answers (time-out 0, aged after 500 ms)
// shows that the timer has run.
TEST_F(BoardInterrupts, WatchdogWaitsAFullSecondOfSilence) {
  WdmNetCtxt& ctx = device_->NetCtxt(0);
  wdm::Clock::FreezeMilliseconds();
  DspCmdHdr header{};
  header.SetFlags(vexo::DspCmdFlag::NoWait);
  header.SetTarget(vexo::kDspTargetNet);
  header.Param = 0;
  std::uint8_t headerBuffer[24] = {};
  std::memcpy(headerBuffer, &header, sizeof header);
  ASSERT_EQ(Request(*file_, {500, 0, Addr(headerBuffer), Addr(headerBuffer)}).Result(), 1);
  ASSERT_EQ(vexo::LoadShared(ctx.NumPendCmds), 1);
  RaiseCycle(0);
  ASSERT_TRUE(WaitFor([&] { return acks_[0] == 1; }));
  ASSERT_TRUE(vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling));

  wdm::Clock::SetMillisecondOffset(999);
  ASSERT_TRUE(WaitFor([&] { return vexo::LoadShared(ctx.NumPendCmds) == 0; }));
  EXPECT_TRUE(vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling));
  wdm::Clock::SetMillisecondOffset(1000);
  EXPECT_TRUE(WaitFor([&] { return !vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling); }));
}

TEST_F(BoardInterrupts, CycleUpdatesSlaveStatesFromTheBoard) {
  WdmNetCtxt& ctx = device_->NetCtxt(0);
  board_->Poke32(1, 0x2030, 1024u << 16);                  // more slaves than the table holds
  board_->Poke32(1, 0x2054, 0x00000208);                   // slave 0 OP, slave 1 PREOP
  board_->Poke32(1, 0x2054 + 4 * 249, 0x08000000);         // slave 999 OP
  board_->Poke32(1, 0x2054 + 4 * 250, 0x08080808);         // slaves 1000-1003: beyond the table
  RaiseCycle(0);
  ASSERT_TRUE(WaitFor([&] { return !vexo::TestBits(ctx.NetFlags, vexo::NetFlags::SlvStateRefresh); }));
  EXPECT_EQ(vexo::LoadField(ctx.SlvTbl[0].Info, vexo::SlvInfo::State), 8u);
  EXPECT_TRUE(vexo::TestBits(ctx.SlvTbl[0].Info, vexo::SlvInfo::kEnteredOp));
  EXPECT_EQ(vexo::LoadField(ctx.SlvTbl[1].Info, vexo::SlvInfo::State), 2u);
  EXPECT_FALSE(vexo::TestBits(ctx.SlvTbl[1].Info, vexo::SlvInfo::kEnteredOp));
  EXPECT_EQ(vexo::LoadField(ctx.SlvTbl[999].Info, vexo::SlvInfo::State), 8u);

  // Later cycles read only the groups the board flags as changed.
  board_->Poke32(1, 0x2054, 0x00000200);  // slave 0 lost, not flagged yet
  board_->Poke32(1, 0x2034, 0);
  board_->Poke32(1, 0x61C, 1);
  RaiseCycle(0);
  ASSERT_TRUE(WaitFor([&] { return board_->Peek32(1, 0x61C) == 0; }));
  EXPECT_EQ(vexo::LoadField(ctx.SlvTbl[0].Info, vexo::SlvInfo::State), 8u);
  board_->Poke32(1, 0x2034, 1);  // group 0 changed
  board_->Poke32(1, 0x61C, 1);
  RaiseCycle(0);
  ASSERT_TRUE(WaitFor([&] { return board_->Peek32(1, 0x61C) == 0; }));
  EXPECT_EQ(vexo::LoadField(ctx.SlvTbl[0].Info, vexo::SlvInfo::State), 0u);
  EXPECT_TRUE(vexo::TestBits(ctx.SlvTbl[0].Info, vexo::SlvInfo::kLost));
}

TEST_F(BoardInterrupts, OutputBitEventOfTheBoardReachesTheOutputImageInOp) {
  vexo::SetBits(device_->NetCtxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
  *board_->Memory(1, 0x2000) = 8;
  board_->Poke32(1, 0x624, (7u << 16) | 2047u);
  board_->Poke32(1, 0x628, 1);
  board_->Poke32(1, 0x620, 1);
  RaiseCycle(0);
  ASSERT_TRUE(WaitFor([&] { return board_->Peek32(1, 0x620) == 0; }));
  EXPECT_EQ(device_->OutPDOImage(0)[2047], 0x80);

  board_->Poke32(1, 0x624, (8u << 16) | 5u);  // bit 8 does not exist: only the flag is cleared
  board_->Poke32(1, 0x620, 1);
  RaiseCycle(0);
  ASSERT_TRUE(WaitFor([&] { return board_->Peek32(1, 0x620) == 0; }));
  EXPECT_EQ(device_->OutPDOImage(0)[5], 0);
}

TEST_F(BoardInterrupts, WithoutAnOpenHandleNoDpcWorkIsDone) {
  Close(file_);
  WdmNetCtxt& ctx = device_->NetCtxt(0);
  RaiseCycle(0);
  ASSERT_TRUE(WaitFor([&] { return acks_[0] == 1; }));
  EXPECT_TRUE(vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling));
  EXPECT_TRUE(vexo::TestBits(ctx.NetFlags, vexo::NetFlags::SlvStateRefresh));  // no slave-state update ran
}

}  // namespace
}  // namespace drivertest
