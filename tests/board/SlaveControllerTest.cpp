// A virtual slave's controller: its register file with the controller's
// access rules (read-only identification and status, error counters that
// saturate and clear on write, DL status from links and loop control, the
// AL control register, the EEPROM interface) and its SII EEPROM with the
// configuration-area checksum the controller checks when it loads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "slaves/AlState.h"
#include "slaves/EscRegisters.h"
#include "slaves/SiiEeprom.h"
#include "slaves/VirtualNetwork.h"
#include "slaves/VirtualSlave.h"

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-8 of the configuration area written out bit by bit, apart from the
// board's own.
std::uint8_t ReferenceCrc(const std::vector<std::uint16_t>& words) {
  // CRC-8 with polynomial 0x07 and start value 0xFF over words 0 to 6, low byte first. The vector
  // must hold at least 7 words.
  unsigned crc = 0xFF;
  for (int word = 0; word < 7; ++word) {
    for (const unsigned byte : {words[word] & 0xFFu, static_cast<unsigned>(words[word] >> 8)}) {
      for (int bit = 7; bit >= 0; --bit) {
        // The register's top bit is compared with the next data bit, highest bit first, and the
        // polynomial is applied where they differ. With a first byte of 0x00, the first step turns
        // 0xFF into 0xFE ^ 0x07 = 0xF9.
        const bool top = ((crc >> 7) & 1u) != (((byte >> bit) & 1u) != 0);
        crc = ((crc << 1) & 0xFFu) ^ (top ? 0x07u : 0u);
      }
    }
  }
  return static_cast<std::uint8_t>(crc);
}

std::vector<std::uint16_t> Words(const SiiEeprom& eeprom) {
  return {eeprom.Words().begin(), eeprom.Words().end()};
}

// Read, Write and Byte take the master's way through ReadMemory and WriteMemory, where the access
// rules apply. Registers() and Register16 reach the controller from the inside, so tests can cause
// a change on one side and check it on the other.
class Controller : public ::testing::Test {
 protected:
  Bytes Read(std::uint16_t address, std::size_t n) {
    Bytes bytes(n);
    EXPECT_TRUE(slave.ReadMemory(address, bytes));
    return bytes;
  }
  void Write(std::uint16_t address, Bytes bytes) { EXPECT_TRUE(slave.WriteMemory(address, bytes)); }
  std::uint8_t Byte(std::uint16_t address) { return Read(address, 1)[0]; }

  // Must stay declared before the slave, which is built from it.
  SlaveDescription description = [] {
    SlaveDescription d = DefaultSlave(SlaveKind::ServoDrive, 1, 77);
    d.alias = 0x0ABC;
    return d;
  }();
  VirtualSlave slave{description};
};

TEST_F(Controller, DefaultEepromCarriesIdentityAliasAndAValidChecksum) {
  const std::vector<std::uint16_t> words = Words(slave.Eeprom());
  EXPECT_EQ(words.size(), sii::kDefaultWords);
  // The whole word is compared, so the byte above the 8-bit checksum has to be 0.
  EXPECT_EQ(words[7], ReferenceCrc(words));
  EXPECT_EQ(words[4], 0x0ABC);
  EXPECT_EQ(slave.Eeprom().Identity().vendorId, description.identity.vendorId);
  EXPECT_EQ(slave.Eeprom().Identity().productCode, description.identity.productCode);
  EXPECT_EQ(slave.Eeprom().Identity().serial, 77u);
  EXPECT_EQ(words[sii::kMailboxProtocols], sii::kMailboxCoE) << "a drive speaks CoE";
  // The controller loaded its configuration area at power-up.
  EXPECT_EQ(slave.Register16(esc::kStationAlias), 0x0ABC);
  EXPECT_EQ(slave.Register16(esc::kPdiControl), words[0]);
  EXPECT_TRUE(slave.Registers().PdiOperational());
}

TEST_F(Controller, EepromBytesGoLowByteFirstAndWritesStayInside) {
  SiiEeprom eeprom(std::vector<std::uint16_t>(16, 0));
  ASSERT_TRUE(eeprom.Write(3, Bytes{0x34, 0x12, 0x78}));
  EXPECT_EQ(eeprom.Word(3), 0x1234);
  EXPECT_EQ(eeprom.Word(4), 0x0078) << "an odd last byte replaces only the low byte";
  EXPECT_FALSE(eeprom.Write(15, Bytes{1, 2, 3})) << "passes the end";
  EXPECT_EQ(eeprom.Word(15), 0) << "and nothing was written";
  Bytes back(6, 0xEE);
  // Unlike a write, a read that runs over the end is shortened: from word 14 two words are left,
  // so 4 of the 6 bytes are filled. Starting at word 16, one past the last, gives a count of 0.
  EXPECT_EQ(eeprom.Read(14, back), 4u) << "the read stops at the end";
  EXPECT_EQ(eeprom.Read(16, back), 0u);
}

TEST_F(Controller, IdentificationAndStatusRegistersAreReadOnlyForTheMaster) {
  const Bytes identification = Read(0x0000, 16);
  const std::uint16_t alStatus = slave.Register16(esc::kAlStatus);
  // The Write helper expects success, so these writes are accepted and dropped. The master gets no
  // error and has to read back to notice.
  Write(0x0000, Bytes(16, 0x55));
  Write(esc::kDlStatus, Bytes{0, 0});
  Write(esc::kAlStatus, Bytes{8, 0});
  EXPECT_EQ(Read(0x0000, 16), identification);
  EXPECT_EQ(slave.Register16(esc::kAlStatus), alStatus);
  EXPECT_NE(slave.Register16(esc::kDlStatus), 0);
  Write(esc::kStationAddress, Bytes{0x34, 0x12});
  EXPECT_EQ(slave.Register16(esc::kStationAddress), 0x1234) << "the station address is the master's";
}

struct ClearCase {
  const char* what;
  std::uint16_t written;
  std::vector<std::uint16_t> cleared;  // every other counter keeps its count
};

TEST_F(Controller, ErrorCountersSaturateAndClearOnWriteByGroup) {
  const std::vector<std::uint16_t> rxGroup{0x300, 0x301, 0x302, 0x303, 0x308, 0x309};
  const std::vector<ClearCase> cases{
      {"any RX counter clears RX, invalid-frame and forwarded counters", 0x0303, rxGroup},
      {"the forwarded counters belong to the same group", 0x0309, rxGroup},
      {"the processing-unit counter alone", 0x030C, {0x30C}},
      {"the PDI counter alone", 0x030D, {0x30D}},
      {"any lost-link counter clears all four", 0x0311, {0x310, 0x311}},
  };
  const std::vector<std::uint16_t> all{0x300, 0x301, 0x302, 0x303, 0x308, 0x309, 0x30C, 0x30D, 0x310, 0x311};
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each register in the list a nonzero count, so a counter cleared by mistake shows. The
    // 300 RX errors stop at 255 instead of wrapping round to 44.
    for (int port = 0; port < 2; ++port) {
      ASSERT_TRUE(slave.Registers().AddErrors(EscErrorCounter::InvalidFrame, port, 3));
      slave.Registers().AddErrors(EscErrorCounter::RxError, port, 300);  // saturates
      slave.Registers().AddErrors(EscErrorCounter::ForwardedRxError, port, 2);
      slave.Registers().AddErrors(EscErrorCounter::LostLink, port, 1);
    }
    slave.Registers().AddErrors(EscErrorCounter::ProcessingUnit, 0, 4);
    slave.Registers().AddErrors(EscErrorCounter::Pdi, 0, 5);
    std::vector<std::uint8_t> before;
    for (const std::uint16_t reg : all) before.push_back(Byte(reg));
    EXPECT_EQ(Byte(0x301), 0xFF);
    // The address alone decides what is cleared. The written value does not matter: the counters
    // go to 0 and do not take the 0x77.
    Write(c.written, Bytes{0x77});
    for (std::size_t i = 0; i < all.size(); ++i) {
      const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), all[i]) != c.cleared.end();
      EXPECT_EQ(Byte(all[i]), cleared ? 0 : before[i]) << std::hex << all[i];
    }
    Write(0x0300, Bytes(0x14, 0));  // everything clear for the next case
  }
  EXPECT_FALSE(slave.Registers().AddErrors(EscErrorCounter::RxError, 4, 1)) << "no port 4";
}

TEST_F(Controller, DlStatusFollowsLinksAndLoopControl) {
  EscRegisters& registers = slave.Registers();
  registers.SetLink(0, true);
  // The status expected next adds up to 0x5613: PDI operational and its watchdog 0x0003, link on
  // port 0 0x0010, communication on port 0 0x0200, and closed loops on ports 1, 2 and 3 0x0400,
  // 0x1000 and 0x4000.
  registers.SetLink(1, false);
  // Links on port 0 only; loops closed where there is no link, and always on
  // the ports the controller lacks.
  EXPECT_EQ(slave.Register16(esc::kDlStatus), 0x0001 | 0x0002 | 0x0010 | 0x0200 | 0x0400 | 0x1000 | 0x4000);
  Write(esc::kLoopControl, Bytes{0x03});  // port 0 closed for good
  EXPECT_TRUE(registers.LoopClosed(0));
  EXPECT_EQ(Byte(esc::kDlStatus + 1) & 0x01, 0x01);
  // With two bits per port, 0x08 sets port 0 to 0, auto, and port 1 to 2, open. Port 0 then
  // follows its link again, and as that is up its loop opens.
  Write(esc::kLoopControl, Bytes{0x08});  // port 0 auto, port 1 open for good
  EXPECT_FALSE(registers.LoopClosed(0));
  EXPECT_FALSE(registers.LoopClosed(1)) << "open even without a link";

  EXPECT_EQ(Byte(esc::kLostLink), 0);
  registers.SetLink(0, false);
  EXPECT_EQ(Byte(esc::kLostLink), 1) << "a port that loses its link counts it";
  registers.SetLink(0, false);
  EXPECT_EQ(Byte(esc::kLostLink), 1) << "only the loss itself counts";
}

TEST_F(Controller, AlControlWrittenByTheMasterMovesTheStateMachine) {
  Write(esc::kAlControl, Bytes{al::kPreOp, 0});
  EXPECT_EQ(slave.AlState(), al::kPreOp);
  // The way from PRE-OP to OP leads through SAFE-OP. Refusing that middle step stops the slave in
  // PRE-OP with the error bit set, although OP itself was not refused.
  slave.RefuseState(al::kSafeOp, 0x001D);
  Write(esc::kAlControl, Bytes{al::kOp, 0});
  EXPECT_EQ(slave.StateByte(), al::kPreOp | al::kErrorBit);
  EXPECT_EQ(slave.AlStatusCode(), 0x001D);
}

TEST_F(Controller, EepromInterfaceReadsWritesAndReloads) {
  // Writes the control word low byte first and returns the register as the command left it. 0x0100
  // reads and 0x0200 writes at the word address set beforehand; 0x0400 reloads the configuration
  // area.
  const auto command = [&](std::uint16_t control) {
    Write(esc::kEepromControl, Bytes{static_cast<std::uint8_t>(control), static_cast<std::uint8_t>(control >> 8)});
    return slave.Register16(esc::kEepromControl);
  };
  Write(esc::kEepromAddress, Bytes{8, 0, 0, 0});
  // The mask covers the command bits, 0x0700, and the busy and error bits, 0xE000. All of them at
  // 0 means that the command has finished.
  EXPECT_EQ(command(0x0100) & 0xE700, 0) << "read done at once, no error";
  EXPECT_EQ(Read(esc::kEepromData, 4), (Bytes{0x5A, 0x0E, 0, 0})) << "the vendor id, words 8 and 9";

  // A write needs its enable bit in the same write.
  Write(esc::kEepromAddress, Bytes{4, 0, 0, 0});
  Write(esc::kEepromData, Bytes{0x21, 0x43});
  // 0x0200 lacks the enable in bit 0, so word 4 keeps 0x0ABC. The same command as 0x0201 stores
  // the data bytes 21 43 as 0x4321.
  EXPECT_NE(command(0x0200) & 0x4000, 0) << "write-enable error";
  EXPECT_EQ(slave.Eeprom().Word(4), 0x0ABC);
  EXPECT_EQ(command(0x0201) & 0x6000, 0);
  EXPECT_EQ(slave.Eeprom().Word(4), 0x4321);

  // Word 4 changed without its checksum: a reload finds the configuration
  // area broken and leaves the process-data interface down.
  command(0x0400);
  EXPECT_FALSE(slave.Registers().PdiOperational());
  EXPECT_NE(slave.Register16(esc::kEepromControl) & 0x0800, 0) << "checksum error shown";
  EXPECT_FALSE(slave.RequestState(al::kPreOp));
  EXPECT_EQ(slave.StateByte(), al::kInit | al::kErrorBit);
  EXPECT_EQ(slave.AlStatusCode(), esc::kAlCodeEepromError);

  // The checksum is worked out over the changed word 4 and must be stored before the reset,
  // because the reset loads the area again. Only a matching checksum brings the interface up and
  // lets the slave leave INIT.
  slave.Eeprom().SetWord(sii::kChecksum, slave.Eeprom().ExpectedChecksum());
  slave.ResetController();
  EXPECT_TRUE(slave.Registers().PdiOperational());
  EXPECT_EQ(slave.Register16(esc::kStationAlias), 0x4321) << "the alias the EEPROM now holds";
  EXPECT_TRUE(slave.RequestState(al::kOp));
}

TEST(ControllerReset, ClearsRegistersButKeepsTheEeprom) {
  VirtualSlave slave(DefaultSlave(SlaveKind::DigitalInput16));
  slave.Registers().AddErrors(EscErrorCounter::Pdi, 0, 9);
  slave.SetRegister16(esc::kStationAddress, 0x1001);
  slave.RequestState(al::kOp);
  // Word 0x40 lies outside the checksummed words 0 to 6, so the reload during the reset still
  // finds a valid configuration area.
  ASSERT_TRUE(slave.Eeprom().Write(0x40, Bytes{1, 2}));
  slave.ResetController();
  EXPECT_EQ(slave.Register16(esc::kPdiError), 0);
  EXPECT_EQ(slave.Register16(esc::kStationAddress), 0);
  EXPECT_EQ(slave.AlState(), al::kInit);
  EXPECT_EQ(slave.Eeprom().Word(0x40), 0x0201);
  EXPECT_EQ(slave.Register16(esc::kTypeRevision), esc::kSimulatedTypeRevision);
}

TEST(SlaveLine, ALinkTakenDownCutsOffTheSlavesBehindAndCountsAtBothEnds) {
  NetworkDescription description;
  for (int i = 0; i < 4; ++i) description.slaves.push_back(DefaultSlave(SlaveKind::DigitalOutput16));
  VirtualNetwork network(description);
  const auto lost = [&](std::size_t slave, int port) {
    return network.Slave(slave).Registers().Get8(static_cast<std::uint16_t>(esc::kLostLink + port));
  };
  EXPECT_TRUE(network.Slave(0).Registers().Link(1));
  EXPECT_FALSE(network.Slave(3).Registers().Link(1)) << "the last slave's port 1 has nothing behind it";
  EXPECT_TRUE(network.Slave(3).Registers().LoopClosed(1));

  // Being absent and losing a link are separate things: slaves 2 and 3 both drop out, but only the
  // two ends of the cut link count a loss.
  ASSERT_TRUE(network.SetLink(1, 1, false));  // between slaves 1 and 2
  EXPECT_EQ(network.PresentCount(), 2u);
  EXPECT_FALSE(network.Slave(2).Present());
  EXPECT_FALSE(network.Slave(3).Present());
  EXPECT_EQ(lost(1, 1), 1);
  EXPECT_EQ(lost(2, 0), 1);
  EXPECT_EQ(lost(3, 0), 0) << "its own link is still up";
  EXPECT_TRUE(network.Slave(1).Registers().LoopClosed(1));

  // OP is requested while the slave is cut off; coming back into the line puts it in INIT all the
  // same.
  network.Slave(2).RequestState(al::kOp);
  ASSERT_TRUE(network.SetLink(2, 0, true));  // the same link, from its other end
  EXPECT_EQ(network.PresentCount(), 4u);
  EXPECT_EQ(network.Slave(2).AlState(), al::kInit) << "back in INIT";
  EXPECT_FALSE(network.SetLink(3, 1, false)) << "no link there";
  EXPECT_FALSE(network.SetLink(0, 2, false)) << "a port the controller lacks";
  EXPECT_FALSE(network.SetLink(4, 0, false));
}

// A cable pulled and put back leaves a drive's objects as the master wrote
// them (the drive kept its power); a drive unplugged and plugged in again
// starts from its defaults.
TEST(SlaveLine, ALinkThatComesBackKeepsTheSlavesObjectsAndAPowerCycleRestoresThem) {
  NetworkDescription description;
  description.slaves.push_back(DefaultSlave(SlaveKind::DigitalOutput16));
  description.slaves.push_back(DefaultSlave(SlaveKind::ServoDrive));
  VirtualNetwork network(description);
  constexpr std::uint16_t kHomingMethod = 0x6098;
  // Returns the object as a signed byte, or nothing if the upload aborts or has another size. Two
  // empty optionals compare equal, so the factory value has to be asserted first, or the last
  // check could pass without an object being read.
  const auto method = [&] {
    const auto read = network.Slave(1).Coe().Dictionary().UploadEntry(kHomingMethod, 0, al::kPreOp);
    return read.abortCode == 0 && read.data.size() == 1 ? std::optional<int>(static_cast<std::int8_t>(read.data[0]))
                                                         : std::nullopt;
  };
  const std::optional<int> factory = method();
  ASSERT_TRUE(factory);
  const std::uint8_t written[] = {19};
  // The written value has to differ from the default, otherwise keeping it and restoring the
  // default would look the same.
  ASSERT_NE(*factory, 19);
  ASSERT_EQ(network.Slave(1).Coe().Dictionary().DownloadEntry(kHomingMethod, 0, written, al::kPreOp), 0u);

  ASSERT_TRUE(network.SetLink(0, 1, false));
  ASSERT_FALSE(network.Slave(1).Present());
  ASSERT_TRUE(network.SetLink(0, 1, true));
  ASSERT_TRUE(network.Slave(1).Present());
  EXPECT_EQ(network.Slave(1).AlState(), al::kInit) << "back in INIT";
  EXPECT_EQ(method(), 19) << "the link came back: the drive kept what was written";

  // SetPresent acts as the power and SetLink as the cable. Both take the drive out of the line,
  // but only the power cycle resets its objects.
  network.SetPresent(1, false);
  network.SetPresent(1, true);
  EXPECT_EQ(method(), factory) << "powered up again: the default";
}

TEST(EepromImage, GivesTheSlaveItsIdentityAndAlias) {
  // Identity fields take two words each, low word first: 0x2222 and 0x0033 make 0x00332222, 0xBEEF
  // and 0xDEAD make 0xDEADBEEF. The other words stay 0xFFFF, among them the checksum in word 7,
  // which no 8-bit CRC can equal.
  std::vector<std::uint16_t> words(64, 0xFFFF);
  words[4] = 0x0042;
  words[8] = 0x1111;
  words[9] = 0x0000;
  words[10] = 0x2222;
  words[11] = 0x0033;
  words[12] = 7;
  words[13] = 0;
  words[14] = 0xBEEF;
  words[15] = 0xDEAD;
  const SlaveDescription slave = WithEepromImage(DefaultSlave(SlaveKind::AnalogInput4), words);
  EXPECT_EQ(slave.identity.vendorId, 0x1111u);
  EXPECT_EQ(slave.identity.productCode, 0x00332222u);
  EXPECT_EQ(slave.identity.revision, 7u);
  EXPECT_EQ(slave.identity.serial, 0xDEADBEEFu);
  EXPECT_EQ(slave.alias, 0x0042);
  const VirtualSlave model(slave);
  // The image is not mended on the way in, so the identity is taken from it even though the
  // interface stays down.
  EXPECT_EQ(Words(model.Eeprom()), words) << "carried word for word";
  EXPECT_FALSE(model.Registers().PdiOperational()) << "this image's checksum is wrong";
}

}  // namespace
}  // namespace sim
