// The distributed clocks of a virtual network, as the master sees them
// through raw datagrams: receive times latched where the frame passed, in
// the slaves' own clocks, along lines, junctions, reverse-connected slaves
// and a redundancy cable; closed ports; the clock registers and the system
// times they make; the board's side of the set-up (command 27); the
// cabling a description may give.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandClient.h"
#include "NetworkFixture.h"
#include "firmware/BoardResults.h"
#include "firmware/DcSetupPhase.h"
#include "firmware/NetworkCommands.h"
#include "firmware/RawDatagram.h"
#include "hw/BoardLayout.h"

namespace sim {
namespace {

using test::Bytes;
using test::CommandClient;
using test::SteppedNetwork;

constexpr std::uint32_t kForward = 300;  // the network's forward delay in these tests

SlaveDescription Slave(std::int64_t clock, std::optional<std::uint32_t> cable = std::nullopt) {
  SlaveDescription slave = DefaultSlave(SlaveKind::DigitalInput16);
  slave.clockOffsetNs = clock;
  slave.cableDelayNs = cable;
  return slave;
}

BoardDescription Network(std::vector<SlaveDescription> slaves,
                         std::optional<PortRef> redundancy = std::nullopt) {
  BoardDescription description = test::WithSlaves(std::move(slaves));
  description.networks[0].forwardDelayNs = kForward;
  description.networks[0].cableDelayNs = 25;
  description.networks[0].redundancy = redundancy;
  return description;
}

// A line: A (clock +1000), B (-2000, cable 40), C (+5000000, cable 70).
BoardDescription Line() { return Network({Slave(1000), Slave(-2000, 40), Slave(5'000'000, 70)}); }

class Clocks : public ::testing::Test {
 protected:
  void Start(const BoardDescription& description) { network = std::make_unique<SteppedNetwork>(description); }

  test::Reply Datagram(std::uint16_t cmd, std::uint16_t adp, std::uint16_t ado, Bytes data) {
    const RawDatagramHeader header{cmd, adp, ado, static_cast<std::uint16_t>(data.size()), 1000};
    Bytes payload = test::BytesOf(header);
    payload.insert(payload.end(), data.begin(), data.end());
    return client().Send(command::kRawDatagram, vexo::kDspTargetNet, payload);
  }
  void Latch() { ASSERT_EQ(Datagram(ecat::BWR, 0, 0x0900, Bytes(4, 0)).result, 0); }
  Bytes Read(std::size_t position, std::uint16_t address, std::size_t length) {
    const test::Reply reply = Datagram(ecat::APRD, static_cast<std::uint16_t>(0u - position), address, Bytes(length, 0));
    EXPECT_EQ(reply.result, 0);
    return reply.data.size() < 12 ? Bytes(length, 0) : Bytes(reply.data.begin() + 12, reply.data.end());
  }
  void Write(std::size_t position, std::uint16_t address, const Bytes& data) {
    ASSERT_EQ(Datagram(ecat::APWR, static_cast<std::uint16_t>(0u - position), address, data).result, 0);
  }
  static std::uint64_t Le(const Bytes& bytes, std::size_t offset, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;) value = (value << 8) | bytes.at(offset + i);
    return value;
  }
  static Bytes LeBytes(std::uint64_t value, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
  }
  // The receive times of the slave's four ports.
  std::vector<std::uint32_t> Times(std::size_t position) {
    const Bytes bytes = Read(position, 0x0900, 16);
    std::vector<std::uint32_t> times;
    for (std::size_t port = 0; port < 4; ++port) times.push_back(static_cast<std::uint32_t>(Le(bytes, 4 * port, 4)));
    return times;
  }
  std::int64_t Now() {
    return network->net.Inspect([](NetworkView view) { return view.network.Now(); });
  }
  CommandClient& client() {
    if (!client_) client_.emplace(network->driver);
    return *client_;
  }

  std::unique_ptr<SteppedNetwork> network;
  std::optional<CommandClient> client_;
};

TEST_F(Clocks, ReceiveTimesFollowTheFrameAlongALineInEachSlavesClock) {
  Start(Line());
  Latch();
  const std::int64_t latched = Now();
  const auto a = Times(0), b = Times(1), c = Times(2);
  // The frame reaches A (cable 25), goes on to B (forward 300, cable 40) and
  // C (cable 70), turns round there and comes back the same way.
  EXPECT_EQ(a[0], static_cast<std::uint32_t>(latched + 25 + 1000));
  EXPECT_EQ(b[0], static_cast<std::uint32_t>(latched + 25 + 340 - 2000));
  EXPECT_EQ(c[0], static_cast<std::uint32_t>(latched + 25 + 340 + 370 + 5'000'000));
  EXPECT_EQ(b[1] - b[0], 2 * kForward + 2 * 70) << "out to C, round, back";
  EXPECT_EQ(a[1] - a[0], 4 * kForward + 2 * 40 + 2 * 70);
  EXPECT_EQ(c[1], 0u) << "the end of the line: nothing came back through port 1";
  EXPECT_EQ(a[2] | a[3], 0u) << "ports the controller lacks";
  EXPECT_EQ(Le(Read(2, 0x0918, 8), 0, 8), static_cast<std::uint64_t>(latched + 25 + 710 + 5'000'000))
      << "the processing unit's time: when the frame came in";

  const auto truth = network->net.Inspect([](NetworkView view) { return view.network.PropagationDelays(); });
  EXPECT_EQ(truth, (std::vector<std::optional<std::int64_t>>{0, 340, 710}));

  // Reads between two latches are frames too: every time moves on by the
  // same amount, the differences stay.
  Latch();
  const std::int64_t later = Now() - latched;
  ASSERT_GT(later, 0);
  const auto b2 = Times(1);
  EXPECT_EQ(b2[0] - b[0], static_cast<std::uint32_t>(later));
  EXPECT_EQ(b2[1] - b2[0], b[1] - b[0]);
  EXPECT_EQ(Times(2)[1], 0u);
}

TEST_F(Clocks, OnlyWhatTheFrameReachesIsLatchedAndOnlyWhereAWriteAsked) {
  Start(Line());
  Latch();
  const auto a = Times(0), b = Times(1), c = Times(2);
  // B's port 1 closed for good: the frame turns round at B.
  Write(1, 0x0101, Bytes{0x0C});
  Latch();
  const auto a2 = Times(0), b2 = Times(1), c2 = Times(2);
  EXPECT_NE(b2[0], b[0]);
  EXPECT_EQ(b2[1], b[1]) << "a closed port keeps its time";
  EXPECT_EQ(c2, c) << "C is not reached by the frame";
  EXPECT_EQ(a2[1] - a2[0], 2 * kForward + 2 * 40) << "out to B, round at B, back";
  // A position-addressed write latches that slave only.
  Write(1, 0x0101, Bytes{0x00});
  ASSERT_EQ(Datagram(ecat::APWR, 0xFFFF, 0x0900, Bytes(4, 0)).result, 0);
  EXPECT_NE(Times(1)[1], b2[1]);
  EXPECT_EQ(Times(0), a2);
  EXPECT_EQ(Times(2), c2);
}

TEST_F(Clocks, AJunctionSendsTheFrameThroughItsPortsInProcessingOrder) {
  // J has four ports: X hangs on port 3, Y on port 1, Z on port 2; each
  // branch is one slave, so the frame reaches them in the order X, Y, Z.
  SlaveDescription junction = Slave(0);
  junction.ports = 4;
  SlaveDescription x = Slave(0, 10), y = Slave(0, 20), z = Slave(0, 30);
  z.stationAddress = 0x1003;
  x.from = PortRef{0, 3};
  y.from = PortRef{0, 1};
  z.from = PortRef{0, 2};
  Start(Network({junction, x, y, z}));
  Latch();
  const auto j = Times(0);
  EXPECT_EQ(j[3] - j[0], 2 * kForward + 2 * 10);
  EXPECT_EQ(j[1] - j[3], 2 * kForward + 2 * 20);
  EXPECT_EQ(j[2] - j[1], 2 * kForward + 2 * 30);
  const auto truth = network->net.Inspect([](NetworkView view) { return view.network.PropagationDelays(); });
  EXPECT_EQ(truth, (std::vector<std::optional<std::int64_t>>{0, 310, 2 * 310 + 320, 2 * 310 + 2 * 320 + 330}));
  EXPECT_EQ(Le(Read(0, 0x0006, 2), 1, 1), 0xFFu) << "four MII ports in the descriptor";
  EXPECT_EQ(Le(Read(1, 0x0006, 2), 1, 1), 0x0Fu);

  // The branch on port 1 loses its cable: Y is gone, Z moves up a position.
  ASSERT_TRUE(network->net.SetSlaveLink(0, 1, false));
  EXPECT_FALSE(network->net.SetSlaveLink(1, 1, false)) << "X has no cable at port 1";
  EXPECT_EQ(network->net.Inspect([](NetworkView view) { return view.network.PresentCount(); }), 3u);
  EXPECT_EQ(Le(Read(2, 0x0010, 2), 0, 2), 0x1003u) << "Z at position 2";
  Latch();
  const auto j2 = Times(0);
  EXPECT_EQ(j2[2] - j2[3], 2 * kForward + 2 * 30) << "port 1 closed by the lost link: from X straight to Z";
}

TEST_F(Clocks, AReverseConnectedSlaveSeesTheFrameFirstOnItsEntryPort) {
  // B's master-side cable enters port 1; C hangs on B's port 0.
  SlaveDescription b = Slave(0, 40);
  b.inPort = 1;
  Start(Network({Slave(0), b, Slave(0, 70)}));
  const auto wired = network->net.Inspect([](NetworkView view) { return view.network.Topology().Slave(2).parent; });
  EXPECT_EQ(wired, std::optional<std::size_t>(1));
  Latch();
  const auto times = Times(1);
  EXPECT_EQ(times[0] - times[1], kForward + 2 * 70 + kForward) << "entered at port 1, out of port 0 to C and back";
  const auto truth = network->net.Inspect([](NetworkView view) { return view.network.PropagationDelays(); });
  EXPECT_EQ(truth, (std::vector<std::optional<std::int64_t>>{0, 340, 710}));
}

TEST_F(Clocks, AFrameThatLeavesThroughTheRedundancyCableNeverComesBack) {
  Start(Network({Slave(0), Slave(0), Slave(0)}, PortRef{2, 1}));
  EXPECT_EQ(Le(Read(2, 0x0110, 2), 0, 2) & 0x0C20, 0x0820u) << "port 1 of C has a link and is open";
  Latch();
  const auto a = Times(0), c = Times(2);
  EXPECT_EQ(a[1], 0u) << "the frame left the network at C";
  EXPECT_EQ(c[1], 0u);
  // Closing C's redundancy port turns the frame round at C again.
  Write(2, 0x0101, Bytes{0x0C});
  Latch();
  EXPECT_EQ(Times(0)[1] - Times(0)[0], 4 * kForward + 4 * 25);
  EXPECT_EQ(Times(2)[1], 0u);
}

TEST_F(Clocks, ClockRegistersMakeTheSystemTime) {
  SlaveDescription narrow = Slave(-7000);
  narrow.dc = DcKind::Bits32;
  SlaveDescription none = Slave(0);
  none.dc = DcKind::None;
  Start(Network({Slave(4'000'000'000'000), narrow, none}));
  EXPECT_EQ(Le(Read(0, 0x0008, 2), 0, 2) & 0x000C, 0x000Cu);
  EXPECT_EQ(Le(Read(1, 0x0008, 2), 0, 2) & 0x000C, 0x0004u);
  EXPECT_EQ(Le(Read(2, 0x0008, 2), 0, 2) & 0x000C, 0x0000u);

  // Offsets and delays are stored; a 32-bit clock has no upper halves; a
  // controller without a clock has none of it.
  for (std::size_t position = 0; position < 3; ++position) {
    Write(position, 0x0920, LeBytes(0x1122334455667788u, 8));
    Write(position, 0x0928, LeBytes(500, 4));
    Write(position, 0x0910, LeBytes(0xFFFFFFFFFFFFFFFFu, 8));
  }
  EXPECT_EQ(Le(Read(0, 0x0920, 8), 0, 8), 0x1122334455667788u);
  EXPECT_EQ(Le(Read(1, 0x0920, 8), 0, 8), 0x55667788u);
  EXPECT_EQ(Le(Read(1, 0x0928, 4), 0, 4), 500u);
  EXPECT_EQ(Le(Read(2, 0x0920, 16), 0, 8), 0u);
  EXPECT_EQ(Le(Read(2, 0x0928, 4), 0, 4), 0u);

  // The reference (the first clock) shows local + offset; every other clock
  // adds its delay, cut to its width.
  Write(0, 0x0920, LeBytes(0, 8));
  Write(1, 0x0920, LeBytes(0xFFFFFF00u, 4));
  const std::int64_t ns = 123'456'789;
  const auto shown = network->net.Inspect([&](NetworkView view) {
    return std::vector{view.network.SystemTime(0, ns), view.network.SystemTime(1, ns), view.network.SystemTime(2, ns)};
  });
  EXPECT_EQ(shown[0], std::optional<std::uint64_t>(ns + 4'000'000'000'000));
  EXPECT_EQ(shown[1], std::optional<std::uint64_t>((ns - 7000 + 0xFFFFFF00u + 500) & 0xFFFFFFFFu));
  EXPECT_EQ(shown[2], std::nullopt);
  // Register 0x0910 reads the system time as the reading frame passes.
  const Bytes time = Read(1, 0x0910, 8);
  const std::int64_t passed = Now() + 25 + kForward + 25;
  EXPECT_EQ(Le(time, 0, 8), static_cast<std::uint64_t>((passed - 7000 + 0xFFFFFF00u + 500) & 0xFFFFFFFFu));

  // Without a clock the ports still latch their receive times.
  Latch();
  EXPECT_NE(Times(2)[0], 0u);
}

TEST_F(Clocks, TheBoardTakesTheSetUpStepsInTheirOrder) {
  Start(Network({Slave(0), Slave(0), Slave(0)}));
  const auto step = [&](std::uint8_t which, std::int32_t count) {
    DcStepPacket packet{};
    packet.step = which;
    packet.slaveCount = count;
    const test::Reply reply = client().SendRecord(command::kDcStep, vexo::kDspTargetNet, packet);
    EXPECT_EQ(reply.result, 0);
    return test::RecordOf<DcStepPacket>(reply.data).answer != 0;
  };
  const auto ready = [&] { return (network->DualPort32(layout::kNetworkState) & layout::kDcReadyBit) != 0; };
  struct Case {
    std::uint8_t step;
    std::int32_t count;
    bool accepted;
    bool readyAfter;
  };
  const Case cases[] = {
      {dcstep::kHold, 3, false, false},       // no phase open
      {dcstep::kEndSuccess, 3, false, false},
      {dcstep::kBegin, 2, false, false},      // not the slaves present
      {dcstep::kBegin, 3, true, false},
      {dcstep::kHold, 3, true, false},
      {7, 3, false, false},                   // no such step
      {dcstep::kEndSuccess, 3, true, true},   // ready from now on
      {dcstep::kHold, 3, false, true},
      {dcstep::kBegin, 3, true, false},       // a new set-up drops ready
      {dcstep::kEndFailure, 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << int{c.step} << " count " << c.count);
    EXPECT_EQ(step(c.step, c.count), c.accepted);
    EXPECT_EQ(ready(), c.readyAfter);
  }
  network->net.RefuseDcStep(dcstep::kEndSuccess);
  EXPECT_TRUE(step(dcstep::kBegin, 3));
  EXPECT_FALSE(step(dcstep::kEndSuccess, 3)) << "refused as the test asked";
  EXPECT_TRUE(network->net.DcSetupOpen());
  EXPECT_TRUE(step(dcstep::kEndFailure, 3));
  EXPECT_EQ(client().Send(command::kDcStep, vexo::kDspTargetNet, Bytes(4, 0)).result, result::kBadPayload);

  // With a single slave there is nothing to set up.
  ASSERT_TRUE(network->net.SetSlavePresent(1, false));
  ASSERT_TRUE(network->net.SetSlavePresent(2, false));
  EXPECT_FALSE(step(dcstep::kBegin, 1));
}

TEST(ClockCabling, DescriptionsThatCannotBeCabledAreRefused) {
  const auto with = [](auto change) {
    BoardDescription description = test::WithSlaves({DefaultSlave(SlaveKind::DigitalInput16),
                                                     DefaultSlave(SlaveKind::DigitalInput16),
                                                     DefaultSlave(SlaveKind::DigitalInput16)});
    description.networks[0].slaves[0].ports = 4;
    change(description.networks[0]);
    return CheckBoardDescription(description);
  };
  struct Case {
    const char* name;
    std::function<void(NetworkDescription&)> change;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"from a later slave", [](NetworkDescription& n) { n.slaves[1].from = PortRef{2, 1}; }, "not listed before it"},
      {"from a port taken", [](NetworkDescription& n) { n.slaves[2].from = PortRef{0, 0}; }, "which is taken"},
      {"from a port lacking", [](NetworkDescription& n) { n.slaves[2].from = PortRef{1, 3}; }, "which that slave lacks"},
      {"out of frame order",
       [](NetworkDescription& n) {
         n.slaves[1].from = PortRef{0, 1};
         n.slaves[2].from = PortRef{0, 3};
       },
       "list the slaves in the order the frame reaches them"},
      {"entry port lacking", [](NetworkDescription& n) { n.slaves[1].inPort = 2; }, "lacks"},
      {"five ports", [](NetworkDescription& n) { n.slaves[1].ports = 5; }, "2 to 4 ports"},
      {"first slave from a slave", [](NetworkDescription& n) { n.slaves[0].from = PortRef{1, 1}; }, "cabled to the board"},
      {"redundancy on a taken port", [](NetworkDescription& n) { n.redundancy = PortRef{1, 0}; }, "not free"},
      {"redundancy from nowhere", [](NetworkDescription& n) { n.redundancy = PortRef{3, 1}; }, "not there"},
      {"SYNC without a clock",
       [](NetworkDescription& n) {
         n.slaves[1].dc = DcKind::None;
         n.slaves[1].dcSync = true;
       },
       "needs a distributed clock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fault = with(c.change);
    ASSERT_TRUE(fault.has_value());
    EXPECT_NE(fault->find(c.says), std::string::npos) << *fault;
  }
  EXPECT_FALSE(with([](NetworkDescription& n) {
    n.slaves[1].from = PortRef{0, 3};
    n.slaves[2].from = PortRef{0, 1};
    n.redundancy = PortRef{2, 1};
  })) << "a junction with branches listed in processing order, and a ring";
}

}  // namespace
}  // namespace sim
