// Interrupt sources, the bridge register, acknowledges, the line and the doorbell.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "hw/Board.h"
#include "BoardFakes.h"

namespace sim {
namespace {

using namespace layout;
using test::RecordingLine;

// Checks how interrupt sources become status bits in the bridge register and a level on the line,
// and how doorbell writes reach a handler. A raised source is held by the board until it is
// acknowledged; its enable decides whether the bridge shows it, and the output enable decides
// whether the line follows. Network sources are cleared by a two-step acknowledge in their bank,
// DMA sources by the clear bit in the channel's command byte. The doorbell tests run the other
// way, from a host write to a callback made before that write returns.
constexpr std::uint32_t kEnableBoard = kInterruptOutputEnable | kBoardInterruptEnable;

// Gives the window offset of a bank register: each network has its own copy of the registers, one
// stride apart.
std::uint32_t Bank(int network, std::uint32_t reg) { return kBankBase + kBankStride * network + reg; }

// Starts with no enables set, so a test that expects the line to rise has to write the bridge
// register itself. The destructor detaches the line and port before they are destroyed.
class BoardInterrupts : public ::testing::Test {
 protected:
  BoardInterrupts() { board.Attach(&line, &dma); }
  ~BoardInterrupts() override { board.Attach(nullptr, nullptr); }

  std::uint32_t Bridge() { return board.Read32(kBridgeWindow, kBridgeInterrupt); }
  // The first write marks the sources held at that moment and the second clears just those. Both
  // are needed, in this order.
  void Acknowledge(int network) {
    board.Write8(kDualPortWindow, Bank(network, kBankAcknowledge), 1);
    board.Write8(kDualPortWindow, Bank(network, kBankAcknowledgeCommit), 1);
  }
  // Runs an empty transfer on a channel to its end, as the driver would.
  void FinishTransfer(std::uint32_t commandOffset) {
    // One write both enables and starts the channel. The read that follows reports it running and
    // lets it finish.
    board.Write8(kBridgeWindow, commandOffset, kDmaEnabled | kDmaStart);
    board.Read8(kBridgeWindow, commandOffset);
  }

  test::OneBufferDma dma;
  RecordingLine line;
  Board board{BoardDescription{}};
};

// Each case sets the enables first, then raises its sources, and compares the register, the
// board's own view of the line and the level the sink was last given.
TEST(BoardInterruptLogic, BridgeStatusAndLineFollowTheSourcesAndEnables) {
  struct Case {
    const char* name;
    std::uint32_t control;  // written to 0x68
    NetworkInterrupt network0;
    NetworkInterrupt network1;
    bool inputDone;
    bool outputDone;
    std::uint32_t status;  // expected status bits of 0x68
    bool line;
  };
  constexpr auto kNone = NetworkInterrupt{0};
  constexpr auto kCycle = NetworkInterrupt::Cycle;
  constexpr auto kAnswer = NetworkInterrupt::Answer;
  // A status bit needs its source and that source's enable; the line also needs the output enable.
  // With only the board enable set, an answer shows as active but the line stays low. With only
  // the output enable set, a cycle is held but neither shows.
  const std::vector<Case> cases{
      {"nothing enabled", 0, kCycle, kNone, false, false, 0, false},
      {"board enabled, cycle", kEnableBoard, kCycle, kNone, false, false, kBoardInterruptActive, true},
      {"board enabled, answer on 1", kEnableBoard, kNone, kAnswer, false, false,
       kBoardInterruptActive, true},
      {"input only, no output enable", kBoardInterruptEnable, kNone, kAnswer, false, false,
       kBoardInterruptActive, false},
      {"output only, no input enable", kInterruptOutputEnable, kCycle, kNone, false, false, 0, false},
      {"input DMA enabled", kInterruptOutputEnable | kInputDmaInterruptEnable, kNone, kNone, true,
       false, kInputDmaInterruptActive, true},
      {"input DMA not enabled", kEnableBoard, kNone, kNone, true, false, 0, false},
      {"output DMA enabled", kInterruptOutputEnable | kOutputDmaInterruptEnable, kNone, kNone,
       false, true, kOutputDmaInterruptActive, true},
      {"DMA active without output enable", kInputDmaInterruptEnable, kNone, kNone, true, false,
       kInputDmaInterruptActive, false},
      {"everything", kEnableBoard | kInputDmaInterruptEnable | kOutputDmaInterruptEnable, kCycle,
       kAnswer, true, true, kBridgeStatusBits, true},
  };
  test::OneBufferDma dma;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board{BoardDescription{}};
    RecordingLine caseLine;
    // Attaching reports the current level at once, so Levels() has an entry to compare even when
    // nothing changes afterwards.
    board.Attach(&caseLine, &dma);
    board.Write32(kBridgeWindow, kBridgeInterrupt, c.control);
    if (c.network0 != kNone) board.RaiseInterrupt(0, c.network0);
    if (c.network1 != kNone) board.RaiseInterrupt(1, c.network1);
    if (c.inputDone) {
      board.Write8(kBridgeWindow, kInputDmaCommand, kDmaEnabled | kDmaStart);
      board.Read8(kBridgeWindow, kInputDmaCommand);
    }
    if (c.outputDone) {
      board.Write8(kBridgeWindow, kOutputDmaCommand, kDmaEnabled | kDmaStart);
      board.Read8(kBridgeWindow, kOutputDmaCommand);
    }
    // The register reads back the enables as written, combined with the live status bits.
    EXPECT_EQ(board.Read32(kBridgeWindow, kBridgeInterrupt), c.control | c.status);
    EXPECT_EQ(board.InterruptLineAsserted(), c.line);
    EXPECT_EQ(caseLine.Levels().back(), c.line);
    // The sink is declared after the board and is destroyed first, so it must be detached before
    // the scope ends.
    board.Attach(nullptr, nullptr);
  }
}

TEST_F(BoardInterrupts, StatusBitsOfTheBridgeAreReadOnly) {
  // Writing all ones sets the enables but no status bit, and with no source held the line stays
  // low.
  board.Write32(kBridgeWindow, kBridgeInterrupt, 0xFFFFFFFF);
  EXPECT_EQ(Bridge() & kBridgeStatusBits, 0u);
  EXPECT_FALSE(board.InterruptLineAsserted());
  // Byte writes reach only their byte: enabling bit 8 through byte 1.
  board.Write32(kBridgeWindow, kBridgeInterrupt, 0);
  // Byte 1 covers bits 8 to 15, so 0x09 sets bits 8 and 11, which together are the output and
  // board enables.
  board.Write8(kBridgeWindow, kBridgeInterrupt + 1, 0x09);
  EXPECT_EQ(Bridge(), kEnableBoard);
}

TEST_F(BoardInterrupts, BankStatusShowsEachNetworksSourcesAtItsOwnBits) {
  board.RaiseInterrupt(0, NetworkInterrupt::Cycle);
  board.RaiseInterrupt(1, NetworkInterrupt::Answer);
  // Network 0 uses the low byte and network 1 the high byte. Cycle is 0x02 and Answer is 0x01, so
  // an answer on network 1 reads as 0x0100, or as 0x01 from the upper byte alone.
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(0, kBankInterruptStatus)), 0x0002);
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(1, kBankInterruptStatus)), 0x0100);
  EXPECT_EQ(board.Read8(kDualPortWindow, Bank(1, kBankInterruptStatus) + 1), 0x01);
  // The status register cannot be written.
  board.Write16(kDualPortWindow, Bank(0, kBankInterruptStatus), 0);
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(0, kBankInterruptStatus)), 0x0002);
}

TEST_F(BoardInterrupts, AcknowledgeClearsWhatWasHeldAtItsFirstStep) {
  board.Write32(kBridgeWindow, kBridgeInterrupt, kEnableBoard);
  board.RaiseInterrupt(0, NetworkInterrupt::Cycle);
  board.RaiseInterrupt(1, NetworkInterrupt::Cycle);

  // The second step alone clears nothing.
  board.Write8(kDualPortWindow, Bank(0, kBankAcknowledgeCommit), 1);
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(0, kBankInterruptStatus)), 0x0002);

  // A source raised between the two steps survives them.
  board.Write8(kDualPortWindow, Bank(0, kBankAcknowledge), 1);
  // The first step marked only Cycle. With Answer added the status is 0x0003, and the commit takes
  // away 0x0002, leaving 0x0001, so an event arriving during an acknowledge is not lost.
  board.RaiseInterrupt(0, NetworkInterrupt::Answer);
  board.Write8(kDualPortWindow, Bank(0, kBankAcknowledgeCommit), 1);
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(0, kBankInterruptStatus)), 0x0001);

  // Network 0's acknowledge leaves network 1's sources alone.
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(1, kBankInterruptStatus)), 0x0200);
  // Clears the remaining answer. The line must stay high because network 1 still holds its cycle.
  Acknowledge(0);
  EXPECT_TRUE(board.InterruptLineAsserted());
  EXPECT_NE(Bridge() & kBoardInterruptActive, 0u);
  Acknowledge(1);
  EXPECT_EQ(Bridge() & kBoardInterruptActive, 0u);
  EXPECT_FALSE(board.InterruptLineAsserted());
  // The line saw one rise and one fall, after the level given at attach.
  EXPECT_EQ(line.Levels(), (std::vector<bool>{false, true, false}));
}

TEST_F(BoardInterrupts, DisablingTheBoardLowersTheLineWhileSourcesStayHeld) {
  // Raised while disabled: the source is kept and lifts the line as soon as the enable is written.
  board.RaiseInterrupt(0, NetworkInterrupt::Cycle);
  board.Write32(kBridgeWindow, kBridgeInterrupt, kEnableBoard);
  EXPECT_TRUE(board.InterruptLineAsserted());
  board.Write32(kBridgeWindow, kBridgeInterrupt, 0);
  EXPECT_FALSE(board.InterruptLineAsserted());
  EXPECT_EQ(Bridge() & kBoardInterruptActive, 0u);
  board.Write32(kBridgeWindow, kBridgeInterrupt, kEnableBoard);
  EXPECT_TRUE(board.InterruptLineAsserted());
}

TEST_F(BoardInterrupts, ClearingTheChannelInterruptLowersTheLine) {
  board.Write32(kBridgeWindow, kBridgeInterrupt, kInterruptOutputEnable | kInputDmaInterruptEnable);
  FinishTransfer(kInputDmaCommand);
  ASSERT_TRUE(board.InterruptLineAsserted());
  // What the interrupt routine does: read, drop start and abort, set clear.
  const std::uint8_t command = board.Read8(kBridgeWindow, kInputDmaCommand);
  // Start and abort are masked out so that writing the byte back neither starts nor aborts a
  // transfer, while the enable bit is carried over.
  board.Write8(kBridgeWindow, kInputDmaCommand,
               static_cast<std::uint8_t>((command & ~(kDmaStart | kDmaAbort)) | kDmaClearInterrupt));
  EXPECT_EQ(Bridge() & kInputDmaInterruptActive, 0u);
  EXPECT_FALSE(board.InterruptLineAsserted());
  // Clearing the interrupt leaves the done bit standing.
  EXPECT_NE(board.Read8(kBridgeWindow, kInputDmaCommand) & kDmaDone, 0);
}

TEST_F(BoardInterrupts, AttachTellsTheCurrentLevelAndDetachStopsCalls) {
  board.Write32(kBridgeWindow, kBridgeInterrupt, kEnableBoard);
  board.RaiseInterrupt(0, NetworkInterrupt::Answer);
  RecordingLine other;
  // Replaces the fixture's line. The new sink is told the level is already high, so it does not
  // have to wait for a change.
  board.Attach(&other, &dma);
  EXPECT_EQ(other.Levels(), (std::vector<bool>{true}));
  board.Attach(nullptr, nullptr);
  Acknowledge(0);
  board.RaiseInterrupt(0, NetworkInterrupt::Cycle);
  // Detaching sends no closing level, and neither the acknowledge nor the new source afterwards
  // reaches the old sink.
  EXPECT_EQ(other.Levels(), (std::vector<bool>{true}));
}

TEST(BoardOneNetwork, HasNoSecondBank) {
  Board board({.networkCount = 1});
  // With one network, index 0 is the only valid one. Both 1 and -1 are refused with false and
  // leave no source behind, so the bridge reads back just the enables.
  EXPECT_FALSE(board.RaiseInterrupt(1, NetworkInterrupt::Cycle));
  EXPECT_FALSE(board.RaiseInterrupt(-1, NetworkInterrupt::Cycle));
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(1, kBankInterruptStatus)), 0);
  board.Write32(kBridgeWindow, kBridgeInterrupt, kEnableBoard);
  EXPECT_EQ(board.Read32(kBridgeWindow, kBridgeInterrupt), kEnableBoard);
}

class BoardDoorbell : public ::testing::Test {
 protected:
  BoardDoorbell() {
    // Records each ring in order with its network and bell, so tests can check the sequence as
    // well as the count.
    board.SetDoorbellHandler([this](int network, Doorbell doorbell) {
      rings.emplace_back(network, doorbell);
    });
  }
  // Writing 0 first guarantees a rising edge, even if the bell was left at 1 by an earlier pulse.
  void Pulse(int network, std::uint32_t reg) {
    board.Write16(kDualPortWindow, Bank(network, reg), 0);
    board.Write16(kDualPortWindow, Bank(network, reg), 1);
  }

  Board board{BoardDescription{}};
  std::vector<std::pair<int, Doorbell>> rings;
};

TEST_F(BoardDoorbell, RingsOncePerRisingEdgeBeforeTheWriteReturns) {
  Pulse(1, kBankDoorbell);
  ASSERT_EQ(rings, (std::vector<std::pair<int, Doorbell>>{{1, Doorbell::Command}}));
  // Holding the bell at 1 does not ring again; a new pulse does.
  board.Write16(kDualPortWindow, Bank(1, kBankDoorbell), 1);
  EXPECT_EQ(rings.size(), 1u);
  Pulse(1, kBankDoorbell);
  Pulse(0, kBankSecondDoorbell);
  EXPECT_EQ(rings, (std::vector<std::pair<int, Doorbell>>{
                       {1, Doorbell::Command}, {1, Doorbell::Command}, {0, Doorbell::Second}}));
  // The bell register keeps the last value written, and ringing does not reset it.
  EXPECT_EQ(board.Read16(kDualPortWindow, Bank(1, kBankDoorbell)), 1);
}

TEST_F(BoardDoorbell, WritesThatLeaveBitZeroDoNotRing) {
  // A bell reacts to bit 0 only. This byte write sets bit 8 and the next one sets bit 1, so bit 0
  // stays 0 throughout. The acknowledge register is not a bell at all.
  board.Write8(kDualPortWindow, Bank(0, kBankDoorbell) + 1, 0x01);  // bit 8
  board.Write16(kDualPortWindow, Bank(0, kBankDoorbell), 0x0002);
  board.Write8(kDualPortWindow, Bank(0, kBankAcknowledge), 1);
  EXPECT_TRUE(rings.empty());
}

TEST_F(BoardDoorbell, ARemovedHandlerIsNotCalled) {
  // An empty handler takes the old one's place, and a later pulse must still be accepted with
  // nobody to call.
  board.SetDoorbellHandler({});
  Pulse(0, kBankDoorbell);
  EXPECT_TRUE(rings.empty());
}

TEST(BoardOneNetwork, SecondBankDoorbellNeverRings) {
  Board board({.networkCount = 1});
  int rings = 0;
  board.SetDoorbellHandler([&](int, Doorbell) { ++rings; });
  // These two writes form a full rising edge, which would ring on a board that has the second
  // network.
  board.Write16(kDualPortWindow, Bank(1, kBankDoorbell), 0);
  board.Write16(kDualPortWindow, Bank(1, kBankDoorbell), 1);
  EXPECT_EQ(rings, 0);
}

}  // namespace
}  // namespace sim
