// The bridge's DMA channels as the driver programs them, on a board whose
// channels behave as the bridge's do: a start makes the channel busy, the
// test ends the transfer (done, and the channel interrupt), an abort stops
// it. Covered: the values written at start, the shared input channel found
// busy by the second network and restarted from the input cycle of the
// first, and the channels' teardown at stop.

#include <mutex>
#include <vector>

#include "DriverFixture.h"
#include "NetFlags.h"
#include "SimDriverFixture.h"

namespace drivertest {
namespace {

constexpr std::uint32_t kDmaStatusWord = 0xA8;  // input byte, output byte at 0xA9
constexpr std::uint32_t kLocalAddress[2] = {0x88, 0x9C};
constexpr std::uint32_t kChannelIntActive[2] = {1u << 21, 1u << 22};
constexpr std::uint32_t kChannelIntEnable[2] = {1u << 18, 1u << 19};

// One channel's command/status byte: bit 0 enabled, bit 4 done (idle); a
// written start (bit 1) runs a transfer on an enabled idle channel, an
// abort (bit 2) ends one, bit 3 clears the channel's interrupt.
struct ChannelModel {
  bool enabled = false;
  bool running = false;
  int runningLooks = 0;               // reads that have shown the running transfer
  std::vector<std::uint32_t> starts;  // local address of each transfer started
};

// The fake's registers change under one lock, so that the interrupt
// routine's acknowledges, the DPC's commands and the test's events never
// lose each other's updates of 0x68 or set the line out of order.
class DmaChannels : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    board_->onRead = [this](int window, std::uint32_t offset, unsigned width) -> std::optional<std::uint32_t> {
      const int channel = ChannelOf(window, offset, width);
      if (channel < 0) return std::nullopt;
      std::lock_guard lock(mutex_);
      ChannelModel& model = channels_[channel];
      if (model.running) ++model.runningLooks;
      return (model.enabled ? 0x01u : 0u) | (model.running ? 0u : 0x10u);
    };
    board_->onWrite = [this](int window, std::uint32_t offset, unsigned width, std::uint32_t value) {
      std::lock_guard lock(mutex_);
      if (window == 1 && (offset == 0x801C || offset == 0x901C)) board_->Poke32(1, offset - 0x1C + 0x08, 0);
      if (const int channel = ChannelOf(window, offset, width); channel >= 0) Command(channel, value);
      UpdateLine();
    };
    for (unsigned net = 0; net < 2; ++net) {
      *board_->Memory(1, net * 0x4000 + 0x2000) = 4;
      vexo::SetBits(device_->NetCtxt(net).NetFlags, vexo::NetFlags::HostTablesBuilt);
    }
  }
  static int ChannelOf(int window, std::uint32_t offset, unsigned width) {
    if (window != 0 || width != 1 || offset < kDmaStatusWord || offset > kDmaStatusWord + 1) return -1;
    return static_cast<int>(offset - kDmaStatusWord);
  }
  // Under mutex_.
  void Command(int channel, std::uint32_t value) {
    ChannelModel& model = channels_[channel];
    model.enabled = (value & 0x01) != 0;
    if ((value & 0x08) != 0) board_->Poke32(0, 0x68, board_->Peek32(0, 0x68) & ~kChannelIntActive[channel]);
    if ((value & 0x04) != 0) {
      model.running = false;
    } else if ((value & 0x02) != 0 && model.enabled && !model.running) {
      model.running = true;
      model.runningLooks = 0;
      model.starts.push_back(board_->Peek32(0, kLocalAddress[channel]));
    }
  }
  // Under mutex_.
  void UpdateLine() {
    const bool held = board_->Peek32(1, 0x8008) != 0 || board_->Peek32(1, 0x9008) != 0;
    std::uint32_t control = board_->Peek32(0, 0x68);
    control = held ? control | 0x8000u : control & ~0x8000u;
    board_->Poke32(0, 0x68, control);
    board_->SetLevel((control & (0x8000u | kChannelIntActive[0] | kChannelIntActive[1])) != 0);
  }

  // A transfer the driver did not start is running on the input channel.
  void BoardTransferRunning() {
    std::lock_guard lock(mutex_);
    channels_[0].running = true;
  }
  // The running input transfer ends: done, and the channel interrupt.
  void InputTransferDone() {
    std::lock_guard lock(mutex_);
    ASSERT_TRUE(channels_[0].running) << "no input transfer runs";
    channels_[0].running = false;
    const std::uint32_t control = board_->Peek32(0, 0x68);
    if ((control & kChannelIntEnable[0]) != 0) board_->Poke32(0, 0x68, control | kChannelIntActive[0]);
    UpdateLine();
  }
  std::vector<std::uint32_t> InputStarts() {
    std::lock_guard lock(mutex_);
    return channels_[0].starts;
  }
  // The driver has started its `count`th input transfer and looked at it
  // running `looks` times: once when it started it; a DPC run that goes on
  // to the other network looks again, and only once it has may the test end
  // the transfer (ended sooner, the other network would find the channel
  // idle in that same run).
  bool InputTransferStarted(std::size_t count, int looks = 1) {
    std::lock_guard lock(mutex_);
    return channels_[0].starts.size() == count && channels_[0].running && channels_[0].runningLooks >= looks;
  }
  void CycleBoth() {
    std::lock_guard lock(mutex_);
    board_->Poke32(1, 0x8008, 0x2);
    board_->Poke32(1, 0x9008, 0x200);
    UpdateLine();
  }
  // Both networks cycle; returns once the DPC run of those cycles is over
  // (its last step clears network 1's slave-state flag).
  bool CycleBothDone() {
    board_->Poke32(1, 0x461C, 1);
    CycleBoth();
    return Eventually([&] { return board_->Peek32(1, 0x461C) == 0; });
  }
  std::uint16_t LastPDOIdx(unsigned net) { return vexo::LoadShared(device_->NetCtxt(net).LastPDOIdx); }

  std::mutex mutex_;
  ChannelModel channels_[2];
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
  BoardTransferRunning();
  ASSERT_TRUE(CycleBothDone());
  // Both starts found the channel busy. It finishes: network 0 starts,
  // network 1 finds it busy again and waits for it.
  InputTransferDone();
  ASSERT_TRUE(Eventually([&] { return InputTransferStarted(1, 2); }));
  EXPECT_EQ(InputStarts()[0], 0x70000000u);
  EXPECT_EQ(LastPDOIdx(0), 0);
  InputTransferDone();
  ASSERT_TRUE(Eventually([&] { return InputTransferStarted(2); }));
  EXPECT_EQ(InputStarts()[1], 0x70008000u);
  EXPECT_EQ(LastPDOIdx(0), 1) << "network 0's cycle came first";
  InputTransferDone();
  ASSERT_TRUE(Eventually([&] { return LastPDOIdx(1) == 1; }));
  EXPECT_EQ(LastPDOIdx(0), 1);
  EXPECT_EQ(InputStarts().size(), 2u);
}

TEST_F(DmaChannels, StopAbortsARunningTransferAndDisablesTheChannels) {
  CycleBoth();
  ASSERT_TRUE(Eventually([&] { return InputTransferStarted(1); }));
  device_->Stop();
  std::lock_guard lock(mutex_);
  EXPECT_FALSE(channels_[0].running) << "aborted";
  EXPECT_FALSE(channels_[0].enabled);
  EXPECT_FALSE(channels_[1].enabled);
}

}  // namespace
}  // namespace drivertest
