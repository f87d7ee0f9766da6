// The two DMA channels: programming, timing of the done bit, data movement in
// both directions, refused transfers and aborts.

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "hw/Board.h"
#include "BoardFakes.h"

namespace sim {
namespace {

using namespace layout;
using test::OneBufferDma;
using test::RecordingLine;

// Exercises the board's DMA through its bridge registers, with a fake host buffer and a recording
// interrupt line attached. A test programs a channel, starts it, then reads the command byte. The
// first read after a start still reports the transfer running, and the next one reports done with
// the channel's interrupt active, so the number and order of those reads are part of what is
// tested. ServeDma or an abort ends a transfer without that first read. Per-channel statistics
// tell completed, failed, aborted and unseen endings apart.
struct Channel {
  DmaChannelId id;
  std::uint32_t registers;  // first register (mode)
  std::uint32_t command;    // command/status byte
  std::uint32_t activeBit;  // bit of 0x68
};
constexpr Channel kInput{DmaChannelId::Input, kInputDmaBase, kInputDmaCommand,
                         kInputDmaInterruptActive};
constexpr Channel kOutput{DmaChannelId::Output, kOutputDmaBase, kOutputDmaCommand,
                          kOutputDmaInterruptActive};

// The board holds plain pointers to the line and the port, so both are declared before it and
// outlive it, and the destructor detaches them first.
class BoardDma : public ::testing::Test {
 protected:
  BoardDma() {
    board.Attach(&line, &dma);
    // The enables must be set before a transfer ends, because a completion that finds its channel
    // disabled raises nothing later.
    board.Write32(kBridgeWindow, kBridgeInterrupt,
                  kInterruptOutputEnable | kInputDmaInterruptEnable | kOutputDmaInterruptEnable);
    // Fills the pattern with 1 to 100. No byte is 0, so moved data cannot be mistaken for memory
    // that still reads zero.
    std::iota(hostPattern.begin(), hostPattern.end(), std::uint8_t{1});
  }
  ~BoardDma() override { board.Attach(nullptr, nullptr); }

  void Program(const Channel& channel, std::uint32_t local, std::uint32_t host,
               std::uint32_t length) {
    // Registers are 32-bit words, so the enumerator times 4 is the byte offset. The readback test
    // finds HostAddress at 4, LocalAddress at 8 and Length at 12.
    auto reg = [&](DmaRegister r) { return channel.registers + 4 * static_cast<std::uint32_t>(r); };
    board.Write32(kBridgeWindow, reg(DmaRegister::Mode), 0x403);
    board.Write32(kBridgeWindow, reg(DmaRegister::HostAddress), host);
    board.Write32(kBridgeWindow, reg(DmaRegister::LocalAddress), local);
    board.Write32(kBridgeWindow, reg(DmaRegister::Length), length);
    board.Write32(kBridgeWindow, reg(DmaRegister::Descriptor), 7);
  }
  // Enables the channel first, then starts it. The second write repeats the enable bit because it
  // replaces the whole byte, and a start without enable is ignored.
  void Start(const Channel& channel) {
    board.Write8(kBridgeWindow, channel.command, kDmaEnabled);
    board.Write8(kBridgeWindow, channel.command, kDmaEnabled | kDmaStart);
  }
  // This read has a side effect: after a start it returns the running state once and lets the
  // transfer finish. An extra call in a test therefore changes what the next one sees.
  std::uint8_t Command(const Channel& channel) { return board.Read8(kBridgeWindow, channel.command); }
  bool Active(const Channel& channel) {
    return (board.Read32(kBridgeWindow, kBridgeInterrupt) & channel.activeBit) != 0;
  }
  // Reads board memory as the host sees it, one byte at a time. Local address 0x70001000
  // corresponds to offset 0x1000 here.
  std::vector<std::uint8_t> Window2(std::uint32_t offset, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
      bytes[i] = board.Read8(kProcessDataWindow, static_cast<std::uint32_t>(offset + i));
    }
    return bytes;
  }

  OneBufferDma dma;
  RecordingLine line;
  Board board{BoardDescription{}};
  std::array<std::uint8_t, 100> hostPattern{};
};

TEST_F(BoardDma, RegistersReadBackAndTheChannelStartsIdle) {
  Program(kOutput, 0x70009000, 0x12345678, 2048);
  EXPECT_EQ(board.Read32(kBridgeWindow, kOutputDmaBase + 4), 0x12345678u);
  EXPECT_EQ(board.Read32(kBridgeWindow, kOutputDmaBase + 8), 0x70009000u);
  EXPECT_EQ(board.Read32(kBridgeWindow, kOutputDmaBase + 12), 2048u);
  // Programming the output channel must leave the input channel's registers alone.
  EXPECT_EQ(board.Read32(kBridgeWindow, kInputDmaBase + 4), 0u);
  EXPECT_EQ(Command(kInput), kDmaDone);
  // The command/status bytes share a word: one 16-bit read shows both.
  board.Write8(kBridgeWindow, kOutputDmaCommand, kDmaEnabled);
  // The input byte is the low half and the output byte the high half, so the output's enable shows
  // up shifted by 8 while the input shows done only.
  EXPECT_EQ(board.Read16(kBridgeWindow, kInputDmaCommand), (kDmaDone | ((kDmaDone | kDmaEnabled) << 8)));
}

TEST_F(BoardDma, InputTransferMovesTheImageAndCompletesAfterBeingSeenRunning) {
  ASSERT_TRUE(board.ProcessDataArea(1).Write(kInputImage, hostPattern));
  // The host address lies 16 bytes into the buffer, so a port or board that dropped the offset
  // would fail the comparison below.
  Program(kInput, 0x70008000, OneBufferDma::kBase + 16, hostPattern.size());
  Start(kInput);
  // The driver's poll sees the start take; the data has already moved.
  EXPECT_EQ(Command(kInput), kDmaEnabled);
  EXPECT_TRUE(std::equal(hostPattern.begin(), hostPattern.end(), dma.buffer.begin() + 16));
  // Then the channel is done and its interrupt raised.
  EXPECT_EQ(Command(kInput), kDmaEnabled | kDmaDone);
  EXPECT_TRUE(Active(kInput));
  EXPECT_FALSE(Active(kOutput));
  EXPECT_TRUE(board.InterruptLineAsserted());
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Input).completed, 1u);
}

// An acknowledge (clear) written after a read that still showed the
// transfer running takes the interrupt of a completion nobody has seen: the
// board counts it. An acknowledge after the done bit was seen is the rule.
TEST_F(BoardDma, AcknowledgeOfAnUnseenCompletionIsCounted) {
  Program(kInput, 0x70000000, OneBufferDma::kBase, 4);
  Start(kInput);
  EXPECT_EQ(Command(kInput) & kDmaDone, 0);  // completes after this read
  // The enable bit is written along with the clear, since leaving it out would switch the channel
  // off.
  board.Write8(kBridgeWindow, kInputDmaCommand, kDmaEnabled | kDmaClearInterrupt);
  EXPECT_FALSE(Active(kInput));
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Input).unseenCompletionsCleared, 1u);

  // The registers keep their values, so the same transfer runs again without programming.
  Start(kInput);
  EXPECT_EQ(Command(kInput) & kDmaDone, 0);
  EXPECT_EQ(Command(kInput) & kDmaDone, kDmaDone);  // seen done
  board.Write8(kBridgeWindow, kInputDmaCommand, kDmaEnabled | kDmaClearInterrupt);
  board.Write8(kBridgeWindow, kInputDmaCommand, kDmaEnabled | kDmaClearInterrupt);
  // Neither of the two clears adds to the count: the first follows a read that showed done, and
  // the second finds nothing left to clear.
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Input).unseenCompletionsCleared, 1u);
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Input).completed, 2u);
}

TEST_F(BoardDma, OutputTransferMovesHostDataToTheBoard) {
  std::copy(hostPattern.begin(), hostPattern.end(), dma.buffer.begin());
  Program(kOutput, 0x70001000, OneBufferDma::kBase, hostPattern.size());
  Start(kOutput);
  EXPECT_EQ(Command(kOutput) & kDmaDone, 0);
  EXPECT_EQ(Command(kOutput) & kDmaDone, kDmaDone);
  EXPECT_TRUE(Active(kOutput));
  const auto onBoard = Window2(0x1000, hostPattern.size() + 1);
  EXPECT_TRUE(std::equal(hostPattern.begin(), hostPattern.end(), onBoard.begin()));
  EXPECT_EQ(onBoard.back(), 0);  // nothing past the length
}

// Transfers that cannot be done move nothing, still end with done and the
// channel interrupt (so the driver's cycle goes on), and count as failed.
TEST_F(BoardDma, RefusedTransfersChangeNothingAndStillComplete) {
  struct Case {
    const char* name;
    const Channel* channel;
    std::uint32_t local;
    std::uint32_t host;
    std::uint32_t length;
    bool failed;
  };
  // Host base + 2000 leaves 48 of 2048 bytes, fewer than the 64 asked for. 0x7000FFF0 + 32 ends 16
  // bytes beyond offset 0x10000. 0x70001000 + 0xFFFFFFFF wraps in 32 bits to 0x70000FFF, which an
  // end check without wider arithmetic would accept. Length 0 succeeds even with an unknown host
  // address.
  const std::vector<Case> cases{
      {"input to an unknown bus address", &kInput, 0x70000000, 0x20000000, 64, true},
      {"output from an unknown bus address", &kOutput, 0x70001000, 0x20000000, 64, true},
      {"input running past the host buffer", &kInput, 0x70000000, OneBufferDma::kBase + 2000, 64, true},
      {"output running past window 2", &kOutput, 0x7000FFF0, OneBufferDma::kBase, 32, true},
      {"output below the local bus base", &kOutput, 0x6FFFFFF0, OneBufferDma::kBase, 32, true},
      {"output with a wrapping length", &kOutput, 0x70001000, OneBufferDma::kBase, 0xFFFFFFFF, true},
      {"length 0", &kOutput, 0x70001000, 0x20000000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 0xEE fill exposes a partial move either way: an input would overwrite it, and an output
    // would carry it into board memory that must stay zero.
    dma.buffer.assign(OneBufferDma::kSize, 0xEE);
    dma.calls = 0;
    // The cases share one board and its counters run on, so each case compares differences.
    const DmaStatistics before = board.DmaChannelStatistics(c.channel->id);
    Program(*c.channel, c.local, c.host, c.length);
    Start(*c.channel);
    EXPECT_EQ(Command(*c.channel) & kDmaDone, 0);
    EXPECT_EQ(Command(*c.channel) & kDmaDone, kDmaDone);
    EXPECT_TRUE(Active(*c.channel));
    const DmaStatistics after = board.DmaChannelStatistics(c.channel->id);
    EXPECT_EQ(after.failed - before.failed, c.failed ? 1u : 0u);
    EXPECT_EQ(after.completed - before.completed, c.failed ? 0u : 1u);
    EXPECT_EQ(dma.buffer, std::vector<std::uint8_t>(OneBufferDma::kSize, 0xEE));
    // These are the last 16 bytes of the window, which the overrunning output would reach before
    // leaving it, and then the start of the other outputs' target.
    EXPECT_EQ(Window2(0xFFF0, 16), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(Window2(0x1000, 64), std::vector<std::uint8_t>(64, 0));
    if (c.length == 0) {
      EXPECT_EQ(dma.calls, 0);
    }
    // Clear the interrupt for the next case.
    board.Write8(kBridgeWindow, c.channel->command, kDmaEnabled | kDmaClearInterrupt);
  }
}

TEST_F(BoardDma, WithoutADmaPortATransferFails) {
  // Replaces the fixture's port with none. The programmed range is one the port would accept, so
  // the missing port is the only reason to fail.
  board.Attach(&line, nullptr);
  Program(kInput, 0x70000000, OneBufferDma::kBase, 16);
  Start(kInput);
  board.ServeDma();
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Input).failed, 1u);
  EXPECT_EQ(dma.calls, 0);
}

TEST_F(BoardDma, StartIsIgnoredWhenDisabledOrAlreadyRunning) {
  Program(kInput, 0x70000000, OneBufferDma::kBase, 16);
  // The channel stays idle, so the next read shows done at once instead of a running state.
  board.Write8(kBridgeWindow, kInputDmaCommand, kDmaStart);  // not enabled
  EXPECT_EQ(Command(kInput), kDmaDone);
  EXPECT_EQ(dma.calls, 0);

  Start(kInput);
  // A second start during a transfer must not move the data again, hence the single port call.
  board.Write8(kBridgeWindow, kInputDmaCommand, kDmaEnabled | kDmaStart);
  EXPECT_EQ(dma.calls, 1);
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Input).completed, 1u);
}

TEST_F(BoardDma, AbortEndsARunningTransferWithoutAnInterrupt) {
  Program(kOutput, 0x70001000, OneBufferDma::kBase, 16);
  Start(kOutput);
  // Done shows on the very next read, without the one running read that a normal ending has.
  board.Write8(kBridgeWindow, kOutputDmaCommand, kDmaEnabled | kDmaAbort | kDmaClearInterrupt);
  EXPECT_EQ(Command(kOutput), kDmaEnabled | kDmaDone);
  EXPECT_FALSE(Active(kOutput));
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Output).aborted, 1u);
  // Aborting an idle channel changes nothing.
  board.Write8(kBridgeWindow, kOutputDmaCommand, kDmaEnabled | kDmaAbort);
  EXPECT_EQ(Command(kOutput), kDmaEnabled | kDmaDone);
  EXPECT_EQ(board.DmaChannelStatistics(DmaChannelId::Output).aborted, 1u);
}

TEST_F(BoardDma, TheFirmwareCanServeARunningTransfer) {
  Program(kInput, 0x70000000, OneBufferDma::kBase, 16);
  Start(kInput);
  // Completes the transfer without a read of the command byte, so the interrupt is already active
  // and the first read shows done.
  board.ServeDma();
  EXPECT_TRUE(Active(kInput));
  EXPECT_EQ(Command(kInput), kDmaEnabled | kDmaDone);
}

TEST_F(BoardDma, ChannelInterruptNeedsItsEnableAtTheEnd) {
  // Overwrites the enables set by the fixture, leaving the input channel's out.
  board.Write32(kBridgeWindow, kBridgeInterrupt, kInterruptOutputEnable | kOutputDmaInterruptEnable);
  Program(kInput, 0x70000000, OneBufferDma::kBase, 16);
  Start(kInput);
  // The value does not matter; this read is what lets the transfer end while its interrupt is
  // disabled.
  Command(kInput);
  EXPECT_FALSE(Active(kInput));
  // Enabling afterwards does not bring back a done that found it disabled.
  board.Write32(kBridgeWindow, kBridgeInterrupt, kInterruptOutputEnable | kInputDmaInterruptEnable);
  EXPECT_FALSE(Active(kInput));
  EXPECT_FALSE(board.InterruptLineAsserted());
}

}  // namespace
}  // namespace sim
