// Raw datagrams (command 24) of every kind over the virtual slaves' memory:
// addressing by position, station address, broadcast and logical address,
// reads, writes, read-writes carrying the caller's data, read-multiple-
// writes, and the datagrams no slave answers.

#include <gtest/gtest.h>

#include <cstring>

#include "slaves/AlState.h"
#include "firmware/BoardResults.h"
#include "CommandClient.h"
#include "firmware/NetworkCommands.h"
#include "NetworkFixture.h"
#include "firmware/RawDatagram.h"

namespace sim {
namespace {

using test::Bytes;
using test::CommandClient;
using test::SteppedNetwork;

// Sends raw datagrams to four simulated slaves and checks both the returned data and what the
// slaves' memory holds afterwards. The fixture gives each slave its own scratch value, Send puts
// the datagram header in front of the data, and Data strips it from the reply. Scratch and
// SetScratch reach the same register directly, past the mailbox, so a datagram's effect is checked
// without relying on another datagram. Some tests build on the values an earlier datagram left, so
// the order of their sends matters.
constexpr std::uint16_t kScratch = 0x0F80;  // a register nothing else uses

// Four digital-output modules with station addresses 0x1001-0x1004.
BoardDescription FourSlaves() {
  BoardDescription description;
  description.networkCount = 1;
  for (std::uint16_t i = 0; i < 4; ++i) {
    SlaveDescription slave = DefaultSlave(SlaveKind::DigitalOutput16);
    slave.stationAddress = static_cast<std::uint16_t>(0x1001 + i);
    description.networks[0].slaves.push_back(slave);
  }
  // Slave 1 becomes an input module so that the logical datagrams have inputs to read between the
  // output modules.
  description.networks[0].slaves[1].kind = SlaveKind::DigitalInput16;
  return description;
}

class RawDatagrams : public ::testing::Test {
 protected:
  RawDatagrams() {
    // The values are 0x0011, 0x0022, 0x0044 and 0x0088. They share no bits, so an OR of several
    // tells exactly which slaves took part.
    for (std::size_t slave = 0; slave < 4; ++slave) SetScratch(slave, static_cast<std::uint16_t>(0x0011 << slave));
  }
  test::Reply Send(std::uint16_t cmd, std::uint16_t adp, std::uint16_t ado, Bytes data) {
    // The length field always matches the data here; the tests that need a false length build the
    // payload themselves.
    const RawDatagramHeader header{cmd, adp, ado, static_cast<std::uint16_t>(data.size()), 1000};
    Bytes payload = test::BytesOf(header);
    payload.insert(payload.end(), data.begin(), data.end());
    return client.Send(command::kRawDatagram, vexo::kDspTargetNet, payload);
  }
  // The data the answer brought back.
  static Bytes Data(const test::Reply& reply) {
    // The reply repeats the 12-byte header before the data. A refusal brings no data, and anything
    // shorter than the header gives an empty result instead of iterators past the end.
    return reply.data.size() < 12 ? Bytes{} : Bytes(reply.data.begin() + 12, reply.data.end());
  }
  std::uint16_t Scratch(std::size_t slave) { return *network.net.SlaveRegister16(slave, kScratch); }
  void SetScratch(std::size_t slave, std::uint16_t value) {
    network.net.Serve([&](NetworkModel model) {
      model.network.Slave(slave).SetRegister16(kScratch, value);
      return 0;
    });
  }
  // EtherCAT registers are little-endian, so the low byte goes first.
  static Bytes Word(std::uint16_t value) { return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}; }

  // The network must be declared before the client, which is constructed from its driver.
  SteppedNetwork network{FourSlaves()};
  CommandClient client{network.driver};
};

TEST_F(RawDatagrams, AddressedReadsWritesAndReadWrites) {
  struct Case {
    const char* name;
    std::uint16_t cmd, adp;
    std::size_t slave;
    bool reads, writes;
  };
  // Position addresses are negative: each slave adds one as the datagram passes, and the one that
  // receives 0 is addressed. 0xFFFE is -2 and reaches position 2; 0xFFFD reaches position 3.
  const Case cases[] = {
      {"APRD position 2", ecat::APRD, 0xFFFE, 2, true, false},
      {"APWR position 0", ecat::APWR, 0x0000, 0, false, true},
      {"APRW position 3", ecat::APRW, 0xFFFD, 3, true, true},
      {"FPRD 0x1002", ecat::FPRD, 0x1002, 1, true, false},
      {"FPWR 0x1004", ecat::FPWR, 0x1004, 3, false, true},
      {"FPRW 0x1003", ecat::FPRW, 0x1003, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t before = Scratch(c.slave);
    const test::Reply reply = Send(c.cmd, c.adp, kScratch, Word(0xCAFE));
    ASSERT_EQ(reply.result, 0);
    // A read-write returns what the register held before the write; a pure write returns the
    // caller's data unchanged.
    EXPECT_EQ(Data(reply), c.reads ? Word(before) : Word(0xCAFE));
    EXPECT_EQ(Scratch(c.slave), c.writes ? 0xCAFE : before);
    // Puts the start value back so that no case depends on the one before.
    SetScratch(c.slave, before);
  }
  EXPECT_EQ(Data(Send(ecat::FPRD, 0x1001, 0x0010, Bytes(2, 0))), Word(0x1001)) << "the station address register";
}

TEST_F(RawDatagrams, BroadcastsReachEveryPresentSlave) {
  // Slave 3 held 0x0088, so the OR of the others is 0x0011 | 0x0022 | 0x0044 = 0x0077.
  ASSERT_TRUE(network.net.SetSlavePresent(3, false));
  const test::Reply read = Send(ecat::BRD, 0, kScratch, Bytes(2, 0));
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(Data(read), Word(0x0077)) << "the present slaves' bytes ORed";

  // Each slave's old value is ORed into the returned data, but the slaves store the data as the
  // caller sent it: 0x0100, not 0x0177.
  const test::Reply readWrite = Send(ecat::BRW, 0, kScratch, Word(0x0100));
  ASSERT_EQ(readWrite.result, 0);
  EXPECT_EQ(Data(readWrite), Word(0x0177)) << "the caller's data ORed with what the slaves held";
  // Uses the next register so that the result of the read-write can still be checked in the loop
  // below.
  ASSERT_EQ(Send(ecat::BWR, 0, kScratch + 2, Word(0x7777)).result, 0);
  for (std::size_t slave = 0; slave < 3; ++slave) {
    EXPECT_EQ(Scratch(slave), 0x0100);
    EXPECT_EQ(*network.net.SlaveRegister16(slave, kScratch + 2), 0x7777);
  }
  EXPECT_EQ(Scratch(3), 0x0088) << "an absent slave is not reached";
}

TEST_F(RawDatagrams, PositionsCountOnlyPresentSlaves) {
  ASSERT_TRUE(network.net.SetSlavePresent(1, false));
  // 0xFFFF is position 1. With slave 1 absent, the second slave on the line is slave 2, which
  // holds 0x0044.
  EXPECT_EQ(Data(Send(ecat::APRD, 0xFFFF, kScratch, Bytes(2, 0))), Word(0x0044));
}

TEST_F(RawDatagrams, LogicalDatagramsGoThroughTheMappings) {
  // Default layout: slaves 0, 2, 3 have 2 output bytes at image bytes 0, 2, 4; slave 1 inputs at the bias.
  ASSERT_TRUE(network.net.SetSlaveInputs(1, 0, Bytes{0x12, 0x34}));
  // A logical address is 32 bits wide: adp carries its low half and ado its high half. The third
  // byte lies past slave 1's two inputs and comes back as sent.
  const test::Reply read = Send(ecat::LRD, static_cast<std::uint16_t>(layout::kInputAddressBias), 0, Bytes(3, 0));
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(Data(read), (Bytes{0x12, 0x34, 0x00}));

  // Three bytes from logical address 1: the first is the second output byte of slave 0, the other
  // two are both bytes of slave 2.
  ASSERT_EQ(Send(ecat::LWR, 1, 0, Bytes{0xA1, 0xA2, 0xA3}).result, 0);
  EXPECT_EQ(network.net.SlaveOutputs(0), (Bytes{0x00, 0xA1}));
  EXPECT_EQ(network.net.SlaveOutputs(2), (Bytes{0xA2, 0xA3}));

  // A read-write writes the caller's data and reads what the inputs hold.
  const test::Reply both = Send(ecat::LRW, static_cast<std::uint16_t>(layout::kInputAddressBias), 0, Bytes{9, 9});
  EXPECT_EQ(Data(both), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Send(ecat::LRD, 4000, 0, Bytes(2, 0)).result, result::kNoSlaveAnswered) << "no mapping there";
}

TEST_F(RawDatagrams, ReadMultipleWritesDistributeTheAddressedSlavesData) {
  // The datagram passes the slaves in line order. Slaves 0 and 1 store 0x0001, slave 2 replaces
  // the data with its 0x0044, and slave 3 stores that.
  ASSERT_EQ(Send(ecat::ARMW, 0xFFFE, kScratch, Word(0x0001)).result, 0);  // slave 2 reads
  EXPECT_EQ(Scratch(0), 0x0001) << "before the reader: the caller's data";
  EXPECT_EQ(Scratch(1), 0x0001);
  EXPECT_EQ(Scratch(2), 0x0044);
  EXPECT_EQ(Scratch(3), 0x0044) << "after the reader: the data read";

  // Station 0x1001 is slave 0, first on the line, so its data reaches all the others. It holds
  // 0x0001 from the datagram above.
  const test::Reply frmw = Send(ecat::FRMW, 0x1001, kScratch, Word(0));
  EXPECT_EQ(Data(frmw), Word(0x0001));
  for (std::size_t slave = 1; slave < 4; ++slave) EXPECT_EQ(Scratch(slave), 0x0001);
}

TEST_F(RawDatagrams, DatagramsNoSlaveAnswersAreRefused) {
  // Three slaves remain at positions 0 to 2, which puts 0xFFFD, position 3, beyond the line.
  ASSERT_TRUE(network.net.SetSlavePresent(0, false));
  struct Case {
    const char* name;
    std::uint16_t cmd, adp, ado, length;
    std::int32_t result;
  };
  // Two bytes from 0x1FFF reach into 0x2000, so an access that only starts within the memory is
  // refused as a whole.
  const Case cases[] = {
      {"position beyond the line", ecat::APWR, 0xFFFD, kScratch, 2, result::kNoSlaveAnswered},
      {"unknown station", ecat::FPWR, 0x2000, kScratch, 2, result::kNoSlaveAnswered},
      {"absent slave's station", ecat::FPWR, 0x1001, kScratch, 2, result::kNoSlaveAnswered},
      {"beyond the slave's memory", ecat::FPWR, 0x1002, 0x1FFF, 2, result::kNoSlaveAnswered},
      {"broadcast beyond memory", ecat::BWR, 0, 0x1FFF, 2, result::kNoSlaveAnswered},
      {"unknown command", 15, 0, kScratch, 2, result::kBadDatagram},
      {"command 0", 0, 0, kScratch, 2, result::kBadDatagram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Reply reply = Send(c.cmd, c.adp, c.ado, Bytes(c.length, 0xEE));
    EXPECT_EQ(reply.result, c.result);
    EXPECT_TRUE(reply.data.empty());
  }
  // The data sent was 0xEE bytes, so any write that got through would show here, also on the
  // absent slave.
  for (std::size_t slave = 0; slave < 4; ++slave) EXPECT_EQ(Scratch(slave), 0x0011 << slave);

  const RawDatagramHeader tooLong{ecat::BRD, 0, 0, 401, 0};
  Bytes payload = test::BytesOf(tooLong);
  // Header and data agree on 401 bytes, so only the length limit can cause this refusal.
  payload.resize(12 + 401);
  EXPECT_EQ(client.Send(command::kRawDatagram, vexo::kDspTargetNet, payload).result, result::kBadPayload);
  const RawDatagramHeader shortData{ecat::BWR, 0, kScratch, 300, 0};
  payload = test::BytesOf(shortData);
  payload.resize(12 + 200);  // claims 300 bytes
  EXPECT_EQ(client.Send(command::kRawDatagram, vexo::kDspTargetNet, payload).result, result::kBadPayload);
  EXPECT_EQ(Send(ecat::BRD, 0, kScratch, Bytes(400, 0)).result, 0) << "400 bytes is the limit";
}

}  // namespace
}  // namespace sim
