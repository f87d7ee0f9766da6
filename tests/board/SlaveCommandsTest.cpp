// The slave commands and network options through the mailbox: SII and
// register access, the AL status code, single-slave state requests with a
// refusing slave, the ESC watchdog and information items the board keeps,
// the controller reset, STM, closing ports and redundancy support; and
// what the board refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CommandClient.h"
#include "NetworkFixture.h"
#include "firmware/BoardResults.h"
#include "firmware/NetworkCommands.h"
#include "firmware/NetworkOptionCommands.h"
#include "firmware/RawDatagram.h"
#include "firmware/SlaveCommands.h"
#include "slaves/AlState.h"

namespace sim {
namespace {

using test::Bytes;
using test::CommandClient;
using test::SteppedNetwork;

// Builds the head, address then count, each low byte first, with the data behind it. The count is
// taken as given and not from data.size(), which lets a test send a count that disagrees with its
// bytes. Head(0x41, 3, {0xAA, 0xBB, 0xCC}) gives 41 00 03 00 AA BB CC.
Bytes Head(std::uint16_t address, std::uint16_t count, const Bytes& data = {}) {
  Bytes bytes(4 + data.size());
  bytes[0] = static_cast<std::uint8_t>(address);
  bytes[1] = static_cast<std::uint8_t>(address >> 8);
  bytes[2] = static_cast<std::uint8_t>(count);
  bytes[3] = static_cast<std::uint8_t>(count >> 8);
  std::copy(data.begin(), data.end(), bytes.begin() + 4);
  return bytes;
}

// A reply shorter than the head yields 0 here and no data in DataOf, so a short reply fails a
// comparison instead of being read past its end.
std::uint16_t CountOf(const test::Reply& reply) {
  return reply.data.size() < 4 ? 0 : static_cast<std::uint16_t>(reply.data[2] | (reply.data[3] << 8));
}

Bytes DataOf(const test::Reply& reply) {
  return reply.data.size() < 4 ? Bytes{} : Bytes(reply.data.begin() + 4, reply.data.end());
}

// Writes sizeof(T) bytes per value, low byte first, whatever the host's order. Negative values
// keep their two's complement pattern: int32_t -42 becomes D6 FF FF FF. Callers name T because it
// fixes the width in the payload; bare literals would deduce int.
template <class T>
Bytes Le(std::initializer_list<T> values) {
  Bytes bytes;
  for (const T value : values) {
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  return bytes;
}

// GoogleTest builds the fixture anew for each test, so EEPROM writes, refusals and cut links do
// not reach the next one. Commands go in through Send, while Reg16 and EepromOf look at the model
// directly, so a check does not rest on the command it checks.
class SlaveCommands : public ::testing::Test {
 protected:
  test::Reply Send(std::uint16_t code, std::uint16_t target, Bytes payload) {
    return client.Send(code, target, std::move(payload));
  }
  std::uint16_t Reg16(std::size_t slave, std::uint16_t address) { return *network.net.SlaveRegister16(slave, address); }
  std::vector<std::uint16_t> EepromOf(std::size_t slave) {
    return network.net.Inspect([&](NetworkView view) {
      const auto words = view.network.Slave(slave).Eeprom().Words();
      return std::vector<std::uint16_t>(words.begin(), words.end());
    });
  }

  // The network must stay declared before the client, which is built from its driver.
  SteppedNetwork network{DefaultBoardDescription()};
  CommandClient client{network.driver};
};

TEST_F(SlaveCommands, SiiReadsAndWritesWordsOfTheAddressedSlave) {
  const SlaveIdentity identity = *network.net.Identity(2);
  // The address counts words and the count counts bytes: 8 bytes from word 8 are words 8 to 11,
  // the vendor id and then the product code.
  const test::Reply read = Send(command::kSiiRead, 2, Head(8, 8, Bytes(8, 0)));
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(CountOf(read), 8);
  EXPECT_EQ(DataOf(read), Le<std::uint32_t>({identity.vendorId, identity.productCode}));

  ASSERT_EQ(Send(command::kSiiWrite, 2, Head(0x41, 3, {0xAA, 0xBB, 0xCC})).result, 0);
  EXPECT_EQ(EepromOf(2)[0x41], 0xBBAA);
  EXPECT_EQ(EepromOf(2)[0x42] & 0xFF, 0xCC);
  EXPECT_EQ(EepromOf(1)[0x41], 0) << "only the addressed slave";

  const auto words = EepromOf(2).size();
  // From the last word on, 2 bytes are left. A read is cut to that, whereas a write that runs over
  // the end is refused as a whole in the table below.
  const test::Reply atEnd = Send(command::kSiiRead, 2, Head(static_cast<std::uint16_t>(words - 1), 8, Bytes(8, 0)));
  ASSERT_EQ(atEnd.result, 0);
  EXPECT_EQ(CountOf(atEnd), 2) << "what is left of the EEPROM";
  EXPECT_EQ(DataOf(atEnd).size(), 2u);

  struct Refusal {
    const char* what;
    std::uint16_t code;
    std::uint16_t target;
    Bytes payload;
    std::int32_t result;
  };
  // A count that is out of range or exceeds the data sent gives kBadPayload; an address or slave
  // that does not exist gives kBadIndex. The write past the end needs two words where one is left,
  // and the read beyond the end starts one word after the last.
  const std::vector<Refusal> refusals{
      {"read of 65 bytes", command::kSiiRead, 2, Head(0, 65, Bytes(65, 0)), result::kBadPayload},
      {"write of 0 bytes", command::kSiiWrite, 2, Head(0x41, 0), result::kBadPayload},
      {"write with fewer bytes than its count", command::kSiiWrite, 2, Head(0x41, 4, {1, 2}), result::kBadPayload},
      {"write past the end", command::kSiiWrite, 2, Head(static_cast<std::uint16_t>(words - 1), 4, {1, 2, 3, 4}),
       result::kBadIndex},
      {"read beyond the end", command::kSiiRead, 2, Head(static_cast<std::uint16_t>(words), 2, {0, 0}), result::kBadIndex},
      {"slave index past the slaves", command::kSiiRead, 6, Head(8, 2, {0, 0}), result::kBadIndex},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // Taken afresh for each row, so a refused write that still stored its first bytes would show.
    const auto before = EepromOf(2);
    EXPECT_EQ(Send(r.code, r.target, r.payload).result, r.result);
    EXPECT_EQ(EepromOf(2), before);
  }
}

TEST_F(SlaveCommands, RegisterAccessAppliesTheControllersRules) {
  ASSERT_TRUE(network.net.RaiseErrorCounter(3, EscErrorCounter::RxError, 1, 5));
  ASSERT_TRUE(network.net.RaiseErrorCounter(3, EscErrorCounter::Pdi, 0, 2));
  // 14 bytes from 0x0300 reach 0x030D. Each port has two bytes, invalid frames and then RX errors,
  // so port 1's RX errors sit at offset 2 * 1 + 1 = 3, and the PDI counter at offset 13.
  const test::Reply read = Send(command::kEscRead, 3, Head(0x0300, 14, Bytes(14, 0)));
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(CountOf(read), 14);
  EXPECT_EQ(DataOf(read)[3], 5) << "RX errors of port 1";
  EXPECT_EQ(DataOf(read)[13], 2) << "PDI errors";

  ASSERT_EQ(Send(command::kEscWrite, 3, Head(0x0300, 1, {0})).result, 0);
  EXPECT_EQ(Reg16(3, 0x0302), 0) << "cleared by the write";
  // The 16-bit value joins 0x030C in the low byte with the PDI counter at 0x030D in the high byte,
  // so 2 PDI errors read as 0x0200.
  EXPECT_EQ(Reg16(3, 0x030C), 0x0200) << "the PDI counter has its own clear";

  // The write is answered with success although nothing is stored, so only the register itself
  // shows the rule.
  ASSERT_EQ(Send(command::kEscWrite, 3, Head(0x0000, 2, {0xFF, 0xFF})).result, 0);
  EXPECT_EQ(Reg16(3, 0x0000), esc::kSimulatedTypeRevision) << "identification is read-only";
  ASSERT_EQ(Send(command::kEscWrite, 3, Head(0x1F00, 0)).result, 0) << "an empty write is done";

  // 0x1FF0 + 16 ends exactly at 0x2000 and is accepted; 17 bytes go one past it. The 401-byte read
  // starts at 0 and stays well inside that range, so it is refused for its length.
  const test::Reply ram = Send(command::kEscRead, 3, Head(0x1FF0, 16, Bytes(16, 0)));
  EXPECT_EQ(ram.result, 0) << "process RAM is in reach";
  EXPECT_EQ(Send(command::kEscRead, 3, Head(0x1FF0, 17, Bytes(17, 0))).result, result::kBadPayload);
  EXPECT_EQ(Send(command::kEscRead, 3, Head(0, 401, Bytes(401, 0))).result, result::kBadPayload);

  network.net.Serve([](NetworkModel model) {
    model.network.Slave(3).SetRegister16(esc::kAlStatusCode, 0x4711);
    return 0;
  });
  const test::Reply id = Send(command::kReadAlStatusCode, 3, Bytes(4, 0));
  ASSERT_EQ(id.result, 0);
  EXPECT_EQ(id.data[0] | (id.data[1] << 8), 0x4711);

  // An absent slave keeps its index, so the answer is kNoSlaveAnswered and not the kBadIndex of an
  // index past the slaves.
  network.net.SetSlavePresent(3, false);
  EXPECT_EQ(Send(command::kEscRead, 3, Head(0x0300, 2, {0, 0})).result, result::kNoSlaveAnswered);
  EXPECT_EQ(Send(command::kReadAlStatusCode, 3, Bytes(4, 0)).result, result::kNoSlaveAnswered);
}

TEST_F(SlaveCommands, AStateRequestMovesOneSlaveAndARefusalKeepsItsState) {
  ASSERT_EQ(Send(command::kSlaveAlState, 1, {al::kSafeOp}).result, 0);
  EXPECT_EQ(network.net.SlaveStateByte(1), al::kSafeOp);
  EXPECT_EQ(network.net.SlaveStateByte(0), al::kInit) << "the others stay";

  // Arms slave 1 to turn down OP. The board then reports kStateRefused, while the slave holds its
  // last good state with the error bit added and shows 0x001B as its AL status code.
  ASSERT_TRUE(network.net.RefuseState(1, al::kOp, 0x001B));
  EXPECT_EQ(Send(command::kSlaveAlState, 1, {al::kOp}).result, result::kStateRefused);
  EXPECT_EQ(network.net.SlaveStateByte(1), al::kSafeOp | al::kErrorBit);
  EXPECT_EQ(Reg16(1, esc::kAlStatusCode), 0x001B);
  network.Step();
  EXPECT_EQ(network.DualPort(layout::kSlaveStates + 1, 1)[0], al::kSafeOp | al::kErrorBit) << "published";

  EXPECT_EQ(Send(command::kSlaveAlState, 1, {5}).result, result::kBadPayload);
  EXPECT_EQ(network.net.SlaveStateByte(1), al::kSafeOp | al::kErrorBit);
}

TEST_F(SlaveCommands, WatchdogAndInformationItemsAreKeptPerSlaveUntilARestart) {
  // The payload is an operation byte, three zero bytes and the time as int32. Operation 0 sets, 1
  // reads and 2 is refused. Setting 2500 ms sends 00 00 00 00 C4 09 00 00.
  const auto watchdog = [&](std::uint8_t operation, std::int32_t ms) {
    Bytes payload{operation, 0, 0, 0};
    const Bytes value = Le<std::int32_t>({ms});
    payload.insert(payload.end(), value.begin(), value.end());
    return Send(command::kEscWatchdog, 4, payload);
  };
  EXPECT_EQ(DataOf(watchdog(1, 0)), Le<std::int32_t>({100})) << "100 ms until set";
  ASSERT_EQ(watchdog(0, 2500).result, 0);
  EXPECT_EQ(DataOf(watchdog(1, 0)), Le<std::int32_t>({2500}));
  EXPECT_EQ(watchdog(2, 0).result, result::kBadPayload);

  const auto info = [&](std::uint16_t code, std::int32_t id, std::int32_t value) {
    return Send(code, 4, Le<std::int32_t>({4, id, value}));
  };
  // The value is the third int32, behind slave and id, so it starts at byte 8. A reply that is too
  // short gives 0, the same as an item that was never set.
  const auto valueOf = [](const test::Reply& reply) {
    std::int32_t value = 0;
    if (reply.data.size() >= 12) std::memcpy(&value, reply.data.data() + 8, 4);
    return value;
  };
  ASSERT_EQ(info(command::kSetSlaveInfo, 110, -42).result, 0);
  EXPECT_EQ(valueOf(info(command::kGetSlaveInfo, 110, 0)), -42);
  EXPECT_EQ(valueOf(info(command::kGetSlaveInfo, 5, 0)), 0) << "never set";
  EXPECT_EQ(Send(command::kGetSlaveInfo, 9, Le<std::int32_t>({9, 5, 0})).result, result::kBadIndex);

  network.board.RestartFirmware();
  EXPECT_EQ(valueOf(info(command::kGetSlaveInfo, 110, 0)), 0);
  EXPECT_EQ(DataOf(watchdog(1, 0)), Le<std::int32_t>({100}));
}

TEST_F(SlaveCommands, ControllerResetClearsTheSlaveAndKeepsItsStationAddress) {
  network.net.Serve([](NetworkModel model) {
    model.network.Slave(2).SetRegister16(esc::kStationAddress, 0x1003);
    model.network.Slave(4).SetRegister16(esc::kStationAddress, 0x1005);
    return 0;
  });
  // Both slaves get the same errors and state, so after the first reset slave 2 serves as the
  // comparison for slave 4.
  for (const std::size_t slave : {2u, 4u}) {
    network.net.RaiseErrorCounter(slave, EscErrorCounter::ProcessingUnit, 0, 7);
    ASSERT_EQ(Send(command::kSlaveAlState, static_cast<std::uint16_t>(slave), {al::kPreOp}).result, 0);
  }
  // Mode 2 picks the slave by station address. A bare controller reset zeroes that register, so
  // the command has to leave the old address in place, or the master could no longer reach the
  // slave by it.
  ASSERT_EQ(Send(command::kResetEsc, 0, Le<std::uint16_t>({2, 0x1005})).result, 0);
  EXPECT_EQ(Reg16(4, esc::kProcessingUnitError), 0);
  EXPECT_EQ(network.net.SlaveStateByte(4), al::kInit);
  EXPECT_EQ(Reg16(4, esc::kStationAddress), 0x1005);
  EXPECT_EQ(Reg16(2, esc::kProcessingUnitError), 7) << "slave 2 untouched";

  // Mode 1 goes by slave index: 6, one past the last, is refused below, while 0xFFFF is accepted
  // and resets slave 2 too.
  ASSERT_EQ(Send(command::kResetEsc, 0, Le<std::uint16_t>({1, 0xFFFF})).result, 0);
  EXPECT_EQ(Reg16(2, esc::kProcessingUnitError), 0);
  EXPECT_EQ(network.net.SlaveStateByte(2), al::kInit);

  EXPECT_EQ(Send(command::kResetEsc, 0, Le<std::uint16_t>({2, 0x7777})).result, result::kBadIndex);
  EXPECT_EQ(Send(command::kResetEsc, 0, Le<std::uint16_t>({1, 6})).result, result::kBadIndex);
  EXPECT_EQ(Send(command::kResetEsc, 0, Le<std::uint16_t>({3, 0})).result, result::kBadPayload);
}

TEST_F(SlaveCommands, NetworkOptions) {
  ASSERT_EQ(Send(command::kSetStm, vexo::kDspTargetNet, {1}).result, 0);
  ASSERT_EQ(Send(command::kRedundancySupport, vexo::kDspTargetNet, {0, 7}).result, 0);
  // The first byte is the operation, 0 to set and 1 to read. The reply repeats it and carries the
  // stored 7.
  const test::Reply redundancy = Send(command::kRedundancySupport, vexo::kDspTargetNet, {1, 0});
  ASSERT_EQ(redundancy.result, 0);
  EXPECT_EQ(redundancy.data, (Bytes{1, 7}));
  EXPECT_EQ(network.net.Inspect([](NetworkView view) { return view.settings.stm; }), 1);

  // Port 1 of slave 0 and port 0 of slave 1 closed for good: the loop shows
  // closed although both have their link.
  ASSERT_EQ(Send(command::kClosePorts, vexo::kDspTargetNet, Le<std::int32_t>({0, 1, 1, 0})).result, 0);
  // Loop control holds two bits per port, and 3 closes the port: port 1 of slave 0 gives 3 << 2 =
  // 0x0C, port 0 of slave 1 gives 0x03. DL status shows a closed loop in bit 8 + 2 * port, hence
  // 0x0400 and 0x0100.
  EXPECT_EQ(Reg16(0, esc::kLoopControl) & 0xFF, 0x0C);
  EXPECT_EQ(Reg16(1, esc::kLoopControl) & 0xFF, 0x03);
  EXPECT_NE(Reg16(0, esc::kDlStatus) & 0x0400, 0);
  EXPECT_NE(Reg16(1, esc::kDlStatus) & 0x0100, 0);
  // The first end, port 1 of slave 2, is valid and only the second names slave 6. Both ends have
  // to be checked before either register is written.
  EXPECT_EQ(Send(command::kClosePorts, vexo::kDspTargetNet, Le<std::int32_t>({2, 1, 6, 0})).result, result::kBadIndex);
  EXPECT_EQ(Reg16(2, esc::kLoopControl) & 0xFF, 0) << "a refused command changes nothing";
  EXPECT_EQ(Send(command::kClosePorts, vexo::kDspTargetNet, Le<std::int32_t>({2, 4, 3, 0})).result, result::kBadIndex);
}

TEST_F(SlaveCommands, BroadcastDatagramsMeetTheRegisterRules) {
  for (std::size_t slave = 0; slave < 6; ++slave) network.net.RaiseErrorCounter(slave, EscErrorCounter::InvalidFrame, 0, 9);
  // BWR addresses the whole line with one datagram, so this single command has to bring the count
  // of 9 to 0 on each of the six slaves.
  const RawDatagramHeader header{ecat::BWR, 0, 0x0300, 1, 1000};
  Bytes payload = test::BytesOf(header);
  payload.push_back(0);
  ASSERT_EQ(Send(command::kRawDatagram, vexo::kDspTargetNet, payload).result, 0);
  for (std::size_t slave = 0; slave < 6; ++slave) EXPECT_EQ(Reg16(slave, 0x0300), 0) << slave;
}

TEST_F(SlaveCommands, ADroppedLinkShowsInTheScanAndTheLostLinkCounters) {
  // Port 1 of slave 3 leads to port 0 of slave 4. With that link down the scan still reaches
  // slaves 0 to 3, which makes 4.
  ASSERT_TRUE(network.net.SetSlaveLink(3, 1, false));
  const test::Reply scan = Send(command::kScanSlaves, vexo::kDspTargetNet, Bytes(4, 0));
  ASSERT_EQ(scan.result, 0);
  EXPECT_EQ(scan.data[0], 4) << "slaves 4 and 5 are cut off";
  EXPECT_EQ(Send(command::kEscRead, 4, Head(0x0310, 4, Bytes(4, 0))).result, result::kNoSlaveAnswered);
  ASSERT_TRUE(network.net.SetSlaveLink(3, 1, true));
  // Port 0 counts in the low byte and port 1 in the high byte. Both are read after the link is
  // back, so they also show that its return neither clears nor adds a count.
  EXPECT_EQ(Reg16(3, 0x0310), 0x0100) << "port 1 of slave 3 lost its link once";
  EXPECT_EQ(Reg16(4, 0x0310), 0x0001) << "and port 0 of slave 4";
  EXPECT_FALSE(network.net.SetSlaveLink(6, 0, false));
}

}  // namespace
}  // namespace sim
