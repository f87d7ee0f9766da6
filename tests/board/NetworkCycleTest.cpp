// A network's cycle on the board: inputs from the slaves into window 2,
// outputs from window 2 to the slaves only in OP, the board's output copy,
// the default layout with its drive model, and the cycle's period.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "BoardFakes.h"
#include "NetworkFixture.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::SteppedNetwork;
using test::WithSlaves;

// Network 0: a 16-bit input module (inputs at image 0), then a 16-bit
// output module (outputs at image 0).
BoardDescription InputAndOutputModule() {
  return WithSlaves({DefaultSlave(SlaveKind::DigitalInput16), DefaultSlave(SlaveKind::DigitalOutput16)});
}

TEST(NetworkCycle, ProcessDataMoveOnlyInTheStatesThatExchangeThem) {
  struct Case {
    std::uint8_t state;
    bool inputsMove;
    bool outputsMove;
  };
  const Bytes inputs{0xA5, 0x5A};
  const Bytes outputs{0x3C, 0xC3};
  for (const Case c : {Case{al::kInit, false, false}, Case{al::kPreOp, false, false}, Case{al::kBoot, false, false},
                       Case{al::kSafeOp, true, false}, Case{al::kOp, true, true}}) {
    SCOPED_TRACE(int{c.state});
    SteppedNetwork network(InputAndOutputModule());
    ASSERT_TRUE(network.net.RequestAlState(c.state));
    ASSERT_TRUE(network.net.SetSlaveInputs(0, 0, inputs));
    network.WriteOutputImage(0, outputs);
    network.Step();

    EXPECT_EQ(network.InputImage(0, 2), c.inputsMove ? inputs : Bytes(2, 0));
    EXPECT_EQ(network.net.SlaveOutputs(1), c.outputsMove ? outputs : Bytes(2, 0));
    // The board's copy shows what the slave really holds.
    EXPECT_EQ(network.DualPort(layout::kBoardOutputCopy, 2), network.net.SlaveOutputs(1));
  }
}

TEST(NetworkCycle, OutputsFollowTheImageEveryCycleAndStopWhenTheNetworkLeavesOp) {
  SteppedNetwork network(InputAndOutputModule());
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  for (const std::uint8_t value : {0x01, 0x02, 0x03}) {
    network.WriteOutputImage(0, Bytes{value, value});
    network.Step();
    EXPECT_EQ(network.net.SlaveOutputs(1), (Bytes{value, value}));
  }
  ASSERT_TRUE(network.net.RequestAlState(al::kSafeOp));
  network.WriteOutputImage(0, Bytes{0xEE, 0xEE});
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(1), (Bytes{0x03, 0x03})) << "outside OP the slave keeps its last outputs";
}

TEST(NetworkCycle, ASlaveRefusingOpHoldsTheNetworkBackAndGetsNoOutputs) {
  SteppedNetwork network(InputAndOutputModule());
  ASSERT_TRUE(network.net.RefuseState(1, al::kOp, 0x001D));
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  EXPECT_EQ(network.net.NetworkState(), al::kSafeOp);
  ASSERT_TRUE(network.net.SetSlaveInputs(0, 0, Bytes{0x77, 0x88}));
  network.WriteOutputImage(0, Bytes{0x12, 0x34});
  network.Step();
  EXPECT_EQ(network.InputImage(0, 2), (Bytes{0x77, 0x88})) << "inputs still flow in SAFE-OP";
  EXPECT_EQ(network.net.SlaveOutputs(1), Bytes(2, 0));
}

TEST(NetworkCycle, AbsentSlaveExchangesNothing) {
  SteppedNetwork network(InputAndOutputModule());
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  ASSERT_TRUE(network.net.SetSlaveInputs(0, 0, Bytes{0x01, 0x02}));
  network.Step();
  ASSERT_TRUE(network.net.SetSlavePresent(0, false));
  ASSERT_TRUE(network.net.SetSlaveInputs(0, 0, Bytes{0x03, 0x04}));
  network.Step();
  EXPECT_EQ(network.InputImage(0, 2), (Bytes{0x01, 0x02})) << "the image keeps the last inputs it had";
}

TEST(NetworkCycle, DefaultBoardLaysOutItsSlavesInLineOrderAndItsDrivesFollowTheirTargets) {
  SteppedNetwork network(DefaultBoardDescription());
  struct Expected {
    std::uint32_t output;
    std::uint16_t outputLength;
    std::uint32_t input;
    std::uint16_t inputLength;
  };
  // Two-axis drive, one-axis drive, digital inputs, digital outputs, analog inputs, analog outputs.
  const std::vector<Expected> expected{{0, 20, 10000, 20}, {20, 10, 10020, 10}, {0, 0, 10030, 2},
                                       {30, 2, 0, 0},      {0, 0, 10032, 8},    {32, 4, 0, 0}};
  const auto& slaves = network.board.Hardware().Description().networks[0].slaves;
  ASSERT_EQ(slaves.size(), expected.size());
  for (std::size_t i = 0; i < slaves.size(); ++i) {
    SCOPED_TRACE(i);
    Expected found{};
    for (const FmmuMapping& mapping : slaves[i].mappings) {
      if (mapping.direction == FmmuMapping::Direction::Output) {
        found.output = mapping.logicalAddress;
        found.outputLength = mapping.length;
      } else {
        found.input = mapping.logicalAddress;
        found.inputLength = mapping.length;
      }
    }
    EXPECT_EQ(found.output, expected[i].output);
    EXPECT_EQ(found.outputLength, expected[i].outputLength);
    EXPECT_EQ(found.input, expected[i].input);
    EXPECT_EQ(found.inputLength, expected[i].inputLength);
  }

  // Axis 1 of the two-axis drive, driven through its outputs (no firmware
  // axis drives it without a configuration): the control words of the CiA
  // 402 state machine to operation enabled, target position 0x01020304; the
  // drive reports its status word and, once its position loop settled on
  // the step, stands on the target.
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  for (const std::uint8_t controlWord : {0x06, 0x07, 0x0F}) {
    network.WriteOutputImage(10, Bytes{controlWord, 0x00, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A});
    network.Step();
  }
  network.Step(20);
  EXPECT_EQ(network.InputImage(10, 10), (Bytes{0x37, 0x02, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}))
      << "operation enabled, on target, standing";
  EXPECT_EQ(network.InputImage(2, 8), Bytes(8, 0)) << "axis 0 was told nothing";
  EXPECT_EQ(network.InputImage(0, 2), (Bytes{0x40, 0x02})) << "axis 0 is switch on disabled";
}

// An input image counts as missed when the next cycle writes over it before
// any transfer took it, and only while the host fetches images.
TEST(NetworkCycle, ImagesNoTransferTookBeforeTheNextCycleAreCountedAsMissed) {
  SteppedNetwork network(InputAndOutputModule());
  test::OneBufferDma dma;
  test::RecordingLine line;
  Board& bus = network.board.Hardware();
  bus.Attach(&line, &dma);
  const auto reg = [](layout::DmaRegister r) { return layout::kInputDmaBase + 4 * static_cast<std::uint32_t>(r); };
  bus.Write32(layout::kBridgeWindow, reg(layout::DmaRegister::HostAddress), test::OneBufferDma::kBase);
  bus.Write32(layout::kBridgeWindow, reg(layout::DmaRegister::LocalAddress), layout::kLocalBusBase + layout::kInputImage);
  bus.Write32(layout::kBridgeWindow, reg(layout::DmaRegister::Length), 2);
  const auto transfer = [&] {
    bus.Write8(layout::kBridgeWindow, layout::kInputDmaCommand, layout::kDmaEnabled | layout::kDmaStart);
  };
  const auto missed = [&] { return network.net.InputImagesMissed(); };

  // Not fetching: the channel off, or the network below SAFE-OP.
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  network.Step(3);
  EXPECT_EQ(missed(), 0u) << "input channel disabled";
  bus.Write8(layout::kBridgeWindow, layout::kInputDmaCommand, layout::kDmaEnabled);
  ASSERT_TRUE(network.net.RequestAlState(al::kPreOp));
  network.Step(3);
  EXPECT_EQ(missed(), 0u) << "network in PRE-OP";

  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  network.Step(3);
  EXPECT_EQ(missed(), 2u) << "the third image may still be taken";
  for (int cycle = 0; cycle < 4; ++cycle) {
    transfer();
    network.Step();  // also completes the transfer
  }
  EXPECT_EQ(missed(), 2u) << "every image was taken";
  transfer();
  network.Step(2);
  EXPECT_EQ(missed(), 3u) << "a transfer takes one image only";
  bus.Attach(nullptr, nullptr);
}

TEST(NetworkCycle, FreeRunningCyclesKeepTheNetworksCycleTime) {
  using Clock = std::chrono::steady_clock;
  BoardDescription description = DefaultBoardDescription();
  description.networks[0].cycleTime = 500us;
  SimulatedBoard board(description);
  ASSERT_TRUE(board.Network(0).RequestAlState(al::kOp));
  constexpr std::uint64_t kCycles = 400;
  const auto started = Clock::now();
  board.StartCycles();
  ASSERT_TRUE(test::MailboxDriverSide::WaitFor([&] { return board.CycleSourceOf(0).Cycles() >= kCycles; }, 10s));
  const auto elapsed = Clock::now() - started;
  board.StopCycles();
  // Never early (how late is the loaded machine's business).
  EXPECT_GE(elapsed, 500us * (kCycles - 1));
  // The processing time of the last cycle is written; the longest is at least as long.
  const std::uint32_t last = board.Hardware().Read32(layout::kDualPortWindow, layout::kProcessingTime);
  const std::uint32_t longest = board.Hardware().Read32(layout::kDualPortWindow, layout::kLongestProcessingTime);
  EXPECT_LE(last, longest);
  EXPECT_LT(longest, 500'000u);
}

}  // namespace
}  // namespace sim
