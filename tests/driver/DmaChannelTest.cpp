// The bridge's DMA channels as the driver programs them, on a board whose
// channel status the test sets: the values written at start, the shared
// input channel found busy by the second network and restarted from the
// input cycle of the first, and the channels' teardown at stop.

#include "DriverFixture.h"
#include "NetFlags.h"
#include "SimDriverFixture.h"

namespace drivertest {
namespace {

constexpr std::uint32_t kDmaStatusWord = 0xA8;  // input byte, output byte at 0xA9
constexpr std::uint8_t kIdle = 0x11;            // enabled, done
constexpr std::uint8_t kBusy = 0x01;

class DmaChannels : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    board_->onWrite = [this](int window, std::uint32_t offset, unsigned, std::uint32_t value) {
      if (window == 1 && (offset == 0x801C || offset == 0x901C)) board_->Poke32(1, offset - 0x1C + 0x08, 0);
      if (window == 0 && (offset == kDmaStatusWord || offset == kDmaStatusWord + 1)) {
        // A written command byte reads back idle unless it started a transfer.
        const std::uint32_t shift = (offset - kDmaStatusWord) * 8;
        const std::uint32_t status = (value & 0x2) != 0 ? value : value | 0x10;
        board_->Poke32(0, kDmaStatusWord,
                       (board_->Peek32(0, kDmaStatusWord) & ~(0xFFu << shift)) | ((status & 0xFF) << shift));
        if (offset == kDmaStatusWord && (value & 0x8) != 0)
          board_->Poke32(0, 0x68, board_->Peek32(0, 0x68) & ~(1u << 21));
      }
      UpdateLine();
    };
    for (unsigned net = 0; net < 2; ++net) {
      *board_->Memory(1, net * 0x4000 + 0x2000) = 4;
      vexo::SetBits(device_->NetCtxt(net).NetFlags, vexo::NetFlags::HostTablesBuilt);
    }
  }
  void UpdateLine() {
    const bool held = board_->Peek32(1, 0x8008) != 0 || board_->Peek32(1, 0x9008) != 0;
    std::uint32_t control = board_->Peek32(0, 0x68);
    control = held ? control | 0x8000u : control & ~0x8000u;
    board_->Poke32(0, 0x68, control);
    board_->SetLevel((control & (0x8000u | (1u << 21))) != 0);
  }
  void InputStatus(std::uint8_t status) { board_->Poke32(0, kDmaStatusWord, (kIdle << 8) | status); }
  void CycleBoth() {
    board_->Poke32(1, 0x8008, 0x2);
    board_->Poke32(1, 0x9008, 0x200);
    UpdateLine();
  }
  void InputTransferDone() {
    InputStatus(kIdle);
    board_->Poke32(0, 0x68, board_->Peek32(0, 0x68) | (1u << 21));
    UpdateLine();
  }
  std::uint16_t LastPDOIdx(unsigned net) { return vexo::LoadShared(device_->NetCtxt(net).LastPDOIdx); }
};

TEST_F(DmaChannels, StartProgramsBothChannelsAndEnablesTheirInterrupts) {
  EXPECT_EQ(board_->Peek32(0, 0x80), 0x20403u);
  EXPECT_EQ(board_->Peek32(0, 0x8C), 2048u);
  EXPECT_EQ(board_->Peek32(0, 0x90), 15u);
  EXPECT_EQ(board_->Peek32(0, 0x94), 0x403u);
  EXPECT_EQ(board_->Peek32(0, 0xA0), 2048u);
  EXPECT_EQ(board_->Peek32(0, 0xA4), 7u);
  EXPECT_NE(board_->Peek32(0, 0x84), 0u) << "network 0's buffer";
  EXPECT_EQ(board_->Peek32(0, 0x68) & 0xC0100u, 0xC0100u);
  EXPECT_EQ(board_->Peek32(0, kDmaStatusWord) & 0x0101u, 0x0101u) << "both channels enabled";

  device_->Stop();
  EXPECT_EQ(board_->Peek32(0, 0x68) & 0xC0000u, 0u);
  EXPECT_EQ(board_->Peek32(0, kDmaStatusWord) & 0x0101u, 0u) << "both channels disabled";
}

TEST_F(DmaChannels, BusySharedChannelIsRestartedFromTheFinishedTransfersInputCycle) {
  InputStatus(kBusy);  // a transfer of the board's own is running
  CycleBoth();
  ASSERT_TRUE(Eventually([&] { return board_->Peek32(1, 0x8008) == 0 && board_->Peek32(1, 0x9008) == 0; }));
  // Both starts found the channel busy. It finishes: network 0 starts
  // (and runs, the status now reads busy), network 1 waits for it.
  InputTransferDone();
  ASSERT_TRUE(Eventually([&] { return board_->Peek32(0, 0x88) == 0x70000000u; }));
  EXPECT_EQ(LastPDOIdx(0), 0);
  InputTransferDone();
  ASSERT_TRUE(Eventually([&] { return board_->Peek32(0, 0x88) == 0x70008000u; }));
  EXPECT_EQ(LastPDOIdx(0), 1) << "network 0's cycle came first";
  InputTransferDone();
  ASSERT_TRUE(Eventually([&] { return LastPDOIdx(1) == 1; }));
  EXPECT_EQ(LastPDOIdx(0), 1);
}

}  // namespace
}  // namespace drivertest
