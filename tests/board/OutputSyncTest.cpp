// What the board tells the host about outputs: the output-synchronisation
// handshake (the board keeps a slave's outputs until the library has taken
// them over) and the output-bit events the firmware posts.

#include <gtest/gtest.h>

#include <cstdint>

#include "NetworkFixture.h"
#include "firmware/ProcessDataExchange.h"

namespace sim {
namespace {

using test::Bytes;
using test::SteppedNetwork;
using test::WithSlaves;
using namespace layout;

TEST(OutputSync, BoardKeepsTheSlavesOutputsUntilTheLibrarySynchronisedThem) {
  // Slaves 0-2 digital inputs, slave 3 the output module sharing their handshake word.
  SteppedNetwork network(WithSlaves({DefaultSlave(SlaveKind::DigitalInput16), DefaultSlave(SlaveKind::DigitalInput16),
                                     DefaultSlave(SlaveKind::DigitalInput16), DefaultSlave(SlaveKind::DigitalOutput16)}));
  auto handshake = [&](unsigned slave) { return network.DualPort(kOutputSyncHandshake + slave, 1)[0]; };
  auto writeHandshake = [&](unsigned slave, std::uint8_t value) {
    // As the driver and the library write it: a read-modify-write of the whole word.
    std::uint32_t word = network.DualPort32(kOutputSyncHandshake);
    word = (word & ~(0xFFu << (8 * slave))) | (std::uint32_t{value} << (8 * slave));
    network.WriteDualPort32(kOutputSyncHandshake, word);
  };
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  network.WriteOutputImage(0, Bytes{0x11, 0x22});
  network.Step();
  ASSERT_EQ(network.net.SlaveOutputs(3), (Bytes{0x11, 0x22}));

  // The driver zeroes the unit and requests synchronisation.
  writeHandshake(3, kSyncRequested);
  network.WriteOutputImage(0, Bytes{0x00, 0x00});
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(3), (Bytes{0x11, 0x22})) << "held: the zeroed unit does not reach the slave";
  EXPECT_EQ(network.DualPort(kBoardOutputCopy, 2), (Bytes{0x11, 0x22}));
  EXPECT_EQ(handshake(3), kSyncRequested | kSyncCopyReady);
  EXPECT_EQ(handshake(0), 0) << "the neighbours' bytes stay as they were";

  // An update lost to a concurrent whole-word write is repeated.
  writeHandshake(3, kSyncRequested);
  network.Step();
  EXPECT_EQ(handshake(3), kSyncRequested | kSyncCopyReady);

  // The library copies the board's outputs into its image and marks the slave synchronised.
  network.WriteOutputImage(0, network.DualPort(kBoardOutputCopy, 2));
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(3), (Bytes{0x11, 0x22}));
  writeHandshake(3, kSyncRequested | kSyncCopyReady | kSyncDone);
  network.WriteOutputImage(0, Bytes{0x33, 0x44});
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(3), (Bytes{0x33, 0x44})) << "released: the host's outputs flow again";
  EXPECT_EQ(handshake(3), kSyncRequested | kSyncCopyReady | kSyncDone);
  EXPECT_EQ(network.DualPort(kBoardOutputCopy, 2), (Bytes{0x33, 0x44}));
}

// Slave 3's outputs 0x11 0x22 held for synchronisation while the driver
// zeroed its unit, then marked synchronised by the library.
class MarkedSynchronised : public ::testing::Test {
 protected:
  MarkedSynchronised()
      : network(WithSlaves({DefaultSlave(SlaveKind::DigitalInput16), DefaultSlave(SlaveKind::DigitalInput16),
                            DefaultSlave(SlaveKind::DigitalInput16), DefaultSlave(SlaveKind::DigitalOutput16)})) {}
  void SetUp() override {
    ASSERT_TRUE(network.net.RequestAlState(al::kOp));
    network.WriteOutputImage(0, Bytes{0x11, 0x22});
    network.Step();
    WriteHandshake(kSyncRequested);
    network.WriteOutputImage(0, Bytes{0x00, 0x00});
    network.Step();
    ASSERT_EQ(network.net.SlaveOutputs(3), kHeld);
    // The mark comes before a transfer carries the library's copy.
    WriteHandshake(kSyncRequested | kSyncCopyReady | kSyncDone);
  }
  void WriteHandshake(std::uint8_t value) {
    std::uint32_t word = network.DualPort32(kOutputSyncHandshake);
    word = (word & ~(0xFFu << 24)) | (std::uint32_t{value} << 24);
    network.WriteDualPort32(kOutputSyncHandshake, word);
  }
  const Bytes kHeld{0x11, 0x22};
  SteppedNetwork network;
};

TEST_F(MarkedSynchronised, AnImageFromBeforeTheLibrarysCopyDoesNotReachTheSlave) {
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(3), kHeld) << "the image still carries the zeroed unit";
  network.WriteOutputImage(0, kHeld);  // the copy arrives
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(3), kHeld);
  network.WriteOutputImage(0, Bytes{0x00, 0x00});  // zeros the application writes now
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(3), (Bytes{0x00, 0x00})) << "released: the host's outputs flow again";
}

TEST_F(MarkedSynchronised, AnImageThatNeverCatchesUpIsTakenAfterAFewCycles) {
  for (int cycle = 0; cycle < ProcessDataExchange::kCatchUpCycles; ++cycle) {
    network.Step();
    ASSERT_EQ(network.net.SlaveOutputs(3), kHeld) << "cycle " << cycle;
  }
  network.Step();
  EXPECT_EQ(network.net.SlaveOutputs(3), (Bytes{0x00, 0x00}));
}

TEST(OutputBitEvents, ArePostedOneAtATimeInTheOrderTheyCame) {
  SteppedNetwork network(DefaultBoardDescription());
  auto flagSet = [&] { return (network.DualPort32(kOutputBitEventFlag) & 1) != 0; };
  ASSERT_TRUE(network.net.PostOutputBitEvent({.byte = 2047, .bit = 7, .value = 1}));
  ASSERT_TRUE(network.net.PostOutputBitEvent({.byte = 30, .bit = 2, .value = 0}));
  EXPECT_FALSE(flagSet()) << "posted with the next cycle";

  network.Step();
  ASSERT_TRUE(flagSet());
  EXPECT_EQ(network.DualPort32(kOutputBitEventAddress), 2047u | (7u << 16));
  EXPECT_EQ(network.DualPort32(kOutputBitEventValue), 1u);
  network.Step();
  EXPECT_EQ(network.DualPort32(kOutputBitEventAddress), 2047u | (7u << 16)) << "waits until the driver took it";

  network.WriteDualPort32(kOutputBitEventFlag, 0);
  network.Step();
  ASSERT_TRUE(flagSet());
  EXPECT_EQ(network.DualPort32(kOutputBitEventAddress), 30u | (2u << 16));
  EXPECT_EQ(network.DualPort32(kOutputBitEventValue), 0u);
  EXPECT_EQ(network.net.OutputBitEventsWaiting(), 0u);
}

TEST(OutputBitEvents, UnencodableEventsAndAFullQueueAreRefused) {
  SteppedNetwork network(DefaultBoardDescription());
  EXPECT_FALSE(network.net.PostOutputBitEvent({.byte = 0x4000, .bit = 0, .value = 1}));
  for (std::size_t i = 0; i < OutputBitEvents::kMaxWaiting; ++i) {
    ASSERT_TRUE(network.net.PostOutputBitEvent({.byte = 1, .bit = 1, .value = 1}));
  }
  EXPECT_FALSE(network.net.PostOutputBitEvent({.byte = 1, .bit = 1, .value = 1}));
  EXPECT_EQ(network.net.OutputBitEventsWaiting(), OutputBitEvents::kMaxWaiting);
}

}  // namespace
}  // namespace sim
